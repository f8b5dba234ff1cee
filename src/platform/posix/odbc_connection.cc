// ADO-style connections through the unixODBC driver manager, loaded at run time so that a
// player starts on machines without it. Nothing here writes a connection string anywhere: it
// may carry a password.
#include "platform/posix/odbc_connection.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "base/connection_string.h"
#include "base/text.h"
#include "platform/posix/files.h"

namespace runvex::platform::posix::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must take UTF-16 units");

namespace {

// ---------------------------------------------------------------------------------------------
// Connection-string attributes

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && base::EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool IsAllDigits(std::u16string_view s) {
  if (s.empty()) return false;
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The value of the last attribute named `key` (later attributes override earlier ones, as in
// the provider strings), or nothing.
const std::u16string* Find(const std::vector<base::ConnectionAttribute>& attributes,
                           std::initializer_list<std::u16string_view> keys) {
  const std::u16string* found = nullptr;
  for (const base::ConnectionAttribute& a : attributes)
    for (std::u16string_view key : keys)
      if (base::EqualsNoCase(a.key, key)) found = &a.value;
  return found;
}

bool IsTrue(const std::u16string* value, std::initializer_list<std::u16string_view> words) {
  if (!value) return false;
  for (std::u16string_view w : words)
    if (base::EqualsNoCase(*value, w)) return true;
  return false;
}

// FreeTDS reads a braced value up to the first "};" (or a '}' ending the string) and does not
// undo doubled braces: a value that needs quoting goes in braces as it stands, and one that
// holds "};" cannot be written at all (false), since it would end the value early and let the
// rest add attributes.
bool AppendForFreeTds(std::u16string& out, std::u16string_view key, std::u16string_view value) {
  if (value.find(u"};") != std::u16string_view::npos) return false;
  if (!out.empty()) out += u';';
  out += key;
  out += u'=';
  if (!base::ConnectionValueNeedsBraces(value)) {
    out += value;
  } else {
    out += u'{';
    out += value;
    out += u'}';
  }
  return true;
}

}  // namespace

std::u16string TranslateConnectionString(const std::u16string& connection_string) {
  const std::vector<base::ConnectionAttribute> attributes = base::ParseConnectionString(connection_string);
  const std::u16string* provider = Find(attributes, {u"Provider"});
  if (!provider || !base::IsSqlServerProvider(*provider)) return connection_string;

  // "[tcp:]host[\instance][,port]"; no server is the local default instance.
  std::u16string host, instance, port;
  if (const std::u16string* server =
          Find(attributes, {u"Server", u"Data Source", u"Address", u"Addr", u"Network Address"})) {
    std::u16string_view rest = *server;
    if (StartsWithNoCase(rest, u"tcp:")) rest.remove_prefix(4);
    if (size_t comma = rest.rfind(u','); comma != std::u16string_view::npos) {
      port = base::TrimConnectionBlanks(rest.substr(comma + 1));
      rest = rest.substr(0, comma);
    }
    if (size_t slash = rest.find(u'\\'); slash != std::u16string_view::npos) {
      instance = base::TrimConnectionBlanks(rest.substr(slash + 1));
      rest = rest.substr(0, slash);
    }
    host = base::TrimConnectionBlanks(rest);
  }
  if (host.empty() || host == u"." || base::EqualsNoCase(host, u"(local)")) host = u"127.0.0.1";
  if (!IsAllDigits(port)) port.clear();
  // A port names the listener directly; the instance is then not looked up.
  if (!instance.empty() && port.empty()) host += u"\\" + instance;

  const bool integrated =
      IsTrue(Find(attributes, {u"Integrated Security"}), {u"SSPI", u"true", u"yes"}) ||
      IsTrue(Find(attributes, {u"Trusted_Connection"}), {u"yes", u"true"});

  std::u16string out = u"Driver={FreeTDS}";
  bool ok = AppendForFreeTds(out, u"Server", host);
  if (!port.empty()) ok = AppendForFreeTds(out, u"Port", port) && ok;
  if (const std::u16string* db = Find(attributes, {u"Database", u"Initial Catalog"});
      db && !db->empty())
    ok = AppendForFreeTds(out, u"Database", *db) && ok;
  if (integrated) {
    ok = AppendForFreeTds(out, u"Trusted_Connection", u"Yes") && ok;
  } else {
    if (const std::u16string* uid = Find(attributes, {u"UID", u"User ID", u"User"}))
      ok = AppendForFreeTds(out, u"UID", *uid) && ok;
    if (const std::u16string* pwd = Find(attributes, {u"PWD", u"Password"}))
      ok = AppendForFreeTds(out, u"PWD", *pwd) && ok;
  }
  ok = AppendForFreeTds(out, u"TDS_Version", u"7.4") && ok;
  return ok ? out : std::u16string();
}

// ---------------------------------------------------------------------------------------------
// The driver manager

namespace {

struct DriverManager {
  SQLRETURN (*AllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*) = nullptr;
  SQLRETURN (*FreeHandle)(SQLSMALLINT, SQLHANDLE) = nullptr;
  SQLRETURN (*SetEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
  SQLRETURN (*SetConnectAttr)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
  SQLRETURN (*SetStmtAttr)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
  SQLRETURN (*DriverConnectW)(SQLHDBC, SQLHWND, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                              SQLSMALLINT*, SQLUSMALLINT) = nullptr;
  SQLRETURN (*Disconnect)(SQLHDBC) = nullptr;
  SQLRETURN (*ExecDirectW)(SQLHSTMT, SQLWCHAR*, SQLINTEGER) = nullptr;
  SQLRETURN (*NumResultCols)(SQLHSTMT, SQLSMALLINT*) = nullptr;
  SQLRETURN (*DescribeColW)(SQLHSTMT, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*,
                            SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*) = nullptr;
  SQLRETURN (*Fetch)(SQLHSTMT) = nullptr;
  SQLRETURN (*GetData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
  SQLRETURN (*CloseCursor)(SQLHSTMT) = nullptr;
};

template <typename F>
bool Resolve(void* library, const char* name, F& target) {
  target = reinterpret_cast<F>(LibrarySymbol(library, name));
  return target != nullptr;
}

// The driver manager, loaded at the first connection and kept for the process; null while it
// cannot be loaded (every later connection tries again, so installing it needs no restart).
const DriverManager* LoadDriverManager() {
  static std::mutex mutex;
  static DriverManager dm;
  static bool loaded = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (loaded) return &dm;
  void* library = LoadLibrary(kDriverManagerName);
  if (!library) return nullptr;
  DriverManager d;
  bool ok = Resolve(library, "SQLAllocHandle", d.AllocHandle) &&
            Resolve(library, "SQLFreeHandle", d.FreeHandle) &&
            Resolve(library, "SQLSetEnvAttr", d.SetEnvAttr) &&
            Resolve(library, "SQLSetConnectAttr", d.SetConnectAttr) &&
            Resolve(library, "SQLSetStmtAttr", d.SetStmtAttr) &&
            Resolve(library, "SQLDriverConnectW", d.DriverConnectW) &&
            Resolve(library, "SQLDisconnect", d.Disconnect) &&
            Resolve(library, "SQLExecDirectW", d.ExecDirectW) &&
            Resolve(library, "SQLNumResultCols", d.NumResultCols) &&
            Resolve(library, "SQLDescribeColW", d.DescribeColW) &&
            Resolve(library, "SQLFetch", d.Fetch) &&
            Resolve(library, "SQLGetData", d.GetData) &&
            Resolve(library, "SQLCloseCursor", d.CloseCursor);
  if (!ok) {
    FreeLibrary(library);
    return nullptr;
  }
  dm = d;
  loaded = true;
  return &dm;
}

bool Succeeded(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// Copies a text into the driver's unit type (the same 16-bit units, but another C++ type).
std::vector<SQLWCHAR> ToSqlW(std::u16string_view text) {
  text = base::CutAtNul(text);
  std::vector<SQLWCHAR> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// Login time-out, as ADO's default ConnectionTimeout.
constexpr SQLULEN kLoginTimeoutSeconds = 15;
// Statement time-out, as ADO's default CommandTimeout: a server that never answers does not
// hold the player for ever.
constexpr SQLULEN kQueryTimeoutSeconds = 30;
// Units read per SQLGetData call; longer values arrive in several parts.
constexpr size_t kChunkUnits = 4096;

class OdbcRecordset;

// The environment and connection handles; shared by the connection and its recordsets, so that
// the handles outlive every statement made on them whichever object is released first.
class Session {
 public:
  Session(const DriverManager& dm, SQLHENV env) : dm_(dm), env_(env) {}
  ~Session() {
    if (connected_) dm_.Disconnect(dbc_);
    if (dbc_) dm_.FreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_) dm_.FreeHandle(SQL_HANDLE_ENV, env_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const DriverManager& dm() const { return dm_; }
  SQLHDBC dbc() const { return dbc_; }
  void set_dbc(SQLHDBC dbc) { dbc_ = dbc; }
  void set_connected() { connected_ = true; }

  // Recordsets whose statements still hold results on the connection.
  void Opened(OdbcRecordset* r) { open_.push_back(r); }
  void Closed(OdbcRecordset* r) { open_.erase(std::remove(open_.begin(), open_.end(), r), open_.end()); }
  // Reads the rest of every open result into memory and frees its statement. Some drivers
  // (FreeTDS) serve one active statement per connection, where ADO would open a hidden second
  // connection: a script that runs SQL while it walks the rows of an earlier query still works.
  void DrainOpenRecordsets();

 private:
  std::vector<OdbcRecordset*> open_;
  const DriverManager& dm_;
  SQLHENV env_;
  SQLHDBC dbc_ = nullptr;
  bool connected_ = false;
};

class OdbcRecordset : public platform::Recordset {
 public:
  // A closed recordset: a statement that gave no result set.
  OdbcRecordset() = default;

  OdbcRecordset(std::shared_ptr<Session> session, SQLHSTMT stmt, std::vector<std::u16string> names)
      : session_(std::move(session)), stmt_(stmt), names_(std::move(names)) {
    session_->Opened(this);
    FetchRow();
  }

  // Reads every row after the current one into memory and frees the statement.
  void Drain() {
    if (!stmt_) return;
    Row current = std::move(row_);
    const bool eof = eof_;
    while (FetchFromDriver()) buffered_.push_back(std::move(row_));
    Release();
    row_ = std::move(current);
    eof_ = eof;
  }
  ~OdbcRecordset() override { Release(); }

  bool Eof() override { return eof_; }
  int FieldCount() override { return eof_ ? 0 : static_cast<int>(names_.size()); }
  void MoveNext() override {
    if (!eof_) FetchRow();
  }
  std::optional<std::u16string> FieldByIndex(int index) override {
    if (eof_ || index < 0 || static_cast<size_t>(index) >= row_.size()) return std::nullopt;
    return row_[index];
  }
  std::optional<std::u16string> FieldByName(const std::u16string& name) override {
    // Field names are looked up without regard to case, the first of equal names winning.
    for (size_t i = 0; i < names_.size(); ++i)
      if (base::EqualsNoCase(names_[i], name)) return FieldByIndex(static_cast<int>(i));
    return std::nullopt;
  }

 private:
  // Moves to the next row and reads all its columns now, in column order, so that fields can be
  // read in any order and any number of times.
  void FetchRow() {
    if (!buffered_.empty()) {
      row_ = std::move(buffered_.front());
      buffered_.pop_front();
      eof_ = false;
      return;
    }
    if (!stmt_ || !FetchFromDriver()) {
      // The end of the rows or an error: either way there are no more.
      Release();
      return;
    }
    eof_ = false;
  }

  // The driver's next row into row_; false at the end or on an error.
  bool FetchFromDriver() {
    row_.clear();
    if (!Succeeded(session_->dm().Fetch(stmt_))) return false;
    row_.reserve(names_.size());
    for (size_t i = 0; i < names_.size(); ++i) row_.push_back(ReadColumn(static_cast<SQLUSMALLINT>(i + 1)));
    return true;
  }

  std::optional<std::u16string> ReadColumn(SQLUSMALLINT column) {
    const DriverManager& dm = session_->dm();
    std::u16string value;
    SQLWCHAR buffer[kChunkUnits + 1];
    constexpr SQLLEN kBufferBytes = sizeof(buffer);
    constexpr SQLLEN kUnitBytes = sizeof(SQLWCHAR);
    for (;;) {
      SQLLEN indicator = 0;
      SQLRETURN r = dm.GetData(stmt_, column, SQL_C_WCHAR, buffer, kBufferBytes, &indicator);
      if (r == SQL_NO_DATA) break;  // the whole value was read by earlier parts
      if (!Succeeded(r)) return std::nullopt;
      if (indicator == SQL_NULL_DATA) return std::nullopt;
      // A full buffer (its terminator excepted) when more is left; up to the terminator when
      // the driver does not know the total.
      SQLLEN bytes = indicator > kBufferBytes - kUnitBytes ? kBufferBytes - kUnitBytes : indicator;
      if (indicator == SQL_NO_TOTAL) {
        size_t units = 0;
        while (units < kChunkUnits && buffer[units] != 0) ++units;
        bytes = static_cast<SQLLEN>(units) * kUnitBytes;
      }
      if (bytes < 0) bytes = 0;
      value.append(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(bytes / kUnitBytes));
      if (r == SQL_SUCCESS) break;  // the last part
      // SQL_SUCCESS_WITH_INFO: truncated (more to come) or some other notice; a part that
      // carried nothing and is not followed by more must not loop.
      if (bytes == 0) break;
    }
    return value;
  }

  void Release() {
    eof_ = true;
    if (stmt_) {
      const DriverManager& dm = session_->dm();
      dm.CloseCursor(stmt_);
      dm.FreeHandle(SQL_HANDLE_STMT, stmt_);
      stmt_ = nullptr;
      session_->Closed(this);
    }
    row_.clear();
  }

  using Row = std::vector<std::optional<std::u16string>>;
  std::shared_ptr<Session> session_;
  SQLHSTMT stmt_ = nullptr;
  std::vector<std::u16string> names_;
  Row row_;
  std::deque<Row> buffered_;  // rows read ahead when the statement had to give way
  bool eof_ = true;
};

void Session::DrainOpenRecordsets() {
  // Draining frees the statement, which takes the recordset off the list.
  while (!open_.empty()) open_.back()->Drain();
}

class OdbcConnection : public DatabaseConnection {
 public:
  explicit OdbcConnection(std::shared_ptr<Session> session) : session_(std::move(session)) {}

  std::unique_ptr<Recordset> Execute(const std::u16string& sql) override {
    const DriverManager& dm = session_->dm();
    session_->DrainOpenRecordsets();
    SQLHSTMT stmt = nullptr;
    if (!Succeeded(dm.AllocHandle(SQL_HANDLE_STMT, session_->dbc(), &stmt)) || !stmt) return nullptr;
    // Not every driver offers a time-out; one that refuses it runs without.
    dm.SetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(kQueryTimeoutSeconds), 0);
    std::vector<SQLWCHAR> text = ToSqlW(sql);
    SQLRETURN r = dm.ExecDirectW(stmt, text.data(), static_cast<SQLINTEGER>(text.size() - 1));
    SQLSMALLINT columns = 0;
    // SQL_NO_DATA: a searched UPDATE or DELETE that matched no row, which is no error.
    if (r != SQL_NO_DATA && (!Succeeded(r) || !Succeeded(dm.NumResultCols(stmt, &columns)))) {
      dm.FreeHandle(SQL_HANDLE_STMT, stmt);
      return nullptr;
    }
    if (columns <= 0) {
      dm.FreeHandle(SQL_HANDLE_STMT, stmt);
      return std::make_unique<OdbcRecordset>();
    }
    std::vector<std::u16string> names;
    names.reserve(columns);
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) names.push_back(ColumnName(stmt, c));
    return std::make_unique<OdbcRecordset>(session_, stmt, std::move(names));
  }

 private:
  std::u16string ColumnName(SQLHSTMT stmt, SQLUSMALLINT column) {
    const DriverManager& dm = session_->dm();
    std::vector<SQLWCHAR> name(256);
    for (int attempt = 0; attempt < 2; ++attempt) {
      SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      SQLRETURN r = dm.DescribeColW(stmt, column, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                    &length, &type, &size, &digits, &nullable);
      if (!Succeeded(r) || length < 0) return {};
      if (static_cast<size_t>(length) < name.size()) return std::u16string(name.begin(), name.begin() + length);
      name.resize(static_cast<size_t>(length) + 1);  // truncated: once more with room for it
    }
    return {};
  }

  std::shared_ptr<Session> session_;
};

}  // namespace

std::unique_ptr<DatabaseConnection> Connect(const std::u16string& connection_string) {
  const DriverManager* dm = LoadDriverManager();
  if (!dm) return nullptr;
  SQLHENV env = nullptr;
  if (!Succeeded(dm->AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) || !env) return nullptr;
  auto session = std::make_shared<Session>(*dm, env);
  if (!Succeeded(dm->SetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
    return nullptr;
  SQLHDBC dbc = nullptr;
  if (!Succeeded(dm->AllocHandle(SQL_HANDLE_DBC, env, &dbc)) || !dbc) return nullptr;
  session->set_dbc(dbc);
  dm->SetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
  const std::u16string translated = TranslateConnectionString(connection_string);
  if (translated.empty()) return nullptr;
  std::vector<SQLWCHAR> text = ToSqlW(translated);
  // SQLSMALLINT limits the string's length; a longer one is no connection.
  if (text.size() - 1 > 32767) return nullptr;
  SQLSMALLINT out_length = 0;
  SQLRETURN r = dm->DriverConnectW(dbc, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size() - 1),
                                   nullptr, 0, &out_length, SQL_DRIVER_NOPROMPT);
  if (!Succeeded(r)) return nullptr;
  session->set_connected();
  return std::make_unique<OdbcConnection>(std::move(session));
}

}  // namespace runvex::platform::posix::odbc
