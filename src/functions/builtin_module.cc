// The built-in module: its record and the descriptors of the 91 built-in functions, with their
// declared parameters, kinds and defaults. Declarations are never consulted when a function is
// called; they document the functions and hold the defaults for the tools that show them.
#include <iterator>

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

// One row of the constexpr table, holding what Build copies into the FunctionDesc of the same
// index. It owns nothing; the objects made from its defaults belong to the descriptor.
struct FunctionEntry {
  const char16_t* name;
  FunctionCallback callback;
  int32_t result_kind;
  // Five is the longest list in the table. XLS_SetCell uses all five places and so has no null
  // name after its last parameter; the array bound ends its list instead. A row with six
  // parameters would not compile until this size is raised, and RV_MAX_PARAMS limits what AddParam
  // keeps.
  ParamEntry params[5];
};

// The Array_ functions first; the order has no other meaning, the function map is keyed by name.
constexpr FunctionEntry kFunctions[] = {
    {u"Array_Create", Builtin_Array_Create, kObj, {}},
    {u"Array_Push", Builtin_Array_Push, kNone, {{u"Array", kObj, {}}, {u"Value", kAny, {}}}},
    {u"Array_Pop", Builtin_Array_Pop, kValue, {{u"Array", kObj, {}}}},
    {u"Array_Get", Builtin_Array_Get, kObj, {{u"Array", kObj, {}}, {u"Index", kNum, {}}}},
    {u"Array_Set", Builtin_Array_Set, kNone, {{u"Array", kObj, {}}, {u"Index", kNum, {}}, {u"Value", kAny, {}}}},
    {u"Array_Insert", Builtin_Array_Insert, kNone, {{u"Array", kObj, {}}, {u"Index", kNum, {}}, {u"Value", kAny, {}}}},
    {u"Array_Remove", Builtin_Array_Remove, kNone, {{u"Array", kObj, {}}, {u"Index", kNum, {}}, {u"Count", kNum, Number(1)}}},
    {u"Array_Clear", Builtin_Array_Clear, kNone, {{u"Array", kObj, {}}}},
    {u"Array_Sort", Builtin_Array_Sort, kNone, {{u"Array", kObj, {}}, {u"Ascend", kBool, {}}}},
    {u"Array_GetSize", Builtin_Array_GetSize, kNum, {{u"Array", kObj, {}}}},
    {u"CalculateExpression", Builtin_CalculateExpression, kNum, {{u"MathExpression", kText, {}}}},
    {u"CreateFileFinder", Builtin_CreateFileFinder, kObj, {{u"FileName", kText, Text(u"C:\\*.txt")}}},
    {u"ExecuteFile", Builtin_ExecuteFile, kNone, {{u"File", kText, {}}}},
    {u"FindNextFile", Builtin_FindNextFile, kObj, {{u"FileFinder", kObj, {}}}},
    {u"CopyFile", Builtin_CopyFile, kNone, {{u"ExistingFile", kText, {}}, {u"NewFile", kText, {}}}},
    {u"DeleteFile", Builtin_DeleteFile, kNone, {{u"File", kText, {}}}},
    {u"IsFileExist", Builtin_IsFileExist, kBool, {{u"File", kText, {}}}},
    {u"LoadTextFile", Builtin_LoadTextFile, kText, {{u"File", kText, {}}}},
    {u"Lowercase", Builtin_Lowercase, kText, {{u"String", kText, {}}}},
    {u"SaveTextToFile", Builtin_SaveTextToFile, kNone, {{u"File", kText, {}}, {u"Text", kText, {}}}},
    {u"AppendTextToFile", Builtin_AppendTextToFile, kNone, {{u"File", kText, {}}, {u"Text", kText, {}}}},
    {u"GetMousePositionX", Builtin_GetMousePositionX, kNum, {}},
    {u"GetMousePositionY", Builtin_GetMousePositionY, kNum, {}},
    {u"GetCurrentLoopIndex", Builtin_GetCurrentLoopIndex, kNum, {}},
    {u"GetScriptArg", Builtin_GetScriptArg, kValue, {{u"ArgIndex", kNum, Number(1)}}},
    {u"GetScriptArgCount", Builtin_GetScriptArgCount, kNum, {}},
    {u"MessageBox", Builtin_MessageBox, kNone, {{u"Message", kText, {}}}},
    {u"MouseRelativeMove", Builtin_MouseRelativeMove, kNone, {{u"XMove", kNum, {}}, {u"YMove", kNum, {}}}},
    {u"MouseRelativeDrag", Builtin_MouseRelativeDrag, kNone, {{u"XMove", kNum, {}}, {u"YMove", kNum, {}}}},
    {u"NamedData_Create", Builtin_NamedData_Create, kObj, {}},
    {u"NamedData_Set", Builtin_NamedData_Set, kNone, {{u"NamedData", kObj, {}}, {u"DataName", kText, {}}, {u"DataValue", kAny, {}}}},
    {u"NamedData_Get", Builtin_NamedData_Get, kObj, {{u"NamedData", kObj, {}}, {u"DataName", kText, {}}}},
    {u"NamedData_GetName", Builtin_NamedData_GetName, kText, {{u"NamedData", kObj, {}}, {u"ItemIndex", kNum, {}}}},
    {u"NamedData_GetSize", Builtin_NamedData_GetSize, kNum, {{u"NamedData", kObj, {}}}},
    {u"NamedData_Remove", Builtin_NamedData_Remove, kNone, {{u"NamedData", kObj, {}}, {u"DataName", kText, {}}}},
    {u"NamedData_Clear", Builtin_NamedData_Clear, kNone, {{u"NamedData", kObj, {}}}},
    {u"NamedData_Print", Builtin_NamedData_Print, kText, {{u"NamedData", kObj, {}}}},
    {u"ConfirmBox", Builtin_ConfirmBox, kNum, {{u"Message", kText, {}}}},
    {u"Database_Connect", Builtin_Database_Connect, kObj, {{u"ConnectionString", kText, Text(u"Provider=SQLOLEDB;Server=(local);Database=master;UID=sa;PWD=")}}},
    {u"Database_ConnectSQL", Builtin_Database_ConnectSQL, kObj, {{u"Server", kText, Text(u"(local)")}, {u"Database", kText, {}}, {u"Username", kText, {}}, {u"Password", kText, {}}}},
    {u"Database_ConnectSQLite", Builtin_Database_ConnectSQLite, kObj, {{u"SQLiteDBFile", kText, {}}}},
    {u"Database_Execute", Builtin_Database_Execute, kObj, {{u"Connection", kObj, {}}, {u"SQLStatement", kText, {}}}},
    {u"Database_RecordSetEOF", Builtin_Database_RecordSetEOF, kNum, {{u"RecordSet", kObj, {}}}},
    {u"Database_RecordSetGetFieldCount", Builtin_Database_RecordSetGetFieldCount, kNum, {{u"RecordSet", kObj, {}}}},
    {u"Database_RecordSetMoveNext", Builtin_Database_RecordSetMoveNext, kNone, {{u"RecordSet", kObj, {}}}},
    {u"Database_GetField", Builtin_Database_GetField, kText, {{u"RecordSet", kObj, {}}, {u"FiledNameOrIndex", kNum, {}}}},
    {u"InputBox", Builtin_InputBox, kText, {{u"Prompt", kText, {}}, {u"DefaultText", kText, {}}}},
    {u"DateTimeGetYear", Builtin_DateTimeGetYear, kNum, {{u"DateTime", kDate, {}}}},
    {u"DateTimeGetMonth", Builtin_DateTimeGetMonth, kNum, {{u"DateTime", kDate, {}}}},
    {u"DateTimeGetDay", Builtin_DateTimeGetDay, kNum, {{u"DateTime", kDate, {}}}},
    {u"DateTimeGetHour", Builtin_DateTimeGetHour, kNum, {{u"DateTime", kDate, {}}}},
    {u"DateTimeGetMinute", Builtin_DateTimeGetMinute, kNum, {{u"DateTime", kDate, {}}}},
    {u"DateTimeGetSecond", Builtin_DateTimeGetSecond, kNum, {{u"DateTime", kDate, {}}}},
    {u"Delay", Builtin_Delay, kNone, {{u"DelayTime(ms)", kNum, Number(1000)}}},
    {u"StringToDateTime", Builtin_StringToDateTime, kDate, {{u"DateTimeString", kText, Date()}}},
    {u"StringToNumber", Builtin_StringToNumber, kNum, {{u"NumberString", kText, {}}, {u"Base", kNum, Number(10)}}},
    {u"GetCurrentDateTime", Builtin_GetCurrentDateTime, kDate, {}},
    {u"VariableToString", Builtin_VariableToString, kText, {{u"Variable", kValue, {}}}},
    {u"FindSubString", Builtin_FindSubString, kNum, {{u"String", kText, {}}, {u"SubString", kText, {}}, {u"Start", kNum, {}}}},
    {u"GetClipboardText", Builtin_GetClipboardText, kText, {}},
    {u"GetLastBmpRegionX", Builtin_GetLastBmpRegionX, kNum, {}},
    {u"GetLastBmpRegionY", Builtin_GetLastBmpRegionY, kNum, {}},
    {u"GetLastBmpRegionWdith", Builtin_GetLastBmpRegionWdith, kNum, {}},
    {u"GetLastBmpRegionHeight", Builtin_GetLastBmpRegionHeight, kNum, {}},
    {u"RandomMousePosition", Builtin_RandomMousePosition, kNone, {{u"RegionX", kNum, {}}, {u"RegionY", kNum, {}}, {u"RegionWdith", kNum, {}}, {u"RegionHeight", kNum, {}}}},
    {u"RandomNumber", Builtin_RandomNumber, kNum, {{u"MinNum", kNum, {}}, {u"MaxNum", kNum, {}}}},
    {u"RandomString", Builtin_RandomString, kText, {{u"Length", kNum, {}}, {u"Charset", kText, {}}}},
    {u"ReverseFindSubString", Builtin_ReverseFindSubString, kNum, {{u"String", kText, {}}, {u"SubString", kText, {}}}},
    {u"SetClipboardText", Builtin_SetClipboardText, kNone, {{u"Text", kText, {}}}},
    {u"SetMousePosition", Builtin_SetMousePosition, kNone, {{u"XPos", kNum, {}}, {u"YPos", kNum, {}}}},
    {u"StringLength", Builtin_StringLength, kNum, {{u"String", kText, {}}}},
    {u"SubString", Builtin_SubString, kText, {{u"String", kText, {}}, {u"Start", kNum, {}}, {u"Length", kNum, {}}}},
    {u"CharToNumber", Builtin_CharToNumber, kNum, {{u"Char", kText, {}}}},
    {u"NumberToChar", Builtin_NumberToChar, kText, {{u"Number", kNum, {}}}},
    {u"TaskKill", Builtin_TaskKill, kNone, {{u"ImageName", kText, {}}}},
    {u"Uppercase", Builtin_Uppercase, kText, {{u"String", kText, {}}}},
    {u"XLS_Open", Builtin_XLS_Open, kObj, {{u"ExcelFile", kText, {}}, {u"Visible", kBool, {}}}},
    {u"XLS_Create", Builtin_XLS_Create, kObj, {{u"ExcelFile", kText, {}}, {u"Visible", kBool, {}}}},
    {u"XLS_GetCell", Builtin_XLS_GetCell, kText, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Row", kNum, Number(1)}, {u"Column", kNum, Number(1)}}},
    {u"XLS_SetCell", Builtin_XLS_SetCell, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Row", kNum, Number(1)}, {u"Column", kNum, Number(1)}, {u"Value", kText, {}}}},
    {u"XLS_DelRow", Builtin_XLS_DelRow, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Row", kNum, Number(1)}}},
    {u"XLS_DelColumn", Builtin_XLS_DelColumn, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Column", kNum, Number(1)}}},
    {u"XLS_GetColumn", Builtin_XLS_GetColumn, kObj, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Column", kNum, Number(1)}}},
    {u"XLS_GetRow", Builtin_XLS_GetRow, kObj, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Row", kNum, Number(1)}}},
    {u"XLS_SetColumn", Builtin_XLS_SetColumn, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Column", kNum, Number(1)}, {u"ValueList", kObj, {}}}},
    {u"XLS_SetRow", Builtin_XLS_SetRow, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}, {u"Row", kNum, Number(1)}, {u"ValueList", kObj, {}}}},
    {u"XLS_Save", Builtin_XLS_Save, kNone, {{u"Workbook", kObj, {}}}},
    {u"XLS_SheetRowCount", Builtin_XLS_SheetRowCount, kNum, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}}},
    {u"XLS_SheetColumnCount", Builtin_XLS_SheetColumnCount, kNum, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}}},
    {u"XLS_AddSheet", Builtin_XLS_AddSheet, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, {}}}},
    {u"XLS_DelSheet", Builtin_XLS_DelSheet, kNone, {{u"Workbook", kObj, {}}, {u"SheetName", kText, Text(u"Sheet1")}}},
};
// Build uses kBuiltinCount as its bound for kFunctions. Were the constant larger than the table,
// the loop would read past the last row; were it smaller, the last functions would get no
// descriptor. Adding or removing a row without changing the constant stops the build here.
static_assert(std::size(kFunctions) == kBuiltinCount);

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
