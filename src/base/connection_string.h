// The syntax of ADO and ODBC connection strings: key=value pairs separated by ';', values that
// hold the separators in braces or quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runvex::base {

/// One key=value pair of a connection string, quotes removed.
struct ConnectionAttribute {
  std::u16string key;
  std::u16string value;
};

/// The pairs of a connection string in order: ';' separates them; blanks around keys and plain
/// values are dropped; a value in braces ("{a;b}", "}}" standing for '}') or in the provider
/// strings' quotes ('a;b' or "a;b", a doubled quote standing for one) is one value whatever it
/// holds. Words without '=' are skipped.
std::vector<ConnectionAttribute> ParseConnectionString(std::u16string_view connection_string);

/// A value as it may stand in an ODBC connection string: unchanged when plain, else in braces
/// with '}' doubled, so that no value can end its attribute early or add another.
std::u16string QuoteConnectionValue(std::u16string_view value);

/// Whether a parser would cut or trim the value unless braced: ';' ends a value, braces and a
/// leading quote start quoting, blanks at either end are trimmed.
bool ConnectionValueNeedsBraces(std::u16string_view value);

/// A value as OLE DB's connection-string parser reads it: unchanged when plain, else in double
/// quotes with '"' doubled (OLE DB knows no braces; a quote anywhere in a value starts quoting).
std::u16string QuoteOleDbValue(std::u16string_view value);

/// Whether a Provider value names one of SQL Server's OLE DB providers: SQLOLEDB, with or
/// without its version suffix, and its successors SQLNCLI* and MSOLEDBSQL*, which take the same
/// attributes.
bool IsSqlServerProvider(std::u16string_view provider);

/// The connection string ADO is given: one whose (last) Provider is a SQL Server provider is
/// written again attribute by attribute, each value as QuoteOleDbValue gives it, so that a value
/// quoted in braces (as the SQL Server builder quotes) stays one value for OLE DB; every other
/// string is left as it stands (an ODBC driver reached through MSDASQL reads braces itself).
std::u16string AdoConnectionString(std::u16string_view connection_string);

/// The text without the blanks (space, tab, CR, LF) a connection string ignores at either end.
std::u16string TrimConnectionBlanks(std::u16string_view text);

}  // namespace runvex::base
