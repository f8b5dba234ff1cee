// The callbacks of the built-in module, one per built-in function, named Builtin_<function>.
// Each family file defines its own; the module's descriptor table (builtin_module.cc) binds them.
// Every callback follows the FunctionCallback contract of runvex/plugin.h.
#pragma once

#include "runvex/plugin.h"

// Both declarations and definitions start with this macro: followed by a semicolon it declares,
// followed by a body it defines. The body uses the parameter names result, argc and argv directly,
// so renaming one here breaks the definitions. CalculateExpression shows the pattern: check argc
// before reading argv, and return through result.
#define RUNVEX_BUILTIN(name) \
  Value_Obj** RUNVEX_CALL Builtin_##name(Value_Obj** result, int32_t argc, Value_Obj** argv)

namespace runvex::functions {


// calculator_function.cc
RUNVEX_BUILTIN(CalculateExpression);

// text_functions.cc
RUNVEX_BUILTIN(Lowercase);
RUNVEX_BUILTIN(DateTimeGetYear);
RUNVEX_BUILTIN(DateTimeGetMonth);
RUNVEX_BUILTIN(DateTimeGetDay);
RUNVEX_BUILTIN(DateTimeGetHour);
RUNVEX_BUILTIN(DateTimeGetMinute);
RUNVEX_BUILTIN(DateTimeGetSecond);
RUNVEX_BUILTIN(StringToDateTime);
RUNVEX_BUILTIN(StringToNumber);
RUNVEX_BUILTIN(GetCurrentDateTime);
RUNVEX_BUILTIN(VariableToString);
RUNVEX_BUILTIN(FindSubString);
RUNVEX_BUILTIN(RandomNumber);
RUNVEX_BUILTIN(RandomString);
RUNVEX_BUILTIN(ReverseFindSubString);
RUNVEX_BUILTIN(StringLength);
RUNVEX_BUILTIN(SubString);
RUNVEX_BUILTIN(CharToNumber);
RUNVEX_BUILTIN(NumberToChar);
RUNVEX_BUILTIN(Uppercase);

// collection_functions.cc
RUNVEX_BUILTIN(Array_Create);
RUNVEX_BUILTIN(Array_Push);
RUNVEX_BUILTIN(Array_Pop);
RUNVEX_BUILTIN(Array_Get);
RUNVEX_BUILTIN(Array_Set);
RUNVEX_BUILTIN(Array_Insert);
RUNVEX_BUILTIN(Array_Remove);
RUNVEX_BUILTIN(Array_Clear);
RUNVEX_BUILTIN(Array_Sort);
RUNVEX_BUILTIN(Array_GetSize);
RUNVEX_BUILTIN(CreateFileFinder);
RUNVEX_BUILTIN(FindNextFile);
RUNVEX_BUILTIN(NamedData_Create);
RUNVEX_BUILTIN(NamedData_Set);
RUNVEX_BUILTIN(NamedData_Get);
RUNVEX_BUILTIN(NamedData_GetName);
RUNVEX_BUILTIN(NamedData_GetSize);
RUNVEX_BUILTIN(NamedData_Remove);
RUNVEX_BUILTIN(NamedData_Clear);
RUNVEX_BUILTIN(NamedData_Print);

// file_functions.cc
RUNVEX_BUILTIN(ExecuteFile);
// The macro pastes its argument with ##, which keeps the argument from being expanded first.
// Builtin_CopyFile therefore keeps its name even where the Windows headers define CopyFile as a
// macro; passing the name through another macro would lose that.
RUNVEX_BUILTIN(CopyFile);
RUNVEX_BUILTIN(DeleteFile);
RUNVEX_BUILTIN(IsFileExist);
RUNVEX_BUILTIN(LoadTextFile);
RUNVEX_BUILTIN(SaveTextToFile);
RUNVEX_BUILTIN(AppendTextToFile);
RUNVEX_BUILTIN(GetScriptArg);
RUNVEX_BUILTIN(GetScriptArgCount);
RUNVEX_BUILTIN(GetClipboardText);
RUNVEX_BUILTIN(SetClipboardText);
RUNVEX_BUILTIN(TaskKill);

// desktop_functions.cc
RUNVEX_BUILTIN(GetMousePositionX);
RUNVEX_BUILTIN(GetMousePositionY);
RUNVEX_BUILTIN(GetCurrentLoopIndex);
RUNVEX_BUILTIN(MessageBox);
RUNVEX_BUILTIN(MouseRelativeMove);
RUNVEX_BUILTIN(MouseRelativeDrag);
RUNVEX_BUILTIN(ConfirmBox);
RUNVEX_BUILTIN(InputBox);
RUNVEX_BUILTIN(Delay);
RUNVEX_BUILTIN(GetLastBmpRegionX);
RUNVEX_BUILTIN(GetLastBmpRegionY);
// The table row for this function has the same spelling, both in its callback and in its text key.
// The function map is keyed by that text, so a change here has to be matched in the definition and
// the row, and changes the name that callers look up.
RUNVEX_BUILTIN(GetLastBmpRegionWdith);
RUNVEX_BUILTIN(GetLastBmpRegionHeight);
RUNVEX_BUILTIN(RandomMousePosition);
RUNVEX_BUILTIN(SetMousePosition);

}  // namespace runvex::functions
