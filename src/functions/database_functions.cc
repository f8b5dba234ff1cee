// Database connections, SQL and the rows of results: ADO-style connections through the
// platform's databases, SQLite through its library loaded by name. SQLite takes and gives
// UTF-8, so file names, SQL, column names and values cross it in UTF-8 whole. Connection strings
// carry passwords: nothing here shows or records them.
#include "functions/database_functions.h"

#include <exception>
#include <string>
#include <utility>

#include "base/app_message.h"
#include "base/connection_string.h"
#include "base/format.h"
#include "base/text.h"
#include "functions/builtins.h"
#include "functions/host.h"
#include "functions/library.h"
#include "platform/desktop.h"
#include "platform/services.h"

namespace runvex::functions {

namespace database {
namespace {

// Opens ADO and SQLite connections, runs SQL on them and lets scripts walk the rows. Connect wraps
// a DBConn in a host handle, Execute does the same with a DBRecordset, and the later calls get the
// object back from the handle through ObjectArg. ADO rows are read from the platform's recordset
// as the script moves along, while SQLite rows are copied into columns_ during the call and row_
// is the position in them. LoadSqlite has to fill the function table before a SQLite connection
// can open, and each connection keeps its own copy of it.
constexpr char16_t kConnecting[] = u"Connecting to the database...";
constexpr char16_t kConnected[] = u"Connection is successful";
constexpr char16_t kConnectionFailed[] = u"Connection failed!";
constexpr char16_t kCannotLoad[] = u"Can not load the library \"%s\"!";

}  // namespace

// ADO recordsets hold their own reference to the connection, so dropping this one does not end it
// under them. SQLite can hand out a handle even when opening fails, so the handle is closed
// whenever there is one, not just after a successful connect.
DBConn::~DBConn() {
  ado_.reset();
  if (sqlite_ && sqlite_api_.close) sqlite_api_.close(sqlite_);
}

// For SQLite the length of the first column stands for the number of rows. A result without
// columns counts as at its end.
bool DBRecordset::Eof() {
  if (kind_ == kAdo) return !ado_ || ado_->Eof();
  return columns_.empty() || row_ < 0 || size_t(row_) >= columns_.front().size();
}

int32_t DBRecordset::FieldCount() {
  // The driver's count is 0 past the last row.
  if (kind_ == kAdo) return ado_ ? ado_->FieldCount() : 0;
  return int32_t(columns_.size());
}

// The check for the end comes first, so row_ stops at the number of rows: with two rows it never
// goes past 2, however often a script calls this.
void DBRecordset::MoveNext() {
  if (Eof()) return;
  if (kind_ == kAdo) {
    ado_->MoveNext();
  } else {
    ++row_;
  }
}

std::u16string DBRecordset::FieldAt(int32_t index) {
  if (kind_ == kAdo) {
    if (!ado_ || index < 0 || index >= ado_->FieldCount()) return {};
    return ado_->FieldByIndex(index).value_or(std::u16string());
  }
  if (index < 0 || size_t(index) >= columns_.size() || columns_.empty()) return {};
  const std::vector<std::u16string>& column = columns_[size_t(index)];
  if (row_ < 0 || size_t(row_) >= columns_.front().size() || size_t(row_) >= column.size()) return {};
  return column[size_t(row_)];
}

// For SQLite the name is turned into a position through names_, and FieldAt then applies its own
// range checks.
std::u16string DBRecordset::FieldNamed(const std::u16string& name) {
  if (kind_ == kAdo) {
    if (!ado_ || ado_->Eof()) return {};
    return ado_->FieldByName(name).value_or(std::u16string());
  }
  auto it = names_.find(name);
  return it == names_.end() ? std::u16string() : FieldAt(it->second);
}

// SQLite calls this once for each row while exec runs, with the recordset as `data`. The columns
// are created by the first row, so a statement that gives no rows leaves columns_ empty, which
// Execute checks for.
int DBRecordset::CollectRow(void* data, int n, char** values, char** names) {
  auto* rs = static_cast<DBRecordset*>(data);
  // An exception must not unwind through the library's frames: a row that cannot be stored
  // ends the statement with the rows collected so far.
  try {
    if (rs->columns_.empty() && n > 0) {
      rs->columns_.resize(size_t(n));
      // A repeated name maps to its last position.
      for (int i = 0; i < n; ++i)
        rs->names_[base::Utf8ToUtf16(names && names[i] ? names[i] : "")] = i;
    }
    // SQL may hold several statements. Rows with another number of columns than the first are
    // skipped: after "SELECT 1; SELECT 2, 3" just the first row is kept. Returning 0 lets the
    // remaining statements run.
    if (n == 0 || size_t(n) != rs->columns_.size()) return 0;
    for (int i = 0; i < n; ++i) {
      const char* value = values ? values[i] : nullptr;
      // A NULL is stored as empty text, so that the columns stay equally long.
      rs->columns_[size_t(i)].push_back(value ? base::Utf8ToUtf16(value) : std::u16string());
    }
    return 0;
  } catch (const std::exception&) {
    // Any value but 0 makes sqlite3_exec stop.
    return 1;
  }
}

std::u16string BuildSqlServerConnectionString(const std::u16string& server, const std::u16string& database,
                                              const std::u16string& username, const std::u16string& password) {
  std::u16string s;
  // The user name selects the kind of login: with one, name and password are sent; without one,
  // Windows authentication is asked for and the password is not used.
  if (!username.empty()) {
    s = u"Provider=SQLOLEDB;Server=" + base::QuoteConnectionValue(server);
    if (!database.empty()) s += u";Database=" + base::QuoteConnectionValue(database);
    s += u";UID=" + base::QuoteConnectionValue(username) + u";PWD=" + base::QuoteConnectionValue(password);
  } else {
    s = u"Provider=SQLOLEDB;Integrated Security=SSPI;Persist Security Info=False";
    if (!database.empty()) s += u";Database=" + base::QuoteConnectionValue(database);
  }
  return s;
}

const SqliteApi* LoadSqlite() {
  SqliteLibrary& sqlite = Library::Current().sqlite();
  // A filled `open` entry marks the table as ready, so later connections skip the loading.
  if (sqlite.api.open) return &sqlite.api;
  platform::Desktop& desktop = platform::Current();
  const std::u16string name = platform::CurrentDatabases().SqliteLibraryName();
  // The library handle is kept even if `open` is not found in it, so a later attempt does not load
  // the library again.
  if (!sqlite.library) sqlite.library = desktop.LoadLibrary(name);
  if (!sqlite.library) {
    base::ShowAppMessage(base::Format(kCannotLoad, {name}));
    return nullptr;
  }
  SqliteApi& api = sqlite.api;
  api.open = reinterpret_cast<decltype(api.open)>(desktop.LibrarySymbol(sqlite.library, "sqlite3_open"));
  api.close = reinterpret_cast<decltype(api.close)>(desktop.LibrarySymbol(sqlite.library, "sqlite3_close"));
  api.exec = reinterpret_cast<decltype(api.exec)>(desktop.LibrarySymbol(sqlite.library, "sqlite3_exec"));
  // `open` alone decides success. `close` and `exec` may be null, so the code that calls them
  // tests them first.
  return api.open ? &api : nullptr;
}

namespace {

// The host calls this for a handle made by NewObjectHandle. Deleting through the cast is harmless
// for an object of another type, since the cast then gives null.
void RUNVEX_CALL DestroyConn(_CustomObjectBase* object) { delete dynamic_cast<DBConn*>(object); }
void RUNVEX_CALL DestroyRecordset(_CustomObjectBase* object) { delete dynamic_cast<DBRecordset*>(object); }

// Ownership passes to the handle only when the host returns one. Otherwise the unique_ptr still
// holds the object and deletes it on return.
template <class T>
Value_Obj* NewObjectHandle(std::unique_ptr<T> object, void(RUNVEX_CALL* destroy)(_CustomObjectBase*)) {
  Value_Obj* handle = Host().NewHandle(object.get(), destroy);
  if (handle) object.release();
  return handle;
}

// The checked cast gives null when, say, a connection is passed where a recordset is expected. The
// pointer is borrowed: the handle still owns the object.
template <class T>
T* ObjectArg(Value_Obj* v) {
  return dynamic_cast<T*>(Host().GetHandle(v));
}

// Connecting: the status line says how it went; the connection string never appears in it.
Value_Obj** Connect(Value_Obj** result, int32_t kind, const std::u16string& target) {
  Host().ShowStatusText(kConnecting);
  auto conn = std::make_unique<DBConn>(kind);
  bool ok = false;
  if (kind == kAdo) {
    conn->ado_ = platform::CurrentDatabases().Connect(target);
    ok = conn->ado_ != nullptr;
  } else if (const SqliteApi* api = LoadSqlite()) {
    // Copied by value, so Execute and the destructor can use the functions without calling
    // LoadSqlite again.
    conn->sqlite_api_ = *api;
    // The file name as a C string: the text ends at its first 0 unit, as every text handed
    // to the system does.
    ok = api->open(base::Utf16ToUtf8(base::CutAtNul(target)).c_str(), &conn->sqlite_) == 0;
  }
  if (!ok) {
    // Closes a SQLite handle that a failed open may have left.
    conn.reset();
    Host().SetStatusText(kConnectionFailed, 1);
    return ReturnNothing(result);
  }
  Host().SetStatusText(kConnected, 1);
  return Return(result, NewObjectHandle(std::move(conn), DestroyConn));
}

Value_Obj** Execute(Value_Obj** result, DBConn& conn, const std::u16string& sql) {
  if (conn.kind_ == kAdo) {
    if (!conn.ado_) return ReturnNothing(result);
    std::unique_ptr<platform::Recordset> rows = conn.ado_->Execute(sql);
    if (!rows) return ReturnNothing(result);
    auto rs = std::make_unique<DBRecordset>(kAdo);
    rs->ado_ = std::move(rows);
    // Keeps the connection alive for as long as the recordset, even if the script releases its
    // connection first.
    rs->ado_connection_ = conn.ado_;
    return Return(result, NewObjectHandle(std::move(rs), DestroyRecordset));
  }
  if (conn.kind_ != kSqlite) return ReturnNothing(result);
  auto rs = std::make_unique<DBRecordset>(kSqlite);
  if (conn.sqlite_api_.exec && conn.sqlite_) {
    // The library's error message is not used, so none is asked for.
    conn.sqlite_api_.exec(conn.sqlite_, base::Utf16ToUtf8(base::CutAtNul(sql)).c_str(), &DBRecordset::CollectRow,
              rs.get(), nullptr);
  }
  // This covers statements such as INSERT as well as a SELECT that finds no rows: with SQLite both
  // give nothing instead of an empty recordset.
  if (rs->columns_.empty()) return ReturnNothing(result);
  return Return(result, NewObjectHandle(std::move(rs), DestroyRecordset));
}

}  // namespace
}  // namespace database

using database::DBConn;
using database::DBRecordset;
using database::ObjectArg;

RUNVEX_BUILTIN(Database_Connect) {
  if (argc < 1) return ReturnNothing(result);
  std::u16string connection_string = ArgText(argv[0]);
  if (connection_string.empty()) return ReturnNothing(result);
  return database::Connect(result, database::kAdo, connection_string);
}

// All four arguments must be passed, but only the server has to be non-empty.
RUNVEX_BUILTIN(Database_ConnectSQL) {
  if (argc < 4) return ReturnNothing(result);
  std::u16string server = ArgText(argv[0]);
  if (server.empty()) return ReturnNothing(result);
  return database::Connect(result, database::kAdo,
                           database::BuildSqlServerConnectionString(server, ArgText(argv[1]), ArgText(argv[2]),
                                                                    ArgText(argv[3])));
}

RUNVEX_BUILTIN(Database_ConnectSQLite) {
  if (argc < 1) return ReturnNothing(result);
  std::u16string file = ArgText(argv[0]);
  if (file.empty()) return ReturnNothing(result);
  return database::Connect(result, database::kSqlite, file);
}

RUNVEX_BUILTIN(Database_Execute) {
  if (argc < 2) return ReturnNothing(result);
  DBConn* conn = ObjectArg<DBConn>(argv[0]);
  if (!conn) return ReturnNothing(result);
  std::u16string sql = ArgText(argv[1]);
  if (sql.empty()) return ReturnNothing(result);
  return database::Execute(result, *conn, sql);
}

// Gives 1 when there is no recordset, so a loop that runs until the end stops at once after a
// query that returned nothing.
RUNVEX_BUILTIN(Database_RecordSetEOF) {
  DBRecordset* rs = argc < 1 ? nullptr : ObjectArg<DBRecordset>(argv[0]);
  return Return(result, Host().NewNumber(!rs || rs->Eof() ? 1 : 0));
}

RUNVEX_BUILTIN(Database_RecordSetGetFieldCount) {
  DBRecordset* rs = argc < 1 ? nullptr : ObjectArg<DBRecordset>(argv[0]);
  if (!rs) return ReturnNothing(result);
  return Return(result, Host().NewNumber(rs->FieldCount()));
}

RUNVEX_BUILTIN(Database_RecordSetMoveNext) {
  if (DBRecordset* rs = argc < 1 ? nullptr : ObjectArg<DBRecordset>(argv[0])) rs->MoveNext();
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(Database_GetField) {
  DBRecordset* rs = argc < 2 ? nullptr : ObjectArg<DBRecordset>(argv[0]);
  if (!rs) return ReturnNothing(result);
  std::u16string field;
  // The kind of the argument decides: the number 0 means the first column, while the text "0"
  // looks for a column with that name.
  if (Host().GetKind(argv[1]) == RV_KIND_NUMBER) {
    field = rs->FieldAt(ArgNum(argv[1]));
  } else {
    std::u16string name = ArgText(argv[1]);
    if (name.empty()) return ReturnNothing(result);
    field = rs->FieldNamed(name);
  }
  // An unknown field gives an empty text; nothing is returned just for a missing recordset, a
  // missing argument or an empty name.
  return Return(result, Host().NewText(field.c_str()));
}

}  // namespace runvex::functions
