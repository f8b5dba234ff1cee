// Text files, file operations, the shell, processes, the clipboard and script arguments, called
// through the function map on the sim desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/event.h"
#include "expr/values.h"
#include "functions/functions_test_util.h"
#include "platform/posix/services.h"
#include "platform/sim/sim_desktop.h"
#include "run/run_state.h"

namespace runvex::functions {
namespace {

using namespace testing;

// The ANSI character set follows the user's locale (the Linux system's character set is
// installed below): the cases below are written for UTF-8.
class ScopedUtf8Locale {
 public:
  ScopedUtf8Locale() {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive the change.
    if (const char* old = std::getenv("LC_ALL")) previous_ = old;
    setenv("LC_ALL", "C.UTF-8", 1);
  }
  ~ScopedUtf8Locale() {
    // No saved value means the variable was not set, so it is removed again; setting it to an
    // empty text would be a different state.
    if (previous_) {
      setenv("LC_ALL", previous_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

 private:
  std::optional<std::string> previous_;
};

// Gives each test a simulated desktop and a scratch folder of its own. File contents are checked
// as raw bytes on disk, and shell, process and clipboard calls through the desktop's trace.
class FileFunctionsTest : public testing::LibraryTest {
 protected:
  FileFunctionsTest() {
    // Opening the layer here means the base class finds one in SetUp and does not open its own
    // without a desktop.
    OpenLayer(&desktop_);
    desktop_.KeepTrace(true);
    // The test's name is part of the path, so tests running at the same time do not touch each
    // other's files.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("runvex_files_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what a run that ended early may have left, so the tests that expect a missing file
    // start from an empty folder.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~FileFunctionsTest() override { std::filesystem::remove_all(dir_); }

  std::u16string PathOf(const std::string& name) const { return base::Utf8ToUtf16((dir_ / name).string()); }
  ItemRef PathArg(const std::string& name) const { return Text(PathOf(name)); }
  void WriteBytes(const std::string& name, const std::string& bytes) {
    // The stream is a temporary: it replaces earlier content and closes at the end of the
    // statement, so the bytes are in the file before a built-in opens it.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string ReadBytes(const std::string& name) {
    // Binary mode keeps marks, zero bytes and line ends exactly as written.
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The trace records of one kind.
  std::vector<nlohmann::json> Records(const std::string& op) {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& r : desktop_.trace())
      if (r["op"] == op) out.push_back(r);
    return out;
  }

  // Declaration order matters here: the locale is set before the character set is built and
  // installed. Destruction runs in reverse, so the services are withdrawn before the character set
  // they point to ends, and the locale is restored last.
  ScopedUtf8Locale locale_;
  platform::posix::LocaleCharset charset_;
  platform::ScopedServices services_{platform::Services{nullptr, &charset_, nullptr}};
  platform::sim::SimDesktop desktop_;
  std::filesystem::path dir_;
};

TEST_F(FileFunctionsTest, LoadTextFileReadsBothEncodings) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string expected;
  };
  // Bytes containing zeros need an explicit length, or the string would end at the first zero. The
  // literals are split after the mark because a hex escape would otherwise swallow a following A
  // or B. In the odd-byte case the lone B is padded with a zero and still reads as a character.
  // The big-endian case has no FF FE mark, so it is decoded as ANSI up to its zero byte, and the
  // two bytes left are invalid UTF-8 and become two replacement characters.
  for (const Case& c : std::vector<Case>{
           {"empty", "", u""},
           {"one byte", "A", u""},
           {"mark only", "\xFF\xFE", u""},
           {"utf16", std::string("\xFF\xFE" "A\0", 4), u"A"},
           {"utf16 odd byte", std::string("\xFF\xFE" "A\0B", 5), u"AB"},
           {"utf16 stops at a zero unit", std::string("\xFF\xFE" "A\0\0\0B\0", 8), u"A"},
           {"utf16 beyond the basic plane", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), u"\U0001F600"},
           {"ansi", "two\r\nlines", u"two\r\nlines"},
           {"ansi stops at a zero byte", std::string("ab\0cd", 5), u"ab"},
           // The ANSI set is UTF-8 here; its mark is not recognised and stays a character.
           {"utf8 mark", "\xEF\xBB\xBF" "\xC3\xA9", u"\uFEFF\u00e9"},
           {"big-endian mark is ansi", std::string("\xFE\xFF\0A", 4), u"\uFFFD\uFFFD"},
       }) {
    WriteBytes("in.txt", c.bytes);
    ItemRef text = Call(u"LoadTextFile", {PathArg("in.txt")});
    ASSERT_TRUE(text) << c.name;
    EXPECT_EQ(text->kind(), expr::kKindText) << c.name;
    EXPECT_EQ(U8(text->TextValue()), U8(c.expected)) << c.name;
  }
}

TEST_F(FileFunctionsTest, LoadTextFileFailures) {
  ItemRef missing = Call(u"LoadTextFile", {PathArg("missing.txt")});
  ASSERT_TRUE(missing);  // the empty text, not nothing
  EXPECT_EQ(missing->TextValue(), u"");
  // A folder is not a regular file, so it is refused before opening and reads as the empty text.
  ItemRef folder = Call(u"LoadTextFile", {Text(base::Utf8ToUtf16(dir_.string()))});
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->TextValue(), u"");
  // An empty name gives nothing, unlike an unreadable file, which gives the empty text.
  EXPECT_FALSE(Call(u"LoadTextFile", {Text(u"")}));
  EXPECT_FALSE(Call(u"LoadTextFile"));

  // A file too large to hold as a text reads as one that cannot be read (sparse: no disk used).
  WriteBytes("huge.txt", "\xFF\xFE" "A");
  // One byte above the limit of 256 MiB, which is 268435456 bytes. A file of exactly that size
  // would still be read.
  std::filesystem::resize_file(dir_ / "huge.txt", (256u << 20) + 1);
  ItemRef huge = Call(u"LoadTextFile", {PathArg("huge.txt")});
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->TextValue(), u"");
}

TEST_F(FileFunctionsTest, SaveTextToFileWritesUtf16WithMark) {
  // The old content is longer than the new, so any of it left behind would show that the file was
  // not truncated.
  WriteBytes("out.txt", "a much longer earlier content");
  Call(u"SaveTextToFile", {PathArg("out.txt"), Text(u"")});
  EXPECT_EQ(ReadBytes("out.txt"), "\xFF\xFE");

  Call(u"SaveTextToFile", {PathArg("out.txt"), Text(u"A\u00e9\u20ac")});
  // Units are stored low byte first: U+00E9 becomes E9 00 and U+20AC becomes AC 20.
  EXPECT_EQ(ReadBytes("out.txt"), std::string("\xFF\xFE" "A\0\xE9\0\xAC\x20", 8));
  Call(u"SaveTextToFile", {PathArg("num.txt"), Num(1.5)});  // text(x) of any value
  // The literal is split before the 5, as a zero escape followed by that digit would be read as
  // one octal escape.
  EXPECT_EQ(ReadBytes("num.txt"), std::string("\xFF\xFE" "1\0.\0" "5\0", 8));

  // The argument count is checked before the file is opened, so an incomplete call leaves no empty
  // file.
  Call(u"SaveTextToFile", {PathArg("one.txt")});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "one.txt"));
  EXPECT_EQ(Call(u"LoadTextFile", {PathArg("out.txt")})->TextValue(), u"A\u00e9\u20ac");
}

TEST_F(FileFunctionsTest, AppendTextToFileKeepsTheFileEncoding) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: the file does not exist
    std::u16string text;
    std::string after;
  };
  // The first two bytes of the existing file decide the encoding. A missing or empty file gets the
  // mark first, even when the text is empty. A one-byte file cannot hold the mark, so its text is
  // added as ANSI, and FF followed by x stays as it is.
  for (const Case& c : std::vector<Case>{
           {"missing file", std::nullopt, u"Hi", std::string("\xFF\xFE" "H\0i\0", 6)},
           {"empty file", "", u"Hi", std::string("\xFF\xFE" "H\0i\0", 6)},
           {"missing file, empty text", std::nullopt, u"", "\xFF\xFE"},
           {"utf16 file", std::string("\xFF\xFE" "a\0", 4), u"\u00e9", std::string("\xFF\xFE" "a\0\xE9\0", 6)},
           {"ansi file", "abc", u"\u00e9!", "abc\xC3\xA9!"},
           {"ansi file, empty text", "abc", u"", "abc"},
           {"one-byte file", "\xFF", u"x", "\xFFx"},
       }) {
    // Each case starts without the file of the one before, which the missing-file cases depend on.
    std::filesystem::remove(dir_ / "log.txt");
    if (c.before) WriteBytes("log.txt", *c.before);
    Call(u"AppendTextToFile", {PathArg("log.txt"), Text(c.text)});
    EXPECT_EQ(ReadBytes("log.txt"), c.after) << c.name;
  }
  Call(u"AppendTextToFile", {PathArg("none.txt")});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.txt"));
}

TEST_F(FileFunctionsTest, CopyDeleteAndExistence) {
  WriteBytes("a.txt", "new");
  // The target is longer than the source, so a copy that only overwrote the start would be
  // noticed.
  WriteBytes("b.txt", "old and longer");
  Call(u"CopyFile", {PathArg("a.txt"), PathArg("b.txt")});
  EXPECT_EQ(ReadBytes("b.txt"), "new");
  Call(u"CopyFile", {PathArg("a.txt")});
  Call(u"CopyFile", {PathArg("missing"), PathArg("c.txt")});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "c.txt"));

  ItemRef exists = Call(u"IsFileExist", {PathArg("b.txt")});
  ASSERT_TRUE(exists);
  EXPECT_EQ(exists->kind(), expr::kKindBool);
  EXPECT_TRUE(exists->IsTrue());
  // The test is for the existence of a path, so a folder counts too.
  EXPECT_TRUE(Call(u"IsFileExist", {Text(base::Utf8ToUtf16(dir_.string()))})->IsTrue());  // a directory

  Call(u"DeleteFile", {PathArg("b.txt")});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "b.txt"));
  ItemRef gone = Call(u"IsFileExist", {PathArg("b.txt")});
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->IsTrue());
  Call(u"DeleteFile", {PathArg("b.txt")});  // no effect, no failure
  // An empty name or no name gives nothing, which differs from the false result for a missing
  // path.
  EXPECT_FALSE(Call(u"IsFileExist", {Text(u"")}));
  EXPECT_FALSE(Call(u"IsFileExist"));
}

TEST_F(FileFunctionsTest, ShellAndProcesses) {
  EXPECT_FALSE(Call(u"ExecuteFile", {Text(u"/tmp/report.pdf")}));
  Call(u"ExecuteFile", {Text(u"")});
  Call(u"ExecuteFile");
  std::vector<nlohmann::json> shell = Records("shell");
  // Three calls but one record: an empty or absent name never reaches the shell.
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0]["verb"], "open");
  EXPECT_EQ(shell[0]["file"], "/tmp/report.pdf");
  EXPECT_EQ(shell[0]["params"], "");
  EXPECT_EQ(shell[0]["show"], 5);

  // The name reaches the boundary as given; quotes and blanks build no command.
  EXPECT_FALSE(Call(u"TaskKill", {Text(u"note\"pad .exe")}));
  EXPECT_FALSE(Call(u"TaskKill", {Text(u"")}));
  // Without an argument the result is the number 0, while a call with a name, even an empty one,
  // returns nothing.
  ItemRef no_argument = Call(u"TaskKill");
  ASSERT_TRUE(no_argument);
  EXPECT_EQ(no_argument->kind(), expr::kKindNum);
  EXPECT_EQ(no_argument->NumberValue(), 0);
  std::vector<nlohmann::json> killed = Records("taskkill");
  // Only the call with a name that is not empty reached the desktop.
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_EQ(killed[0]["name"], "note\"pad .exe");
}

TEST_F(FileFunctionsTest, Clipboard) {
  EXPECT_EQ(Call(u"GetClipboardText")->TextValue(), u"");
  Call(u"SetClipboardText", {Text(u"copied \u00e9")});
  Call(u"SetClipboardText");
  EXPECT_EQ(Call(u"GetClipboardText")->TextValue(), u"copied \u00e9");
  std::vector<nlohmann::json> records = Records("clipboard");
  // The call without an argument must not write, so the copied text survives and only one change
  // is recorded.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["text"], "copied \xC3\xA9");
}

TEST_F(FileFunctionsTest, ScriptArgumentsOfTheRunningPlay) {
  run::RunState& run = run_state();
  EXPECT_EQ(Call(u"GetScriptArgCount")->NumberValue(), 0);  // no play at all
  EXPECT_FALSE(Call(u"GetScriptArg", {Num(1)}));

  // The run state keeps only a pointer to the list, so the list has to stay alive during the calls
  // that read it.
  const std::vector<ItemRef> none;  // the root script: no arguments
  run.script_arguments = &none;
  EXPECT_EQ(Call(u"GetScriptArgCount")->NumberValue(), 0);
  EXPECT_FALSE(Call(u"GetScriptArg", {Num(1)}));

  ItemRef first = Text(u"first");
  // Scripts count arguments from 1, so index 1 is the first entry here and index 3 the null one,
  // which still counts towards the total.
  const std::vector<ItemRef> args{first, Num(2), nullptr};
  run.script_arguments = &args;
  EXPECT_EQ(Call(u"GetScriptArgCount")->NumberValue(), 3);
  // Compares the pointers, not the values: the script receives the same object that was passed in,
  // not a copy.
  EXPECT_EQ(Call(u"GetScriptArg", {Num(1)}).get(), first.get());  // the stored value itself
  // An index given as text is converted to a number first.
  EXPECT_EQ(Call(u"GetScriptArg", {Text(u"2")})->NumberValue(), 2);
  EXPECT_FALSE(Call(u"GetScriptArg", {Num(3)}));  // an argument that was nothing
  // Indexes just below and just above the range give nothing.
  EXPECT_FALSE(Call(u"GetScriptArg", {Num(0)}));
  EXPECT_FALSE(Call(u"GetScriptArg", {Num(4)}));
  // Calling without an index is a separate case from an index out of range: it gives the number 0.
  ItemRef no_argument = Call(u"GetScriptArg");
  ASSERT_TRUE(no_argument);
  EXPECT_EQ(no_argument->kind(), expr::kKindNum);
  EXPECT_EQ(no_argument->NumberValue(), 0);
}

// A scenario's own files: the text functions, the copies and the finder work on them, and a
// Windows path names the same file as its Linux spelling, without touching the real system.
class ScenarioFilesTest : public testing::LibraryTest {
 protected:
  ScenarioFilesTest() { OpenLayer(&desktop_); }

  static platform::sim::Scenario WithFiles() {
    platform::sim::Scenario scenario;
    scenario.files.emplace();
    (*scenario.files)[u"C:\\data\\in.txt"] = std::string("\xFF\xFE" "h\0i\0", 6);
    (*scenario.files)[u"C:\\data\\notes.log"] = "ansi";
    return scenario;
  }

  std::string Bytes(const std::u16string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::CurrentFiles().ReadFile(path, 1000, &bytes, nullptr)) << U8(path);
    return bytes;
  }

  platform::sim::SimDesktop desktop_{WithFiles()};
  platform::ScopedServices services_{platform::Services{.files = desktop_.scenario_files()}};
};

TEST_F(ScenarioFilesTest, TextFilesCopiesAndTheFinderStayInTheScenario) {
  ASSERT_NE(desktop_.scenario_files(), nullptr);
  EXPECT_EQ(Call(u"LoadTextFile", {Text(u"C:\\data\\in.txt")})->TextValue(), u"hi");
  EXPECT_EQ(Call(u"LoadTextFile", {Text(u"/C:/data/in.txt")})->TextValue(), u"hi");
  Call(u"AppendTextToFile", {Text(u"C:/data/in.txt"), Text(u"!")});
  Call(u"AppendTextToFile", {Text(u"C:\\data\\notes.log"), Text(u"+")});
  Call(u"SaveTextToFile", {Text(u"C:\\data\\out.txt"), Text(u"A")});
  Call(u"SaveTextToFile", {Text(u"C:\\nowhere\\out.txt"), Text(u"A")});  // no such folder
  EXPECT_EQ(Bytes(u"C:\\data\\in.txt"), std::string("\xFF\xFE" "h\0i\0!\0", 8));
  EXPECT_EQ(Bytes(u"C:\\data\\notes.log"), "ansi+");
  EXPECT_EQ(Bytes(u"C:\\data\\out.txt"), std::string("\xFF\xFE" "A\0", 4));
  EXPECT_FALSE(Call(u"IsFileExist", {Text(u"C:\\nowhere\\out.txt")})->IsTrue());

  Call(u"CopyFile", {Text(u"C:\\data\\out.txt"), Text(u"C:\\data\\copy.txt")});
  Call(u"DeleteFile", {Text(u"C:\\data\\out.txt")});
  EXPECT_FALSE(Call(u"IsFileExist", {Text(u"C:\\data\\out.txt")})->IsTrue());
  EXPECT_TRUE(Call(u"IsFileExist", {Text(u"C:\\data\\copy.txt")})->IsTrue());
  EXPECT_TRUE(Call(u"IsFileExist", {Text(u"C:\\data")})->IsTrue());

  ItemRef finder = Call(u"CreateFileFinder", {Text(u"C:\\data\\*.TXT")});
  ASSERT_TRUE(finder);
  std::vector<std::string> found;
  while (ItemRef entry = Call(u"FindNextFile", {finder})) {
    auto* nd = dynamic_cast<expr::ExprItem_NamedData*>(entry.get());
    ASSERT_TRUE(nd);
    found.push_back(U8(expr::TextOf(nd->Get(u"Path").get())));
    if (found.size() > 10) break;
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"/C:/data/copy.txt", "/C:/data/in.txt"}));
  EXPECT_EQ(desktop_.ListFiles(u"C:\\data", u"*"),
            (std::vector<std::u16string>{u"copy.txt", u"in.txt", u"notes.log"}));
}

}  // namespace
}  // namespace runvex::functions
