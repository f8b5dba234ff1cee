// The connection-string syntax: the attribute parser and value quoting.
#include "base/connection_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"

namespace runvex::base {
namespace {

// Renders the pairs as [key|value] text, so that one comparison covers their number, order and
// content.
std::string Pairs(const std::vector<ConnectionAttribute>& attributes) {
  std::string out;
  for (const ConnectionAttribute& a : attributes) out += "[" + Utf16ToUtf8(a.key) + "|" + Utf16ToUtf8(a.value) + "]";
  return out;
}

TEST(ConnectionString, ParsesAttributes) {
  // In the row with "{Evil}}}" the first two closing braces stand for one '}' of the value and the
  // third ends it, so the Driver text stays inside PWD.
  struct Case {
    const char* text;
    const char* pairs;
  } cases[] = {
      {"", ""},
      {"a=1;b=2", "[a|1][b|2]"},
      {"  Key One = spaced value  ;;; b=2;", "[Key One|spaced value][b|2]"},
      {"PWD={a;b}}c};UID=u", "[PWD|a;b}c][UID|u]"},
      {"PWD={x;Driver={Evil}}};UID=u", "[PWD|x;Driver={Evil}][UID|u]"},
      {"PWD={ kept } junk;UID=u", "[PWD| kept ][UID|u]"},
      {"PWD={unclosed;UID=u", "[PWD|unclosed;UID=u]"},
      {"PWD='p;w';UID=u", "[PWD|p;w][UID|u]"},
      {"PWD=\"it\"\"s;x\";UID=u", "[PWD|it\"s;x][UID|u]"},
      {"lonely;a=1;=nokey;b=", "[a|1][b|]"},
      {"a=x=y", "[a|x=y]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Pairs(ParseConnectionString(Utf8ToUtf16(c.text))), c.pairs) << c.text;
}

TEST(ConnectionString, QuotedValuesReadBackAsOneValue) {
  // The values include text the parser would otherwise cut, trim or take for a quote, besides
  // plain ones that go through unbraced.
  const char* values[] = {"plain", "", "a;b", "{x}", "}", "}}", "x;Driver={Evil};", " lead", "trail ",
                          "'q", "\"q", "p=w", "é€例😀"};
  for (const char* v : values) {
    std::u16string value = Utf8ToUtf16(v);
    // The UID pair behind the value is the probe: a value that ended early or ran on would change
    // the number of pairs or the second key.
    std::vector<ConnectionAttribute> parsed = ParseConnectionString(u"PWD=" + QuoteConnectionValue(value) + u";UID=u");
    // A wrong count stops the test here, before parsed[1] is read.
    ASSERT_EQ(parsed.size(), 2u) << v;
    EXPECT_EQ(parsed[0].value, value) << v;
    EXPECT_EQ(parsed[1].key, u"UID") << v;
  }
  EXPECT_EQ(QuoteConnectionValue(u"plain"), u"plain");
  // The value's own '}' is doubled and one more closes the quoting, which makes three.
  EXPECT_EQ(QuoteConnectionValue(u"a;b}"), u"{a;b}}}");
}

// ADO hands SQL Server strings to OLE DB, which reads quotes but not braces: the builder's braced
// values must reach it as one value each, and every other string as it stands.
TEST(ConnectionString, AdoFormQuotesSqlServerValuesForOleDb) {
  struct Case {
    const char16_t* text;
    const char16_t* ado;
  } cases[] = {
      {u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD=secret",
       u"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD=secret"},
      {u"Provider=SQLOLEDB;Integrated Security=SSPI;Persist Security Info=False;Database=db",
       u"Provider=SQLOLEDB;Integrated Security=SSPI;Persist Security Info=False;Database=db"},
      {u"Provider=SQLOLEDB;Server=srv;UID=sa;PWD={x;Integrated Security=SSPI}",
       u"Provider=SQLOLEDB;Server=srv;UID=sa;PWD=\"x;Integrated Security=SSPI\""},
      {u"provider=sqlncli11;UID={ it's };PWD={say \"hi\"}", u"provider=sqlncli11;UID=\" it's \";PWD=\"say \"\"hi\"\"\""},
      {u"Provider=MSOLEDBSQL.1;PWD={}}{}", u"Provider=MSOLEDBSQL.1;PWD=\"}{\""},
      // Not SQL Server: as written, braces and all (MSDASQL gives them to the ODBC driver).
      {u"Driver={SQLite3 ODBC Driver};Database=C:\\data\\people.db",
       u"Driver={SQLite3 ODBC Driver};Database=C:\\data\\people.db"},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;;", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;;"},
      {u"Provider=SQLOLEDB;Provider=Other;PWD={a;b}", u"Provider=SQLOLEDB;Provider=Other;PWD={a;b}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(AdoConnectionString(c.text)), Utf16ToUtf8(c.ado)) << Utf16ToUtf8(c.text);

  // Whatever a value holds, OLE DB's reading (the parser's quotes) gives it back whole.
  const char* values[] = {"plain", "a;b", "\"q\"", "it's", " lead", "{x}", "x;Driver={Evil};"};
  for (const char* v : values) {
    const std::u16string value = Utf8ToUtf16(v);
    std::vector<ConnectionAttribute> parsed = ParseConnectionString(u"PWD=" + QuoteOleDbValue(value) + u";UID=u");
    ASSERT_EQ(parsed.size(), 2u) << v;
    EXPECT_EQ(parsed[0].value, value) << v;
  }
}

}  // namespace
}  // namespace runvex::base
