// The database functions' objects and the parts of them that tests reach directly: the
// connection and recordset objects held by handle values, the SQL Server connection string and
// the SQLite library loader. ADO connections and the SQLite library's name come from the
// platform's databases (platform/desktop.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services.h"
#include "runvex/plugin.h"

namespace runvex::functions::database {

/// Back-end kinds of connections and recordsets.
enum Kind : int32_t { kAdo = 0, kSqlite = 1 };

/// The entry points of the SQLite library, typed as the library declares them (the library's own header is not
/// needed: everything is looked up by name).
struct SqliteApi {
  using RowCallback = int (*)(void* data, int n, char** values, char** names);
  int (*open)(const char* file_name, void** db) = nullptr;
  int (*exec)(void* db, const char* sql, RowCallback callback, void* data, char** error) = nullptr;
  int (*close)(void* db) = nullptr;
};

/// A database connection held by a handle value.
class DBConn : public CustomObject {
 public:
  explicit DBConn(int32_t kind) : kind_(kind) {}
  /// Releases the driver connection; closes the SQLite database when the close entry point is
  /// known.
  ~DBConn() override;
  DBConn(const DBConn&) = delete;
  DBConn& operator=(const DBConn&) = delete;

  int32_t kind_;
  /// Kind 0. Shared with the recordsets it executes: a driver statement needs its connection,
  /// as an ADO Recordset keeps its own.
  std::shared_ptr<platform::DatabaseConnection> ado_;
  /// Kind 1: the SQLite handle (kept even when opening failed, so that it is closed), and the
  /// entry points of the library it was opened with.
  void* sqlite_ = nullptr;
  SqliteApi sqlite_api_;
};

/// The rows of one executed statement, held by a handle value.
class DBRecordset : public CustomObject {
 public:
  explicit DBRecordset(int32_t kind) : kind_(kind) {}
  DBRecordset(const DBRecordset&) = delete;
  DBRecordset& operator=(const DBRecordset&) = delete;

  /// Past the last row.
  bool Eof();
  int32_t FieldCount();
  void MoveNext();
  /// The field of the current row; the empty text when it cannot be had.
  std::u16string FieldAt(int32_t index);
  std::u16string FieldNamed(const std::u16string& name);

  /// The row collector given to sqlite3_exec, with the recordset as its data.
  static int CollectRow(void* data, int n, char** values, char** names);

  int32_t kind_;
  // Kind 0: the driver's rows and the connection they come from.
  std::unique_ptr<platform::Recordset> ado_;
  std::shared_ptr<platform::DatabaseConnection> ado_connection_;
  // Kind 1: the whole result in memory, one list of values per column.
  int32_t row_ = 0;
  std::vector<std::vector<std::u16string>> columns_;
  std::map<std::u16string, int32_t> names_;
};

/// The connection string of Database_ConnectSQL. Values are quoted by base::QuoteConnectionValue, so that
/// none can add or change attributes of the connection or lose its blanks.
std::u16string BuildSqlServerConnectionString(const std::u16string& server, const std::u16string& database,
                                              const std::u16string& username, const std::u16string& password);

/// The SQLite library of one session (library.h): once the open entry point is known, the
/// library stays loaded for the session.
struct SqliteLibrary {
  void* library = nullptr;
  SqliteApi api;
};

/// The entry points of the current library's SQLite library, loading it (by the name the
/// platform's databases give) through the current desktop when they are not known yet; a
/// library that cannot be loaded is announced with an application message box, on every
/// attempt. Null until the open entry point is known.
const SqliteApi* LoadSqlite();

}  // namespace runvex::functions::database
