/*
 * Builds script files and player packages in memory, describes them, and compares the text that
 * comes back with expected tab-separated lines. Describe passes an image to DescribeImage and
 * keeps its status, output and error together; Lines then cuts the output into lines, so that
 * tests can compare it as a list or by index. Player puts a short stub before a built package, so
 * the package has to be found inside a larger file. No test shares state with another, since each
 * description runs in a session of its own.
 */
#include "tools/describe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/package.h"
#include "format/script_bytes.h"

namespace runvex::tools {
namespace {

namespace sb = format::script_bytes;
using format::Tag;

struct Described {
  // Has no initial value, so it must be assigned before it is read, as Describe and the
  // missing-file test do.
  int status;
  std::string out;
  std::string error;
};

// The default path matters little to most tests: DescribeImage uses it in messages about a bare
// script that cannot be read, not to open anything.
Described Describe(const std::string& file, std::u16string_view path = u"file.rvs") {
  Described d;
  d.status = DescribeImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), path, d.out, d.error);
  return d;
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The break itself is dropped. For "a\nb\n" start moves 0, 2, 4 and the result is "a", "b"; two
  // breaks in a row give an empty line.
  for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(out.substr(start, nl - start));
  // Text after the last break would not reach the result, so it is reported here instead of being
  // lost. Empty output passes with no lines, as 0 equals 0.
  EXPECT_EQ(start, out.size()) << "output ends without a line break";
  return lines;
}

// The literal is split because E is a hex digit and would otherwise be read as part of \x7F. The
// length 17 counts that byte and the 16 characters after it, leaving out the terminating NUL.
std::string Player(const format::PackageWriter& w) { return std::string("\x7F" "ELF stub program", 17) + w.Build(); }

// Doubling the backslash keeps the output unambiguous: a backslash followed by n becomes two
// backslashes and n, while a real line feed becomes one backslash and n.
TEST(EscapeField, LineBreaksTabsAndBackslashes) {
  struct Case {
    std::u16string text;
    std::string escaped;
  } cases[] = {
      {u"", ""},
      {u"plain", "plain"},
      {u"a\tb", "a\\tb"},
      {u"l1\r\nl2", "l1\\r\\nl2"},
      {u"C:\\dir\\f.rvs", "C:\\\\dir\\\\f.rvs"},
      {u"\\n", "\\\\n"},
      {u"\u00e9\u4e2d", "\xC3\xA9\xE4\xB8\xAD"},  // UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeField(c.text), c.escaped);
}

// Codes below U+0100 take two hex digits and the direction controls four. The NUL case is built
// from a count, because a literal starting with NUL would convert to an empty string.
TEST(EscapeField, ControlCodesAndDirectionControlsAreWrittenAsEscapes) {
  struct Case {
    std::u16string text;
    std::string escaped;
  } cases[] = {
      // A colour sequence and a bell: the terminal sees only printable characters.
      {u"\x1B[2KMsgBox \"Hello\"\a", "\\x1B[2KMsgBox \"Hello\"\\x07"},
      {std::u16string(1, u'\0'), "\\x00"},
      {u"\x01\x08\x0B\x0C\x1F", "\\x01\\x08\\x0B\\x0C\\x1F"},
      // The edges of the ranges: the first printable codes stay, DEL and C1 are escaped.
      {u" ~\x7F\x80\x9B\x9F\xA0\xFF", " ~\\x7F\\x80\\x9B\\x9F\xC2\xA0\xC3\xBF"},
      // Direction overrides and isolates, and their neighbours that are left alone.
      {u"a\u202Eexe.txt", "a\\u202Eexe.txt"},
      {u"\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069",
       "\\u061C\\u200E\\u200F\\u202A\\u202B\\u202C\\u202D\\u2066\\u2067\\u2068\\u2069"},
      {u"\u061B\u200D\u2029\u202F\u2065\u206A", "\xD8\x9B\xE2\x80\x8D\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
      // The older escapes keep their short forms; a backslash before an escape stays doubled.
      {u"\\x1B\r\n\t", "\\\\x1B\\r\\n\\t"},
      {u"\r\x1B\n", "\\r\\x1B\\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeField(c.text), c.escaped) << c.escaped;
}

// Root steps come before any script line, because sub-scripts are resolved only after the root is
// described. Settings that are not set here, such as HKSM and HKPK, appear with the values the
// package reader supplies.
TEST(Describe, PlayerSettingsRootAndSubScriptsInLoadOrder) {
  format::PackageWriter w;
  w.SetRootName(u"main\\root.rvs");
  w.SetInt(Tag("HKSK"), 120);
  w.SetInt(Tag("RTM"), 90000);  // four bytes, zero-extended
  w.SetInt(Tag("REP"), -1);
  w.SetRootScript(sb::Script({
      sb::Comment(u"tab\there", u"first\nstep"),
      sb::ForLoop(2, {sb::PlayScript(u"Sub\\One.rvs"), sb::Wait(250, u"", 1)}),
      sb::PlayRandom({{u"sub\\one.rvs", 1}, {u"two.rvs", 3}}),
      sb::PlayScript(u"missing.rvs"),
      sb::PlayScript(u"never.rvs"),
  }));
  // Plays itself under another casing. The expected output has a single script line for it,
  // although the root also names it twice, so names match without regard to case and the recursion
  // ends.
  w.AddScript(u"Sub\\One.rvs", sb::Script({sb::Wait(100), sb::PlayScript(u"SUB\\ONE.RVS")}));
  // Version 52 is refused with a message, and resolving stops there: neither missing.rvs nor
  // never.rvs gets a script line.
  w.AddScript(u"two.rvs", sb::Script({sb::Comment(u"two")}, 52));
  w.AddScript(u"never.rvs", sb::Script({sb::Comment(u"never")}));
  Described d = Describe(Player(w));
  EXPECT_EQ(d.status, kDescribed);
  EXPECT_EQ(d.error, "");
  const std::vector<std::string> expected = {
      "setting\tROOT\tmain\\\\root.rvs",
      "setting\tNOSK\t0",
      "setting\tNOPK\t0",
      "setting\tHKSK\t120",
      "setting\tHKSM\t1",
      "setting\tHKPK\t80",
      "setting\tHKPM\t2",
      "setting\tNSTS\t0",
      "setting\tSHWP\t1",
      "setting\tRTM\t90000",
      "setting\tREP\t-1",
      "1\t43\t/* tab\\there */\tfirst\\nstep\t0",
      "2\t8\tFor 1 to 2\t\t0",
      "2.1\t23\tPlay \"Sub\\\\One.rvs\"\t\t0",
      "2.2\t24\tDelay 250 ms\t\t1",
      "3\t31\tRandom Play 2 Scripts\t\t0",
      "4\t23\tPlay \"missing.rvs\"\t\t0",
      "5\t23\tPlay \"never.rvs\"\t\t0",
      "script\tSub\\\\One.rvs",
      "1\t24\tDelay 100 ms\t\t0",
      "2\t23\tPlay \"SUB\\\\ONE.RVS\"\t\t0",
      "script\ttwo.rvs",
      "message\tCan not load this version of Script File.\\r\\nYou may need to update Korvane to the latest version.",
  };
  EXPECT_EQ(Lines(d.out), expected);
}

TEST(Describe, PlayerWithMissingSubScriptAndDefaults) {
  format::PackageWriter w;
  w.SetRootScript(sb::Script({sb::PlayScript(u"gone.rvs")}));
  Described d = Describe(Player(w));
  EXPECT_EQ(d.status, kDescribed);
  auto lines = Lines(d.out);
  // Eleven settings, one step, one script line and one message. The assertion stops the test
  // before a shorter result is indexed out of range.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "setting\tROOT\t");
  EXPECT_EQ(lines[9], "setting\tRTM\t0");
  EXPECT_EQ(lines[10], "setting\tREP\t1");
  EXPECT_EQ(lines[11], "1\t23\tPlay \"gone.rvs\"\t\t0");
  // The script line precedes the message because the loader announces a sub-script before it tries
  // to open it.
  EXPECT_EQ(lines[12], "script\tgone.rvs");
  EXPECT_EQ(lines[13], "message\tCan not open file: 'gone.rvs'");
}

TEST(Describe, PlayerRootScriptOfNewerVersionIsEmpty) {
  format::PackageWriter w;
  w.SetRootScript(sb::Script({sb::Comment(u"x")}, 60));
  auto lines = Lines(Describe(Player(w)).out);
  // Eleven settings and the message: the root list stays empty, so no step follows, and the
  // unreadable root does not change the status.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[11].rfind("message\tCan not load this version", 0), 0u) << lines[11];
}

// A bare script lists its play steps without following them, so other.rvs gets no script line.
// Damaged files still count as described; the message is their output.
TEST(Describe, BareScripts) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;
  } cases[] = {
      {"events",
       sb::Script({sb::Wait(5), sb::ForLoop(3, {sb::Comment(u"in")}), sb::PlayScript(u"other.rvs")}),
       {"1\t24\tDelay 5 ms\t\t0", "2\t8\tFor 1 to 3\t\t0", "2.1\t43\t/* in */\t\t0", "3\t23\tPlay \"other.rvs\"\t\t0"}},
      {"newer version",
       sb::Script({sb::Wait(5)}, 52),
       {"message\tCan not load this version of Script File.\\r\\nYou may need to update Korvane to the latest "
        "version."}},
      {"magic without a version",
       sb::RawField(Tag("VKR"), "x") + sb::EventChunks({sb::Wait(5)}),
       {"message\tInvalid Action Script File Format: 'C:\\\\scripts\\\\file.rvs'"}},
      {"nothing but the magic",
       std::string("RKV\0", 4),
       {"message\tInvalid Action Script File Format: 'C:\\\\scripts\\\\file.rvs'"}},
  };
  for (const Case& c : cases) {
    Described d = Describe(c.file, u"C:\\scripts\\file.rvs");
    EXPECT_EQ(d.status, kDescribed) << c.what;
    EXPECT_EQ(Lines(d.out), c.lines) << c.what;
  }
}

// Two calls of one missing function give one message, so three steps make four lines. The call
// steps are checked by number and type id only.
TEST(Describe, MissingFunctionReportedWhereTheScriptIsRead) {
  Described d = Describe(sb::Script({sb::Comment(u"a"), sb::CallFunction(u"NoSuch.Thing"), sb::CallFunction(u"NoSuch.Thing")}));
  auto lines = Lines(d.out);
  ASSERT_EQ(lines.size(), 4u);
  // Once per name, shown while reading, so before any step line of the script.
  EXPECT_EQ(lines[0],
            "message\tThe plug-in function \"NoSuch.Thing\" does not exist!\\nPlease make sure you have installed the "
            "plug-in.");
  EXPECT_EQ(lines[1], "1\t43\t/* a */\t\t0");
  EXPECT_EQ(lines[2].rfind("2\t34\t", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("3\t34\t", 0), 0u) << lines[3];
  // A second file is described on its own: the message comes again.
  EXPECT_EQ(Lines(Describe(sb::Script({sb::CallFunction(u"NoSuch.Thing")})).out).size(), 2u);
}

// The byte strings with embedded NULs carry explicit lengths, since they would otherwise end at
// the first NUL. Refused input must leave the output empty and give a one-line error.
TEST(Describe, NotDescribable) {
  format::PackageWriter settings_only;
  settings_only.SetInt(Tag("REP"), 2);
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"junk", "just some text, not a script"},
      {"ELF program", std::string("\x7F" "ELF\2\1\1\0\0\0", 10)},
      {"magic one byte short", std::string("RKV", 3)},
  };
  for (const Case& c : cases) {
    Described d = Describe(c.file);
    EXPECT_EQ(d.status, kNotDescribable) << c.what;
    EXPECT_EQ(d.out, "") << c.what;
    EXPECT_NE(d.error, "") << c.what;
    EXPECT_EQ(d.error.find('\n'), std::string::npos) << c.what;
  }
  // A package without a root script is still a package: its settings are shown, no step.
  Described settings = Describe(Player(settings_only));
  EXPECT_EQ(settings.status, kDescribed);
  auto lines = Lines(settings.out);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines.back(), "setting\tREP\t2");

  Described missing;
  missing.status = DescribeFile("/nonexistent/runvex/player", missing.out, missing.error);
  EXPECT_EQ(missing.status, kNotDescribable);
  EXPECT_EQ(missing.error, "cannot open the file");
}

TEST(Describe, HostileNestingAndLengths) {
  // A million nested loops: reading stops at the body bound, and describing stays quick.
  std::string deep = sb::Script({}) + sb::NestedLoops(1000000, sb::Comment(u"bottom"));
  Described d = Describe(deep);
  EXPECT_EQ(d.status, kDescribed);
  auto lines = Lines(d.out);
  ASSERT_GT(lines.size(), 1u);
  // The bound is far below the million loops written, which shows that reading stopped early; the
  // exact depth is left open.
  EXPECT_LT(lines.size(), 5000u);
  EXPECT_EQ(lines[0], "1\t8\tFor 1 to 3\t\t0");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("bottom") != std::string::npos; }), 0);

  // The same inside a package, as a sub-script.
  format::PackageWriter w;
  w.SetRootScript(sb::Script({sb::PlayScript(u"deep")}));
  w.AddScript(u"deep", deep);
  Described p = Describe(Player(w));
  EXPECT_EQ(p.status, kDescribed);
  EXPECT_NE(p.out.find("script\tdeep\n1\t8\tFor 1 to 3\t\t0\n1.1\t8\t"), std::string::npos);

  // Chunk lengths past the end and negative ones end the walk; what was read stays.
  std::string cut = sb::Script({sb::Comment(u"kept")});
  // The four bytes at offset 4 of a chunk hold its length. They are overwritten with a value far
  // past the end, then with 0xFFFFFFF0, which is -16 as a signed 32-bit number.
  std::string past = sb::RawField(format::kEventTagBase + 1, sb::Comment(u"lost"));
  format::WriteU32(reinterpret_cast<uint8_t*>(past.data()) + 4, 0x7FFFFFF0u);
  std::string negative = past;
  format::WriteU32(reinterpret_cast<uint8_t*>(negative.data()) + 4, 0xFFFFFFF0u);
  for (const std::string& tail : {past, negative}) {
    // The chunk after the broken one is well formed, so its absence from the output shows that the
    // walk ended and did not skip ahead.
    Described t = Describe(cut + tail + sb::RawField(format::kEventTagBase + 2, sb::Comment(u"after")));
    EXPECT_EQ(t.status, kDescribed);
    EXPECT_EQ(Lines(t.out), std::vector<std::string>{"1\t43\t/* kept */\t\t0"});
  }
}

}  // namespace
}  // namespace runvex::tools
