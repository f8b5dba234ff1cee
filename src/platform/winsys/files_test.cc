#include "platform/winsys/files.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/desktop.h"
#include "platform/winsys/winsys_test_util.h"

namespace runvex::platform::winsys {
namespace {

using testing::TempDir;

TEST(WindowsFiles, CopyDeleteAndExistenceWithTheSystemsErrorCodes) {
  TempDir dir;
  dir.Write(u"a.txt", "abc");
  EXPECT_TRUE(PathExists(dir / u"a.txt"));
  EXPECT_TRUE(PathExists(dir.path()));  // a folder exists too
  EXPECT_FALSE(PathExists(u""));
  EXPECT_FALSE(PathExists(dir / u"missing"));

  uint32_t error = 0;
  // A name outside the ANSI code page travels as UTF-16 all the way.
  const std::u16string wide_name = dir / u"\u6F22\u5B57 \U0001F600.txt";
  ASSERT_TRUE(CopyFile(dir / u"a.txt", wide_name, false, &error));
  EXPECT_TRUE(PathExists(wide_name));
  EXPECT_FALSE(CopyFile(dir / u"a.txt", wide_name, false, &error));
  EXPECT_EQ(error, 80u);  // ERROR_FILE_EXISTS
  EXPECT_TRUE(CopyFile(dir / u"a.txt", wide_name, true, &error));

  EXPECT_FALSE(CopyFile(dir / u"missing", dir / u"b.txt", true, &error));
  EXPECT_EQ(error, kErrorFileNotFound);
  EXPECT_FALSE(DeleteFile(dir / u"nofolder\\x", &error));
  EXPECT_EQ(error, kErrorPathNotFound);
  EXPECT_TRUE(DeleteFile(wide_name, &error));
  EXPECT_FALSE(PathExists(wide_name));
}

TEST(WindowsFiles, PatternsMatchWholeNamesWithoutRegardToCase) {
  struct Case {
    std::u16string pattern, name;
    bool match;
  };
  const Case cases[] = {
      {u"*.plx", u"Sample.PLX", true}, {u"*.plx", u"Sample.plx.bak", false},
      {u"a?c", u"ABC", true},          {u"a?c", u"ac", false},
      {u"*", u"", true},               {u"*a*b*", u"xxAyyBzz", true},
      {u"\u00E9*", u"\u00C9t\u00E9", true},  // é and É: the system's upper-casing
      {u"*x", u"abc", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << base::Utf16ToUtf8(c.pattern) << " "
                                                        << base::Utf16ToUtf8(c.name);
}

TEST(WindowsFiles, ListFilesGivesMatchingFilesInNameOrder) {
  TempDir dir;
  dir.Write(u"b.plx", "");
  dir.Write(u"A.plx", "");
  dir.Write(u"c.txt", "");
  const std::u16string folder = dir / u"d.plx";
  ASSERT_TRUE(::CreateDirectoryW(std::wstring(folder.begin(), folder.end()).c_str(), nullptr));
  EXPECT_EQ(ListFiles(dir.path(), u"*.plx"), (std::vector<std::u16string>{u"A.plx", u"b.plx"}));
  // Slashes work as separators too.
  std::u16string slashed = dir.path();
  for (char16_t& c : slashed)
    if (c == u'\\') c = u'/';
  EXPECT_EQ(ListFiles(slashed + u"/", u"c*"), (std::vector<std::u16string>{u"c.txt"}));
  EXPECT_TRUE(ListFiles(dir / u"missing", u"*").empty());
}

TEST(WindowsFiles, ProgramPathAndAppDataFolderAreFullPaths) {
  const std::u16string program = ProgramPath();
  ASSERT_GE(program.size(), 3u);
  EXPECT_EQ(program.substr(1, 2), u":\\");
  EXPECT_TRUE(PathExists(program));
  EXPECT_EQ(base::Utf16ToUtf8(program.substr(program.size() - 4)), ".exe");
  EXPECT_TRUE(PathExists(AppDataFolder()));
}

TEST(WindowsFiles, LibrariesLoadByNameOrPathAndMissingOnesGiveNull) {
  void* kernel = LoadLibrary(u"kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(LibrarySymbol(kernel, "GetTickCount"), nullptr);
  EXPECT_EQ(LibrarySymbol(kernel, "NoSuchExport"), nullptr);
  EXPECT_EQ(LibrarySymbol(nullptr, "GetTickCount"), nullptr);
  FreeLibrary(kernel);
  FreeLibrary(nullptr);
  TempDir dir;
  dir.Write(u"junk.plx", "not a library");
  EXPECT_EQ(LoadLibrary(dir / u"junk.plx"), nullptr);
  EXPECT_EQ(LoadLibrary(dir / u"missing.plx"), nullptr);
  EXPECT_EQ(LoadLibrary(u""), nullptr);
}

}  // namespace
}  // namespace runvex::platform::winsys
