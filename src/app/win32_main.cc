// runvex.exe: the player on the real Windows desktop. Like every player it has no command line:
// what it plays is the package appended to its own file.
#include "platform/winsys/windows_api.h"
#include <commctrl.h>

#include "app/runvex_app.h"
#include "platform/win32/ado.h"
#include "platform/win32/excel.h"
#include "platform/win32/system.h"
#include "platform/win32/win32_desktop.h"
#include "platform/winsys/services.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Window control and ending processes of other users need it; without it the player still
  // runs with what the user may do.
  runvex::platform::win32::System::EnablePrivilege(L"SeDebugPrivilege");
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  runvex::platform::win32::Win32Desktop desktop;
  runvex::platform::winsys::SystemServices services;
  runvex::platform::Services installed = services.services();
  runvex::platform::win32::ExcelSpreadsheets excel;
  installed.spreadsheets = &excel;
  runvex::platform::win32::AdoDatabases databases;
  installed.databases = &databases;
  runvex::app::CRunvexApp app(&desktop, installed);
  return app.Run();
}
