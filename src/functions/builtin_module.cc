// The built-in module: its record and the descriptors of the 91 built-in functions, with their
// declared parameters, kinds and defaults. Declarations are never consulted when a function is
// called; they document the functions and hold the defaults for the tools that show them.
#include <algorithm>
#include <iterator>
#include <string>

#include "functions/builtins.h"
#include "functions/host.h"
#include "functions/library.h"
#include "functions/module.h"

namespace runvex::functions {

// database_functions.cc
RUNVEX_BUILTIN(Database_Connect);
// The Database_ and XLS_ callbacks are declared in this file because builtins.h does not list
// them, and kFunctions needs each name in scope to take its address. The signature comes from the
// same macro as the definitions, so a mismatched name shows up when the program is linked.
RUNVEX_BUILTIN(Database_ConnectSQL);
RUNVEX_BUILTIN(Database_ConnectSQLite);
RUNVEX_BUILTIN(Database_Execute);
RUNVEX_BUILTIN(Database_RecordSetEOF);
RUNVEX_BUILTIN(Database_RecordSetGetFieldCount);
RUNVEX_BUILTIN(Database_RecordSetMoveNext);
RUNVEX_BUILTIN(Database_GetField);

// workbook_functions.cc
RUNVEX_BUILTIN(XLS_Open);
// A callback added to this family needs three matching pieces: the declaration here, a definition
// opened with the same macro, and a row in kFunctions. kBuiltinCount has to grow with the row.
RUNVEX_BUILTIN(XLS_Create);
RUNVEX_BUILTIN(XLS_GetCell);
RUNVEX_BUILTIN(XLS_SetCell);
RUNVEX_BUILTIN(XLS_DelRow);
RUNVEX_BUILTIN(XLS_DelColumn);
RUNVEX_BUILTIN(XLS_GetColumn);
RUNVEX_BUILTIN(XLS_GetRow);
RUNVEX_BUILTIN(XLS_SetColumn);
RUNVEX_BUILTIN(XLS_SetRow);
RUNVEX_BUILTIN(XLS_Save);
RUNVEX_BUILTIN(XLS_SheetRowCount);
RUNVEX_BUILTIN(XLS_SheetColumnCount);
RUNVEX_BUILTIN(XLS_AddSheet);
RUNVEX_BUILTIN(XLS_DelSheet);

namespace {

// kNone and kAny share the value 0 and are told apart by position: in the table kNone stands just
// in the result column and kAny just in parameter columns. Code that reads a descriptor therefore
// has to know which field it holds before it interprets a 0.
constexpr int32_t kNone = 0, kAny = 0, kValue = 256, kNum = 257, kText = 258, kDate = 259, kObj = 260,
                  kBool = 2052;

// Describes a default without creating it. A Value_Obj can be made only through Host() at run
// time, while this plain aggregate can sit in a constexpr table; MakeDefault turns it into an
// object when Build runs.
struct DefaultValue {
  // The initial kind has to stay kAbsent: the many parameters written with {} in the table rely on
  // it to mean that no default is declared.
  enum Kind { kAbsent, kNumber, kTextValue, kDateTime } kind = kAbsent;
  // Read only when kind is kNumber; the other kinds leave it at 0.
  double number = 0;
  // Read only when kind is kTextValue. The struct keeps just the pointer, so the characters must
  // outlive the table, as string literals do.
  const char16_t* text = nullptr;
};
// Number(10), the default of Base in StringToNumber, becomes kind kNumber with number 10, which
// MakeDefault hands to NewNumber.
constexpr DefaultValue Number(double v) { return {DefaultValue::kNumber, v, nullptr}; }
constexpr DefaultValue Text(const char16_t* t) { return {DefaultValue::kTextValue, 0, t}; }
// 2012-01-01 12:00:00 local time, the default of StringToDateTime although it declares a text.
constexpr DefaultValue Date() { return {DefaultValue::kDateTime, 0, nullptr}; }

// One declared parameter of a table row. Array elements that a row does not mention are
// initialized from these member defaults, so their null name marks the end: Array_Pop fills
// params[0], and params[1] already stops the walk in Build.
struct ParamEntry {
  const char16_t* name = nullptr;  // null ends the list
  int32_t kind = 0;
  DefaultValue value;
};

struct FunctionEntry {
  const char16_t* name;
  FunctionCallback callback;
  int32_t result_kind;
  ParamEntry params[5];
  const char* summary;  // one line on what it does, for the reference
};

// The Array_ functions first; the order has no other meaning, the function map is keyed by name.
constexpr FunctionEntry kFunctions[] = {
    {u"Array_Create", Builtin_Array_Create, kObj, {}, "A new empty array."},
    {u"Array_Push", Builtin_Array_Push, kNone, {{u"Array", kObj, {}}, {u"Value", kAny, {}}}, "Appends Value at the end of Array."},
    {u"Array_Pop", Builtin_Array_Pop, kValue, {{u"Array", kObj, {}}}, "Removes the last element of Array and gives it; nothing when the array is empty."},
    {u"Array_Get", Builtin_Array_Get, kObj, {{u"Array", kObj, {}}, {u"Index", kNum, {}}}, "The element at Index (0 is the first); nothing outside the array."},
    {u"Array_Set", Builtin_Array_Set, kNone, {{u"Array", kObj, {}}, {u"Index", kNum, {}}, {u"Value", kAny, {}}}, "Replaces the element at Index with Value; nothing changes outside the array."},
    {u"Array_Insert", Builtin_Array_Insert, kNone, {{u"Array", kObj, {}}, {u"Index", kNum, {}}, {u"Value", kAny, {}}}, "Inserts Value before the element at Index (held to 0 and the size)."},
    {u"Array_Remove", Builtin_Array_Remove, kNone, {{u"Array", kObj, {}}, {u"Index", kNum, {}}, {u"Count", kNum, Number(1)}}, "Removes Count elements from Index on."},
    {u"Array_Clear", Builtin_Array_Clear, kNone, {{u"Array", kObj, {}}}, "Removes every element of Array."},
    {u"Array_Sort", Builtin_Array_Sort, kNone, {{u"Array", kObj, {}}, {u"Ascend", kBool, {}}}, "Sorts Array in place, ascending when Ascend is true, else descending."},
    {u"Array_GetSize", Builtin_Array_GetSize, kNum, {{u"Array", kObj, {}}}, "The number of elements of Array."},
    {u"CalculateExpression", Builtin_CalculateExpression, kNum, {{u"MathExpression", kText, {}}}, "The value of an arithmetic expression written as text, such as \"(1 + 2) * 3\"; 0 when it does not read."},
    {u"CreateFileFinder", Builtin_CreateFileFinder, kObj, {{u"FileName", kText, Text(u"C:\\*.txt")}}, "Starts a search for the files that match FileName (wildcards * and ? in its last part); FindNextFile gives them."},
    {u"ExecuteFile", Builtin_ExecuteFile, kNone, {{u"File", kText, {}}}, "Opens File as a double click would (a document in its program, a program started), without waiting."},
    {u"FindNextFile", Builtin_FindNextFile, kObj, {{u"FileFinder", kObj, {}}}, "The next file the finder found, as named data; nothing after the last."},
    {u"CopyFile", Builtin_CopyFile, kNone, {{u"ExistingFile", kText, {}}, {u"NewFile", kText, {}}}, "Copies ExistingFile to NewFile, replacing NewFile when it exists."},
    {u"DeleteFile", Builtin_DeleteFile, kNone, {{u"File", kText, {}}}, "Deletes File."},
    {u"IsFileExist", Builtin_IsFileExist, kBool, {{u"File", kText, {}}}, "True when File names an existing file or folder."},
    {u"LoadTextFile", Builtin_LoadTextFile, kText, {{u"File", kText, {}}}, "The text of File (UTF-16 with its mark, else the system's character set); the empty text when it cannot be read."},
    {u"Lowercase", Builtin_Lowercase, kText, {{u"String", kText, {}}}, "String with the letters A to Z made lower-case."},
    {u"SaveTextToFile", Builtin_SaveTextToFile, kNone, {{u"File", kText, {}}, {u"Text", kText, {}}}, "Writes Text to File as UTF-16 with its mark, replacing what File held."},
    {u"AppendTextToFile", Builtin_AppendTextToFile, kNone, {{u"File", kText, {}}, {u"Text", kText, {}}}, "Adds Text at the end of File; a file that is not there is made."},
    {u"GetMousePositionX", Builtin_GetMousePositionX, kNum, {}, "The pointer's x position on the screen."},
    {u"GetMousePositionY", Builtin_GetMousePositionY, kNum, {}, "The pointer's y position on the screen."},
    {u"GetCurrentLoopIndex", Builtin_GetCurrentLoopIndex, kNum, {}, "The pass of the innermost loop being played (1 in the first pass)."},
    {u"GetScriptArg", Builtin_GetScriptArg, kValue, {{u"ArgIndex", kNum, Number(1)}}, "The script argument at ArgIndex (1 is the first) the playing script was given; nothing outside them."},
    {u"GetScriptArgCount", Builtin_GetScriptArgCount, kNum, {}, "The number of arguments the playing script was given (0 in the root script)."},
    {u"MessageBox", Builtin_MessageBox, kNone, {{u"Message", kText, {}}}, "Shows Message in a message box with an OK button and waits for it."},
    {u"MouseRelativeMove", Builtin_MouseRelativeMove, kNone, {{u"XMove", kNum, {}}, {u"YMove", kNum, {}}}, "Moves the pointer by XMove and YMove pixels."},
    {u"MouseRelativeDrag", Builtin_MouseRelativeDrag, kNone, {{u"XMove", kNum, {}}, {u"YMove", kNum, {}}}, "Drags with the left button from the pointer by XMove and YMove pixels."},
    {u"NamedData_Create", Builtin_NamedData_Create, kObj, {}, "A new empty named data (values under names, in the order they were added)."},
    {u"NamedData_Set", Builtin_NamedData_Set, kNone, {{u"NamedData", kObj, {}}, {u"DataName", kText, {}}, {u"DataValue", kAny, {}}}, "Puts DataValue under DataName (a new name goes at the end)."},
    {u"NamedData_Get", Builtin_NamedData_Get, kObj, {{u"NamedData", kObj, {}}, {u"DataName", kText, {}}}, "The value under DataName; nothing when there is none."},
    {u"NamedData_GetName", Builtin_NamedData_GetName, kText, {{u"NamedData", kObj, {}}, {u"ItemIndex", kNum, {}}}, "The name at ItemIndex (0 is the first) in the order the names were added."},
    {u"NamedData_GetSize", Builtin_NamedData_GetSize, kNum, {{u"NamedData", kObj, {}}}, "The number of names."},
    {u"NamedData_Remove", Builtin_NamedData_Remove, kNone, {{u"NamedData", kObj, {}}, {u"DataName", kText, {}}}, "Removes DataName and its value."},
    {u"NamedData_Clear", Builtin_NamedData_Clear, kNone, {{u"NamedData", kObj, {}}}, "Removes every name and value."},
    {u"NamedData_Print", Builtin_NamedData_Print, kText, {{u"NamedData", kObj, {}}}, "A text with one line \"name = value\" per name."},
    {u"ConfirmBox", Builtin_ConfirmBox, kNum, {{u"Message", kText, {}}}, "Asks Message with Yes and No buttons: 1 for Yes, 0 for No."},
    {u"Database_Connect", Builtin_Database_Connect, kObj, {{u"ConnectionString", kText, Text(u"Provider=SQLOLEDB;Server=(local);Database=master;UID=sa;PWD=")}}, "Opens a database connection with an ADO connection string (through ODBC on Linux); nothing when it fails."},
    {u"Database_ConnectSQL", Builtin_Database_ConnectSQL, kObj, {{u"Server", kText, Text(u"(local)")}, {u"Database", kText, {}}, {u"Username", kText, {}}, {u"Password", kText, {}}}, "Opens a SQL Server connection from its server, database, user name and password; nothing when it fails."},
    {u"Database_ConnectSQLite", Builtin_Database_ConnectSQLite, kObj, {{u"SQLiteDBFile", kText, {}}}, "Opens (or makes) the SQLite database file; nothing when it fails."},
    {u"Database_Execute", Builtin_Database_Execute, kObj, {{u"Connection", kObj, {}}, {u"SQLStatement", kText, {}}}, "Runs SQLStatement on Connection and gives its rows as a record set, positioned on the first row."},
    {u"Database_RecordSetEOF", Builtin_Database_RecordSetEOF, kNum, {{u"RecordSet", kObj, {}}}, "1 when the record set is past its last row, else 0."},
    {u"Database_RecordSetGetFieldCount", Builtin_Database_RecordSetGetFieldCount, kNum, {{u"RecordSet", kObj, {}}}, "The number of columns of the record set."},
    {u"Database_RecordSetMoveNext", Builtin_Database_RecordSetMoveNext, kNone, {{u"RecordSet", kObj, {}}}, "Moves the record set to its next row."},
    {u"Database_GetField", Builtin_Database_GetField, kText, {{u"RecordSet", kObj, {}}, {u"FiledNameOrIndex", kNum, {}}}, "A field of the current row as text: by position (0 is the first) when given a number, else by column name."},
    {u"InputBox", Builtin_InputBox, kText, {{u"Prompt", kText, {}}, {u"DefaultText", kText, {}}}, "Asks for a text with Prompt, the field preset to DefaultText; the text entered, nothing when cancelled."},
    {u"DateTimeGetYear", Builtin_DateTimeGetYear, kNum, {{u"DateTime", kDate, {}}}, "The year of a date-time (or of a text that reads as one)."},
    {u"DateTimeGetMonth", Builtin_DateTimeGetMonth, kNum, {{u"DateTime", kDate, {}}}, "The month (1 to 12) of a date-time."},
    {u"DateTimeGetDay", Builtin_DateTimeGetDay, kNum, {{u"DateTime", kDate, {}}}, "The day of the month of a date-time."},
    {u"DateTimeGetHour", Builtin_DateTimeGetHour, kNum, {{u"DateTime", kDate, {}}}, "The hour (0 to 23) of a date-time."},
    {u"DateTimeGetMinute", Builtin_DateTimeGetMinute, kNum, {{u"DateTime", kDate, {}}}, "The minute of a date-time."},
    {u"DateTimeGetSecond", Builtin_DateTimeGetSecond, kNum, {{u"DateTime", kDate, {}}}, "The second of a date-time."},
    {u"Delay", Builtin_Delay, kNone, {{u"DelayTime(ms)", kNum, Number(1000)}}, "Waits the given milliseconds, counting down on the status line."},
    {u"StringToDateTime", Builtin_StringToDateTime, kDate, {{u"DateTimeString", kText, Date()}}, "The date-time a text such as \"2024-01-31 08:30:00\" or \"2024-01-31\" names; nothing when it does not read."},
    {u"StringToNumber", Builtin_StringToNumber, kNum, {{u"NumberString", kText, {}}, {u"Base", kNum, Number(10)}}, "The number NumberString shows in Base (2 to 36; 10 reads decimals and exponents too); 0 when it does not read."},
    {u"GetCurrentDateTime", Builtin_GetCurrentDateTime, kDate, {}, "The local date and time now, to the second."},
    {u"VariableToString", Builtin_VariableToString, kText, {{u"Variable", kValue, {}}}, "The value as text."},
    {u"FindSubString", Builtin_FindSubString, kNum, {{u"String", kText, {}}, {u"SubString", kText, {}}, {u"Start", kNum, {}}}, "The position (0 is the first) of SubString in String at or after Start; -1 when it is not there."},
    {u"GetClipboardText", Builtin_GetClipboardText, kText, {}, "The text on the clipboard; the empty text when there is none."},
    {u"GetLastBmpRegionX", Builtin_GetLastBmpRegionX, kNum, {}, "The left edge of the picture last found on the screen."},
    {u"GetLastBmpRegionY", Builtin_GetLastBmpRegionY, kNum, {}, "The top edge of the picture last found on the screen."},
    {u"GetLastBmpRegionWdith", Builtin_GetLastBmpRegionWdith, kNum, {}, "The width of the picture last found on the screen."},
    {u"GetLastBmpRegionHeight", Builtin_GetLastBmpRegionHeight, kNum, {}, "The height of the picture last found on the screen."},
    {u"RandomMousePosition", Builtin_RandomMousePosition, kNone, {{u"RegionX", kNum, {}}, {u"RegionY", kNum, {}}, {u"RegionWdith", kNum, {}}, {u"RegionHeight", kNum, {}}}, "Moves the pointer to a random point of the region."},
    {u"RandomNumber", Builtin_RandomNumber, kNum, {{u"MinNum", kNum, {}}, {u"MaxNum", kNum, {}}}, "A random whole number from MinNum to MaxNum, both included."},
    {u"RandomString", Builtin_RandomString, kText, {{u"Length", kNum, {}}, {u"Charset", kText, {}}}, "A text of Length random characters taken from Charset (letters and digits when it is empty)."},
    {u"ReverseFindSubString", Builtin_ReverseFindSubString, kNum, {{u"String", kText, {}}, {u"SubString", kText, {}}}, "The position (0 is the first) of the last SubString in String; -1 when it is not there."},
    {u"SetClipboardText", Builtin_SetClipboardText, kNone, {{u"Text", kText, {}}}, "Puts Text on the clipboard."},
    {u"SetMousePosition", Builtin_SetMousePosition, kNone, {{u"XPos", kNum, {}}, {u"YPos", kNum, {}}}, "Moves the pointer to XPos, YPos on the screen."},
    {u"StringLength", Builtin_StringLength, kNum, {{u"String", kText, {}}}, "The number of characters (UTF-16 units) of String."},
    {u"SubString", Builtin_SubString, kText, {{u"String", kText, {}}, {u"Start", kNum, {}}, {u"Length", kNum, {}}}, "Length characters of String from Start (0 is the first; a Length of 0 or less: to the end)."},
    {u"CharToNumber", Builtin_CharToNumber, kNum, {{u"Char", kText, {}}}, "The character code of the first character of Char; 0 for the empty text."},
    {u"NumberToChar", Builtin_NumberToChar, kText, {{u"Number", kNum, {}}}, "The one-character text of a character code; nothing for 0."},
    {u"TaskKill", Builtin_TaskKill, kNone, {{u"ImageName", kText, {}}}, "Ends every running process whose program file is named ImageName (such as \"notepad.exe\")."},
    {u"Uppercase", Builtin_Uppercase, kText, {{u"String", kText, {}}}, "String with the letters a to z made upper-case."},
    {u"XLS_Open", Builtin_XLS_Open, kObj, {{u"ExcelFile", kText, {}}, {u"Visible", kBool, {}}}, "Opens a spreadsheet workbook, shown when Visible is true; nothing when it fails."},
    {u"XLS_Create", Builtin_XLS_Create, kObj, {{u"ExcelFile", kText, {}}, {u"Visible", kBool, {}}}, "Makes a new workbook saved as ExcelFile, shown when Visible is true; nothing when it fails."},
    {u"XLS_GetCell", Builtin_XLS_GetCell, kText, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Row", kNum, Number(1)}, {u"Column", kNum, Number(1)}}, "The text of the cell at Row, Column (1 is the first) of the sheet."},
    {u"XLS_SetCell", Builtin_XLS_SetCell, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Row", kNum, Number(1)}, {u"Column", kNum, Number(1)}, {u"Value", kText, {}}}, "Writes Value into the cell at Row, Column of the sheet."},
    {u"XLS_DelRow", Builtin_XLS_DelRow, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Row", kNum, Number(1)}}, "Deletes the row; the rows below move up."},
    {u"XLS_DelColumn", Builtin_XLS_DelColumn, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Column", kNum, Number(1)}}, "Deletes the column; the columns to its right move left."},
    {u"XLS_GetColumn", Builtin_XLS_GetColumn, kObj, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Column", kNum, Number(1)}}, "The used cells of the column as an array of texts."},
    {u"XLS_GetRow", Builtin_XLS_GetRow, kObj, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Row", kNum, Number(1)}}, "The used cells of the row as an array of texts."},
    {u"XLS_SetColumn", Builtin_XLS_SetColumn, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Column", kNum, Number(1)}, {u"ValueList", kObj, {}}}, "Writes the values of an array into the column, from its first row down."},
    {u"XLS_SetRow", Builtin_XLS_SetRow, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Row", kNum, Number(1)}, {u"ValueList", kObj, {}}}, "Writes the values of an array into the row, from its first column on."},
    {u"XLS_Save", Builtin_XLS_Save, kNone, {{u"Workbook", kObj, {}}}, "Saves the workbook."},
    {u"XLS_SheetRowCount", Builtin_XLS_SheetRowCount, kNum, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}}, "The last used row of the sheet."},
    {u"XLS_SheetColumnCount", Builtin_XLS_SheetColumnCount, kNum, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}}, "The last used column of the sheet."},
    {u"XLS_AddSheet", Builtin_XLS_AddSheet, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, {}}}, "Adds a sheet named SheetName to the workbook."},
    {u"XLS_DelSheet", Builtin_XLS_DelSheet, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}}, "Deletes the sheet from the workbook."},
};
// Build uses kBuiltinCount as its bound for kFunctions. Were the constant larger than the table,
// the loop would read past the last row; were it smaller, the last functions would get no
// descriptor. Adding or removing a row without changing the constant stops the build here.
static_assert(std::size(kFunctions) == kBuiltinCount);

std::string KindText(int32_t kind, bool result) {
  switch (kind) {
    case kValue: return "value";
    case kNum: return "number";
    case kText: return "text";
    case kDate: return "date-time";
    case kObj: return "object";
    case kBool: return "boolean";
    case 0: return result ? "nothing" : "any";
    default: return "kind " + std::to_string(kind);
  }
}

std::string DefaultText(const DefaultValue& d) {
  switch (d.kind) {
    case DefaultValue::kNumber: {
      std::string t = std::to_string(d.number);
      t.erase(t.find_last_not_of('0') + 1);
      if (!t.empty() && t.back() == '.') t.pop_back();
      return t;
    }
    case DefaultValue::kTextValue: {
      std::string t = "\"";
      for (const char16_t* c = d.text; *c; ++c) t += static_cast<char>(*c);  // the defaults are ASCII
      return t + "\"";
    }
    case DefaultValue::kDateTime: return "2012-01-01 12:00:00";
    default: return {};
  }
}

// Creates the host object for a declared default and passes its reference to the caller, which
// must store or release it. For Number(1000), the default of Delay, the result is a new number
// object; for {} it is null.
Value_Obj* MakeDefault(const DefaultValue& d) {
  switch (d.kind) {
    case DefaultValue::kNumber: return Host().NewNumber(d.number);
    case DefaultValue::kTextValue: return Host().NewText(d.text);
    // The date is fixed here, not carried in DefaultValue, so each use of Date() in the table
    // would give this same moment.
    case DefaultValue::kDateTime: return Host().NewDateTime(2012, 1, 1, 12, 0, 0);
    // Reached for kAbsent. Null is the descriptor's mark for a parameter without a default, which
    // is why AddParam and the destructor test the pointer before they release it.
    default: return nullptr;
  }
}

// A descriptor holds at most RV_MAX_PARAMS parameters; a further one is dropped.
void AddParam(FunctionDesc& desc, const char16_t* name, int32_t kind, Value_Obj* default_value) {
  // Tested before the write below, so params is never indexed at or beyond RV_MAX_PARAMS.
  if (desc.param_count >= RV_MAX_PARAMS) {
    // AddParam takes over the reference in every case. A dropped parameter is not stored in the
    // descriptor, so the destructor would not find its default; it has to be released here or it
    // would leak.
    if (default_value) Host().Release(default_value);
    return;
  }
  // The old count is the index and the count grows afterwards: with param_count 0 the parameter
  // goes to params[0] and the count becomes 1. Build does not set the count, so it must be 0
  // before the first parameter is added.
  desc.params[desc.param_count++] = FunctionParam{name, kind, default_value};
}

// The init entry of the module's record. It takes no argument that would identify the module, so
// it reaches it through Library::Current(); that library must be the one whose built-in module is
// being initialized, since Build fills that module's own record. It returns 1 on every call.
int32_t RUNVEX_CALL InitBuiltinModule() {
  Library::Current().builtin().Build();
  return 1;
}

}  // namespace

std::vector<BuiltinInfo> BuiltinFunctions() {
  std::vector<BuiltinInfo> out;
  for (const FunctionEntry& entry : kFunctions) {
    BuiltinInfo info{entry.name, KindText(entry.result_kind, true), {}, entry.summary};
    for (const ParamEntry& p : entry.params) {
      if (!p.name) break;
      info.params.push_back({p.name, KindText(p.kind, false), DefaultText(p.value)});
    }
    out.push_back(std::move(info));
  }
  std::sort(out.begin(), out.end(), [](const BuiltinInfo& a, const BuiltinInfo& b) { return a.name < b.name; });
  return out;
}

// Version 51 and no run hooks.
BuiltinModule::BuiltinModule()
    : record_{RV_INTERFACE_VERSION, 0, nullptr, InitBuiltinModule, nullptr, nullptr, nullptr, {}} {}

// Gives back the references that Build stored through AddParam. This goes through Host(), so the
// host has to be still usable when the module is destroyed.
BuiltinModule::~BuiltinModule() {
  for (FunctionDesc& desc : descs_) {
    // Bounded by param_count, not by the size of params, because only the entries below the count
    // were filled by AddParam.
    for (int32_t i = 0; i < desc.param_count; ++i) {
      if (desc.params[i].default_value) Host().Release(desc.params[i].default_value);
    }
  }
}

// The descriptors and their defaults are built once and live as long as the module: every
// registry that loads it maps the same ones.
void BuiltinModule::Build() {
  // Guards against a second build. AddParam continues from the current param_count, so another
  // pass would append the same parameters after the first ones, and would create a fresh set of
  // default objects.
  if (!built_) {
    built_ = true;
    for (int32_t i = 0; i < kBuiltinCount; ++i) {
      // One index ties the three arrays together: row i of kFunctions fills descs_[i], and
      // table_[i] points to it.
      const FunctionEntry& entry = kFunctions[i];
      FunctionDesc& desc = descs_[i];
      desc.name = entry.name;
      desc.callback = entry.callback;
      desc.result_kind = entry.result_kind;
      // For StringToNumber this adds NumberString with a null default and Base with 10, then meets
      // a null name at the third place and stops with param_count 2.
      for (const ParamEntry& p : entry.params) {
        if (!p.name) break;
        // The new default goes straight into AddParam, which owns it from then on; nothing here
        // needs to release it.
        AddParam(desc, p.name, p.kind, MakeDefault(p.value));
      }
      // The table holds addresses of elements of descs_, so the descriptors must stay where they
      // are for as long as a registry uses the record.
      table_[i] = &desc;
    }
  }
  // Outside the guard, so each call publishes the table again. A repeated init finds the record
  // complete, with the same count and the same descriptors.
  record_.function_count = kBuiltinCount;
  record_.functions = table_;
}

}  // namespace runvex::functions
