#include "platform/posix/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/text.h"
#include "platform/services.h"
#include "platform/posix/posix_test_util.h"

namespace runvex::platform::posix {
namespace {

namespace fs = std::filesystem;

using testing::ScopedEnv;
using testing::TempDir;

std::u16string U(const std::string& s) { return base::Utf8ToUtf16(s); }

TEST(WindowsErrorTest, ErrnoValuesBecomeWindowsCodes) {
  TempDir dir;
  struct Case {
    int e;
    std::string path;
    uint32_t code;
  };
  // Only ENOENT looks at the path: the first two rows differ just in whether the folder exists,
  // and a bare name counts as having one. The other rows can therefore pass any path.
  const Case cases[] = {
      {ENOENT, dir / "missing", kErrorFileNotFound},
      {ENOENT, dir / "nofolder/missing", kErrorPathNotFound},
      {ENOENT, "bare-name", kErrorFileNotFound},
      {ENOTDIR, dir / "x", kErrorPathNotFound},
      {ENAMETOOLONG, "x", kErrorFilenameTooLong},
      {EEXIST, "x", kErrorFileExists},
      {ENOSPC, "x", kErrorDiskFull},
      {EDQUOT, "x", kErrorDiskFull},
      {EBUSY, "x", kErrorSharingViolation},
      {ETXTBSY, "x", kErrorSharingViolation},
      {EACCES, "x", kErrorAccessDenied},
      {EROFS, "x", kErrorAccessDenied},
      {EISDIR, "x", kErrorAccessDenied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowsError(c.e, c.path), c.code) << c.e << " " << c.path;
  }
}

TEST(PosixFilesTest, CopyKeepsModeAndRefusesOverlongNames) {
  TempDir dir;
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // copy reads it.
  std::ofstream(dir / "tool") << "#!/bin/sh\n";
  ::chmod((dir / "tool").c_str(), 0750);
  uint32_t error = 0;
  ASSERT_TRUE(CopyFile(U(dir / "tool"), U(dir / "copy"), false, &error));
  struct stat st;
  ASSERT_EQ(::stat((dir / "copy").c_str(), &st), 0);
  // The mode is given to open(), so the umask still applies: 0750 survives 022 or 027, but 077
  // would leave 0700.
  EXPECT_EQ(st.st_mode & 0777, 0750u);

  // Linux file systems commonly limit a name to 255 bytes, so 300 fails with ENAMETOOLONG.
  const std::string overlong = dir / std::string(300, 'n');
  EXPECT_FALSE(CopyFile(U(dir / "tool"), U(overlong), true, &error));
  EXPECT_EQ(error, kErrorFilenameTooLong);
  EXPECT_FALSE(DeleteFile(U(overlong), &error));
  EXPECT_EQ(error, kErrorFilenameTooLong);
  EXPECT_FALSE(PathExists(U(overlong)));
}

TEST(PosixFilesTest, AppDataFolderFollowsTheBaseDirectoryRules) {
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/conf");
    EXPECT_EQ(AppDataFolder(), u"/srv/conf");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/conf");
    ScopedEnv h("HOME", "/home/someone");
    EXPECT_EQ(AppDataFolder(), u"/home/someone/.config");
  }
  {
    // An empty value does not start with '/', so it is passed over like a relative one.
    ScopedEnv xdg("XDG_CONFIG_HOME", "");
    ScopedEnv h("HOME", nullptr);
    // The user database's home, whatever it is, with .config below it.
    const std::u16string folder = AppDataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), u'/');
    EXPECT_TRUE(folder.ends_with(u"/.config")) << base::Utf16ToUtf8(folder);
  }
}

TEST(PosixFilesTest, PatternsMatchWholeNames) {
  struct Case {
    std::u16string pattern, name;
    bool match;
  };
  const Case cases[] = {
      {u"*", u"", true},       {u"", u"", true},          {u"?", u"", false},
      {u"a*c", u"abbbc", true}, {u"a*c", u"abbbcd", false}, {u"*.plx", u"x.PLX", false},
      {u"a?c", u"abc", true},  {u"a?c", u"ac", false},    {u"**x", u"x", true},
      {u"*a", u"*ba", true},  // a name's own '*' is no reason to stop the pattern's one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchFilePattern(c.pattern, c.name), c.match)
        << base::Utf16ToUtf8(c.pattern) << " ~ " << base::Utf16ToUtf8(c.name);
  }
}

}  // namespace
}  // namespace runvex::platform::posix
