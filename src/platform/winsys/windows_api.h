// <windows.h> for the Windows backends, without the macros that would rename the boundary's
// operations of the same names (CopyFile to CopyFileW...): the wide calls are named in full.
#pragma once

#include <windows.h>

#undef CopyFile
#undef DeleteFile
#undef LoadLibrary
#undef MessageBox
#undef GetClassName
#undef PostMessage
#undef SendMessage
#undef ShellExecute
#undef GetCurrentTime
#undef ExitWindows
#undef GetObject
#undef CreateWindow
