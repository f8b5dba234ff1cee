// The Wine tests' "ADODB.Connection": a connection over the small in-memory database of
// ado_table.h with ADO's dispatch identifiers for the members the player calls, recording every
// call (automation_server.h). It fails as ADO fails: a closed recordset (what a statement
// without rows gives) refuses EOF, MoveNext and a field's Value with "operation not allowed when
// the object is closed" (3704), a field read past the last row gives "either BOF or EOF is True"
// (3021), an unknown field name or position "item cannot be found" (3265), a statement the
// database refuses a provider error. Connections and recordsets record their release.
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ado_table.h"
#include "automation_server.h"

namespace automation {
namespace {

// ADO's errors as automation hands them out: 0x800A0000 + the error number.
constexpr HRESULT kClosed = HRESULT(0x800A0E78);         // 3704
constexpr HRESULT kNoCurrentRow = HRESULT(0x800A0BCD);   // 3021
constexpr HRESULT kNotFound = HRESULT(0x800A0CC1);       // 3265
constexpr HRESULT kConnectionClosed = HRESULT(0x800A0E7D);  // 3709
constexpr HRESULT kErrorsInCommand = HRESULT(0x80040E14);   // the provider's DB_E_ERRORSINCOMMAND

ado_test::Database& TheDatabase() {
  static ado_test::Database database;  // one per process, shared by its connections
  return database;
}

// The rows of one result and the cursor over them; a statement without rows gives a closed one.
struct Rows {
  bool open = false;
  size_t current = 0;
  std::vector<std::wstring> names;
  std::vector<std::vector<ado_test::Value>> rows;
  bool AtEnd() const { return current >= rows.size(); }
};

void SetValue(VARIANT* result, const ado_test::Value& v) {
  using T = ado_test::Value::Type;
  if (!result) return;
  switch (v.type) {
    case T::kNull: result->vt = VT_NULL; break;
    case T::kInteger: SetInt(result, long(v.integer)); break;
    case T::kReal: result->vt = VT_R8; result->dblVal = v.real; break;
    case T::kCurrency: result->vt = VT_CY; result->cyVal.int64 = v.integer; break;
    case T::kBool: SetBool(result, v.integer != 0); break;
    case T::kDate: result->vt = VT_DATE; result->date = v.real; break;
    case T::kText: SetText(result, v.text); break;
  }
}

const std::vector<Object::Member> kFieldMembers = {{L"Value", 0}};

class Field : public Object {
 public:
  Field(std::shared_ptr<Rows> rows, size_t column)
      : Object(L"Field", &kFieldMembers), rows_(std::move(rows)), column_(column) {}

 protected:
  HRESULT Call(DISPID id, WORD flags, const Args&, VARIANT* result) override {
    if (id != 0 || !IsGet(flags)) return DISP_E_MEMBERNOTFOUND;
    if (!rows_->open) return kClosed;
    if (rows_->AtEnd()) return kNoCurrentRow;
    SetValue(result, rows_->rows[rows_->current][column_]);
    return S_OK;
  }

 private:
  std::shared_ptr<Rows> rows_;
  size_t column_;
};

const std::vector<Object::Member> kFieldsMembers = {{L"Item", 0}, {L"Count", 1}};

class Fields : public Object {
 public:
  explicit Fields(std::shared_ptr<Rows> rows) : Object(L"Fields", &kFieldsMembers), rows_(std::move(rows)) {}

 protected:
  HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override {
    if (id == 1 && IsGet(flags)) {
      SetInt(result, long(rows_->names.size()));
      return S_OK;
    }
    if (id != 0) return DISP_E_MEMBERNOTFOUND;
    // Item(Index): a position of any integer type, or a name without regard to case (the first
    // of equal names).
    if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
    size_t column = rows_->names.size();
    std::wstring name;
    long position = -1;
    if (args[0]->vt == VT_BSTR && ArgText(args, 0, &name)) {
      for (size_t c = rows_->names.size(); c-- > 0;)
        if (ado_test::SameName(rows_->names[c], name)) column = c;
    } else if (ArgInt(args, 0, &position) && position >= 0) {
      column = size_t(position);
    }
    if (column >= rows_->names.size()) return kNotFound;
    SetObject(result, new Field(rows_, column));
    return S_OK;
  }

 private:
  std::shared_ptr<Rows> rows_;
};

const std::vector<Object::Member> kRecordsetMembers = {
    {L"Fields", 0}, {L"EOF", 1006}, {L"Close", 1014}, {L"MoveNext", 1018}};

class Recordset : public Object {
 public:
  // Holds its connection, as ADO's ActiveConnection does.
  Recordset(IDispatch* connection, std::shared_ptr<Rows> rows)
      : Object(L"Recordset", &kRecordsetMembers, true), connection_(connection), rows_(std::move(rows)) {
    connection_->AddRef();
  }
  ~Recordset() override { connection_->Release(); }

 protected:
  HRESULT Call(DISPID id, WORD flags, const Args&, VARIANT* result) override {
    switch (id) {
      case 1006:  // EOF
        if (!IsGet(flags)) return DISP_E_MEMBERNOTFOUND;
        if (!rows_->open) return kClosed;
        SetBool(result, rows_->AtEnd());
        return S_OK;
      case 1018:  // MoveNext
        if (!rows_->open) return kClosed;
        if (rows_->AtEnd()) return kNoCurrentRow;
        ++rows_->current;
        return S_OK;
      case 0:  // Fields: the same columns whether or not the recordset is open
        if (!IsGet(flags)) return DISP_E_MEMBERNOTFOUND;
        SetObject(result, new Fields(rows_));
        return S_OK;
      case 1014:  // Close
        if (!rows_->open) return kClosed;
        rows_->open = false;
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  IDispatch* connection_;
  std::shared_ptr<Rows> rows_;
};

const std::vector<Object::Member> kConnectionMembers = {{L"Close", 5}, {L"Execute", 6}, {L"Open", 10}};

class Connection : public Object {
 public:
  Connection() : Object(L"Connection", &kConnectionMembers, true) {}

 protected:
  HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override {
    switch (id) {
      case 10:  // Open(ConnectionString, UserID, Password, Options): any string opens
        open_ = true;
        return S_OK;
      case 6: {  // Execute(CommandText, RecordsAffected, Options)
        if (!open_) return kConnectionClosed;
        std::wstring sql;
        if (!ArgText(args, 0, &sql)) return DISP_E_TYPEMISMATCH;
        ado_test::Result r = TheDatabase().Execute(sql);
        if (!r.ok) return kErrorsInCommand;
        if (args.size() > 1 && args[1]->vt == (VT_BYREF | VT_VARIANT) && args[1]->pvarVal) {
          ::VariantClear(args[1]->pvarVal);
          SetInt(args[1]->pvarVal, r.affected);
        }
        auto rows = std::make_shared<Rows>();
        rows->open = r.has_rows;
        rows->names = std::move(r.names);
        rows->rows = std::move(r.rows);
        SetObject(result, new Recordset(this, std::move(rows)));
        return S_OK;
      }
      case 5:  // Close
        if (!open_) return kClosed;
        open_ = false;
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  bool open_ = false;
};

IDispatch* CreateConnection() { return new Connection(); }

}  // namespace

// {6F1D2C31-5E8A-4B7C-9D21-52756E766578}
const ServerClass kServerClass = {
    {0x6f1d2c31, 0x5e8a, 0x4b7c, {0x9d, 0x21, 0x52, 0x75, 0x6e, 0x76, 0x65, 0x78}},
    L"ADODB.Connection",
    L"Runvex test connection server",
    &CreateConnection,
};

}  // namespace automation
