// ADO-style database connections on Linux: unixODBC (loaded by name at the first connection),
// with the rows of a result read as ADO's Recordset gives them. Texts cross the driver as UTF-16.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runvex::functions::odbc {

/// One key=value pair of a connection string, quotes removed.
struct Attribute {
  std::u16string key;
  std::u16string value;
};

/// The pairs of a connection string in order: ';' separates them; blanks around keys and plain
/// values are dropped; a value in braces ("{a;b}", "}}" standing for '}') or in the provider
/// strings' quotes ('a;b' or "a;b", a doubled quote standing for one) is one value whatever it
/// holds. Words without '=' are skipped.
std::vector<Attribute> ParseAttributes(std::u16string_view connection_string);

/// A value as it may stand in an ODBC connection string: unchanged when plain, else in braces
/// with '}' doubled, so that no value can end its attribute early or add another.
std::u16string QuoteValue(std::u16string_view value);

/// The ODBC form of a connection string: the SQL Server provider forms ("Provider=SQLOLEDB;..."
/// with a user and password, or with integrated security; also its successors SQLNCLI* and
/// MSOLEDBSQL*) become strings for the FreeTDS ODBC driver, a value that needs quoting in braces
/// as FreeTDS reads them (no doubling); a value FreeTDS cannot carry (one holding "};") gives
/// the empty string, and so no connection. Every other string is handed to the driver manager
/// as it stands.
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
  /// SQL NULL, a position out of range, an unknown name, or past the last row. Names are
  /// compared without regard to case, the first of equal names winning.
  virtual std::optional<std::u16string> FieldByIndex(int index) = 0;
  virtual std::optional<std::u16string> FieldByName(const std::u16string& name) = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  /// Connects with SQLDriverConnect (no prompt, a 15 s login time-out) after
  /// TranslateConnectionString; null when the driver manager ("libodbc.so.2", loaded through
  /// the current desktop) cannot be loaded or the connection fails. Nothing is reported: the
  /// string may hold a password.
  static std::unique_ptr<Connection> Open(const std::u16string& connection_string);
  /// Runs SQL text unchanged (a 30 s statement time-out where the driver offers one); null on
  /// an error. A statement that matches no row is no error. Of several results, the first.
  /// Recordsets may outlive their connection.
  virtual std::unique_ptr<Recordset> Execute(const std::u16string& sql) = 0;
};

}  // namespace runvex::functions::odbc
