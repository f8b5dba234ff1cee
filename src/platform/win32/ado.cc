#include "platform/win32/ado.h"

#include <utility>

#include "base/connection_string.h"
#include "base/text.h"
#include "platform/win32/com.h"

namespace runvex::platform::win32 {
namespace {

// ADO's dispatch identifiers of the members called, those of its type library.
namespace ado {
constexpr DISPID kConnectionOpen = 10;     // Open(ConnectionString, UserID, Password, Options)
constexpr DISPID kConnectionExecute = 6;   // Execute(CommandText, RecordsAffected, Options)
constexpr DISPID kRecordsetEof = 1006;     // EOF (get)
constexpr DISPID kRecordsetMoveNext = 1018;
constexpr DISPID kRecordsetFields = 0;     // Fields (get), the default member
constexpr DISPID kFieldsCount = 1;         // Count (get)
constexpr DISPID kFieldsItem = 0;          // Item(Index) (get), the default member
constexpr DISPID kFieldValue = 0;          // Value (get), the default member
// Open's Options: adConnectUnspecified. Execute's Options: adCmdText.
constexpr int32_t kConnectUnspecified = -1;
constexpr int32_t kCommandText = 1;
}  // namespace ado

using com::Call;
using com::Dispatch;
using com::Variant;

// A Recordset as ADO gives it. Every member is a call: ADO keeps the cursor, and a closed
// recordset (a statement without rows) answers each call with an error, which reads as past the
// last row and no fields.
class AdoRecordset : public Recordset {
 public:
  explicit AdoRecordset(Dispatch recordset) : recordset_(std::move(recordset)) {}

  bool Eof() override {
    Variant eof;
    if (FAILED(com::Invoke(recordset_.get(), ado::kRecordsetEof, Call::kGet, {}, &eof))) return true;
    Variant flag;
    if (FAILED(::VariantChangeType(flag.Out(), eof.ptr(), 0, VT_BOOL))) return true;
    return flag.get().boolVal != VARIANT_FALSE;
  }

  int FieldCount() override {
    if (Eof()) return 0;
    Variant count;
    int32_t n = 0;
    if (FAILED(com::Invoke(Fields().get(), ado::kFieldsCount, Call::kGet, {}, &count)) || !count.AsInt32(&n) ||
        n < 0)
      return 0;
    return n;
  }

  void MoveNext() override { com::Invoke(recordset_.get(), ado::kRecordsetMoveNext, Call::kMethod); }

  // The caller has checked the position against FieldCount and that a row is current.
  std::optional<std::u16string> FieldByIndex(int index) override { return Value(Variant::Int32(index)); }
  // ADO looks names up without regard to case, the first of equal names winning.
  std::optional<std::u16string> FieldByName(const std::u16string& name) override {
    return Value(Variant::Text(base::CutAtNul(name)));
  }

 private:
  // The recordset's one Fields collection, asked for once it can be had.
  Dispatch& Fields() {
    if (!fields_) fields_ = com::GetObject(recordset_.get(), ado::kRecordsetFields);
    return fields_;
  }

  // Fields.Item(index).Value as text; nothing for an SQL NULL or any error.
  std::optional<std::u16string> Value(Variant index) {
    Dispatch field = com::GetObject(Fields().get(), ado::kFieldsItem, Call::kGet, {std::move(index)});
    Variant value;
    if (FAILED(com::Invoke(field.get(), ado::kFieldValue, Call::kGet, {}, &value))) return std::nullopt;
    return com::VariantText(value.get());
  }

  Dispatch recordset_;
  Dispatch fields_;  // released before the recordset
};

class AdoConnection : public DatabaseConnection {
 public:
  explicit AdoConnection(Dispatch connection) : connection_(std::move(connection)) {}

  std::unique_ptr<Recordset> Execute(const std::u16string& sql) override {
    // RecordsAffected is an out argument: a variant of ours, passed by reference.
    Variant affected;
    Variant affected_ref;
    affected_ref.ptr()->vt = VT_BYREF | VT_VARIANT;
    affected_ref.ptr()->pvarVal = affected.ptr();
    Variant result;
    if (FAILED(com::Invoke(connection_.get(), ado::kConnectionExecute, Call::kMethod,
                           {Variant::Text(base::CutAtNul(sql)), std::move(affected_ref),
                            Variant::Int32(ado::kCommandText)},
                           &result)))
      return nullptr;
    Dispatch recordset = result.AsObject();
    if (!recordset) return nullptr;
    return std::make_unique<AdoRecordset>(std::move(recordset));
  }

 private:
  // Released, not closed, when the last value and recordset let go of it: ADO closes it then,
  // and a recordset keeps its own connection while it lives.
  Dispatch connection_;
};

}  // namespace

std::unique_ptr<DatabaseConnection> AdoDatabases::Connect(const std::u16string& connection_string) {
  Dispatch connection = com::CreateObject(u"ADODB.Connection");
  if (!connection) return nullptr;
  const HRESULT hr = com::Invoke(
      connection.get(), ado::kConnectionOpen, Call::kMethod,
      {Variant::Text(base::AdoConnectionString(base::CutAtNul(connection_string))), Variant::Text(u""),
       Variant::Text(u""), Variant::Int32(ado::kConnectUnspecified)});
  if (FAILED(hr)) return nullptr;
  return std::make_unique<AdoConnection>(std::move(connection));
}

}  // namespace runvex::platform::win32
