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

}  // namespace
}  // namespace runvex::base
