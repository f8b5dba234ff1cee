// ADO-style database connections on Linux: unixODBC (loaded by name at the first connection),
// with the rows of a result read as ADO's Recordset gives them. Texts cross the driver as UTF-16.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace runvex::functions::odbc {

/// The ODBC form of a connection string: the SQL Server provider forms ("Provider=SQLOLEDB;..."
/// with a user and password, or with integrated security) become strings for the FreeTDS ODBC
/// driver; every other string is handed to the driver manager as it stands.
std::u16string TranslateConnectionString(const std::u16string& connection_string);

/// The rows of one executed statement, one row fetched ahead so that EOF is known before the
/// first MoveNext. A statement without a result set gives a closed recordset: EOF at once, no
/// fields.
class Recordset {
 public:
  virtual ~Recordset() = default;
  /// Past the last row (also after a fetch error).
  virtual bool Eof() = 0;
  /// Columns of the result; 0 past the last row.
  virtual int FieldCount() = 0;
  /// Goes to the next row; errors end the rows.
  virtual void MoveNext() = 0;
  /// A field of the current row as text (numbers and dates as the driver's text); nothing for
  /// SQL NULL, a position out of range, an unknown name, or past the last row.
  virtual std::optional<std::u16string> FieldByIndex(int index) = 0;
  virtual std::optional<std::u16string> FieldByName(const std::u16string& name) = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  /// Connects with SQLDriverConnect (no prompt); null when the driver manager cannot be loaded
  /// or the connection fails.
  static std::unique_ptr<Connection> Open(const std::u16string& connection_string);
  /// Runs SQL text unchanged; null on an error. A statement that matches no row is no error.
  virtual std::unique_ptr<Recordset> Execute(const std::u16string& sql) = 0;
};

}  // namespace runvex::functions::odbc
