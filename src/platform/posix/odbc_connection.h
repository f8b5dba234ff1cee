// ADO-style database connections on Linux: unixODBC (loaded by name at the first connection),
// with the rows of a result read as ADO's Recordset gives them. Texts cross the driver as UTF-16.
#pragma once

#include <memory>
#include <string>

#include "platform/services.h"

namespace runvex::platform::posix::odbc {

/// The driver manager's library, loaded at the first connection.
inline constexpr char16_t kDriverManagerName[] = u"libodbc.so.2";

/// The ODBC form of a connection string: the SQL Server provider forms ("Provider=SQLOLEDB;..."
/// with a user and password, or with integrated security; also its successors SQLNCLI* and
/// MSOLEDBSQL*) become strings for the FreeTDS ODBC driver, a value that needs quoting in braces
/// as FreeTDS reads them (no doubling); a value FreeTDS cannot carry (one holding "};") gives
/// the empty string, and so no connection. Every other string is handed to the driver manager
/// as it stands.
std::u16string TranslateConnectionString(const std::u16string& connection_string);

/// Connects with SQLDriverConnect (no prompt, a 15 s login time-out) after
/// TranslateConnectionString; null when the driver manager cannot be loaded or the connection
/// fails. Statements run with a 30 s time-out where the driver offers one. Nothing is reported:
/// the string may hold a password.
std::unique_ptr<DatabaseConnection> Connect(const std::u16string& connection_string);

}  // namespace runvex::platform::posix::odbc
