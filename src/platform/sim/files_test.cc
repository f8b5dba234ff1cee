// The sim's own file system: paths in either spelling, the folders its files imply, and the
// Windows error codes of what fails; and what the tools' two-pass writes need of it and of the
// C++ library's file system alike.
#include "platform/sim/files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/temp_dir_test_util.h"
#include "base/text.h"

namespace runvex::platform::sim {
namespace {

// UTF-8 text compares the same and prints legibly when an expectation fails.
std::string U8(const std::u16string& text) { return base::Utf16ToUtf8(text); }

TEST(MemoryFilesTest, PathsInEitherSpellingNameOneFile) {
  struct Case {
    std::u16string path, normal;
  };
  // Empty parts and "." vanish and ".." cancels the part before it, so "C:/data//./b/../a.txt"
  // loses b. At the root a surplus ".." has nothing to cancel and is dropped, as "../../a.txt"
  // shows.
  const Case cases[] = {
      {u"a.txt", u"/a.txt"},          {u"/a.txt", u"/a.txt"},
      {u"C:\\data\\a.txt", u"/C:/data/a.txt"}, {u"C:/data//./b/../a.txt", u"/C:/data/a.txt"},
      {u"../../a.txt", u"/a.txt"},    {u"", u"/"},
      {u"\\", u"/"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(MemoryFiles::Normal(c.path)), U8(c.normal)) << U8(c.path);
}

// One file system carries through the whole test, so the order of steps matters: the append gives
// the text that the copy later reads back, new.txt must exist before the copy that may not
// overwrite it, and b.txt is deleted last because it alone keeps the folder sub alive.
TEST(MemoryFilesTest, ReadsWritesListsAndFails) {
  MemoryFiles files({{u"C:\\data\\a.txt", "alpha"}, {u"C:\\data\\sub\\b.txt", "beta"}});
  EXPECT_EQ(files.Stat(u"C:/data/a.txt").kind, FileKind::kRegular);
  EXPECT_EQ(files.Stat(u"C:/data/a.txt").size, 5u);
  EXPECT_EQ(files.Stat(u"C:\\data\\sub").kind, FileKind::kDirectory);
  EXPECT_EQ(files.Stat(u"/").kind, FileKind::kDirectory);
  EXPECT_EQ(files.Stat(u"C:\\other").kind, FileKind::kNone);

  std::string bytes;
  FileError error;
  // The limit is inclusive: five bytes fit a maximum of 5, while the same file fails below with a
  // maximum of 4.
  EXPECT_TRUE(files.ReadFile(u"C:\\data\\a.txt", 5, &bytes, &error));
  EXPECT_EQ(bytes, "alpha");
  EXPECT_TRUE(files.ReadFileStart(u"C:\\data\\a.txt", 2, &bytes));
  EXPECT_EQ(bytes, "al");
  struct Failure {
    std::u16string path;
    uint64_t max;
    FileError::Kind kind;
    uint32_t code;
  };
  // Both missing files give kNotFound, and only the code tells them apart: C:\data exists, so just
  // the file is missing, whereas nothing lies under C:\none, so the path is.
  for (const Failure& f : std::vector<Failure>{
           {u"C:\\data\\missing.txt", 100, FileError::Kind::kNotFound, kErrorFileNotFound},
           {u"C:\\none\\missing.txt", 100, FileError::Kind::kNotFound, kErrorPathNotFound},
           {u"C:\\data\\sub", 100, FileError::Kind::kNotRegular, kErrorAccessDenied},
           {u"C:\\data\\a.txt", 4, FileError::Kind::kTooLarge, kErrorAccessDenied},
       }) {
    EXPECT_FALSE(files.ReadFile(f.path, f.max, &bytes, &error)) << U8(f.path);
    EXPECT_EQ(error.kind, f.kind) << U8(f.path);
    EXPECT_EQ(error.code, f.code) << U8(f.path);
  }

  EXPECT_TRUE(files.WriteFile(u"C:\\data\\a.txt", "+", WriteMode::kAppend, &error));
  EXPECT_TRUE(files.WriteFile(u"C:\\data\\new.txt", "new", WriteMode::kAtomic, &error));
  // A write does not make the missing folder of its target.
  EXPECT_FALSE(files.WriteFile(u"C:\\none\\x.txt", "x", WriteMode::kReplace, &error));
  EXPECT_EQ(error.code, kErrorPathNotFound);
  EXPECT_FALSE(files.WriteFile(u"C:\\data\\sub", "x", WriteMode::kReplace, &error));
  EXPECT_EQ(error.kind, FileError::Kind::kNotRegular);
  EXPECT_TRUE(files.ReadFile(u"C:\\data\\a.txt", 100, &bytes, &error));
  EXPECT_EQ(bytes, "alpha+");

  std::vector<FolderEntry> entries;
  // Only direct children are listed: b.txt stays out, and its folder sub appears as one entry.
  ASSERT_TRUE(files.ListFolder(u"C:\\data", &entries));
  std::vector<std::string> listed;
  for (const FolderEntry& e : entries) listed.push_back(U8(e.name) + (e.is_directory ? "/" : ""));
  EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "new.txt", "sub/"}));
  EXPECT_FALSE(files.ListFolder(u"C:\\none", &entries));
  EXPECT_EQ(ListFilesIn(files, u"C:\\data", u"*.txt"), (std::vector<std::u16string>{u"a.txt", u"new.txt"}));

  uint32_t code = 0;
  struct Copy {
    std::u16string from, to;
    bool overwrite;
    uint32_t code;
  };
  // In the fourth row the two spellings differ, so the copy onto itself is noticed only if paths
  // are compared in normal form; permission to overwrite does not help there.
  for (const Copy& c : std::vector<Copy>{
           {u"C:\\data\\missing", u"C:\\data\\x", true, kErrorFileNotFound},
           {u"C:\\none\\missing", u"C:\\data\\x", true, kErrorPathNotFound},
           {u"C:\\data\\a.txt", u"C:\\none\\x", true, kErrorPathNotFound},
           {u"C:\\data\\a.txt", u"C:/data/a.txt", true, 32},
           {u"C:\\data\\a.txt", u"C:\\data\\new.txt", false, 80},
           {u"C:\\data\\a.txt", u"C:\\data\\sub", true, kErrorAccessDenied},
           {u"C:\\data\\sub", u"C:\\data\\x", true, kErrorAccessDenied},
       }) {
    EXPECT_FALSE(files.CopyFile(c.from, c.to, c.overwrite, &code)) << U8(c.from) << " -> " << U8(c.to);
    EXPECT_EQ(code, c.code) << U8(c.from) << " -> " << U8(c.to);
  }
  // The pair refused above without overwrite now succeeds, and "alpha+" replaces "new".
  EXPECT_TRUE(files.CopyFile(u"C:\\data\\a.txt", u"C:\\data\\new.txt", true, &code));
  EXPECT_TRUE(files.ReadFile(u"C:\\data\\new.txt", 100, &bytes, &error));
  EXPECT_EQ(bytes, "alpha+");

  EXPECT_TRUE(files.DeleteFile(u"C:\\data\\sub\\b.txt", &code));
  EXPECT_EQ(files.Stat(u"C:\\data\\sub").kind, FileKind::kNone);  // a folder is what holds a file
  // The code is for a missing path, not a missing file, because sub went away with b.txt.
  EXPECT_FALSE(files.DeleteFile(u"C:\\data\\sub\\b.txt", &code));
  EXPECT_EQ(code, kErrorPathNotFound);
  EXPECT_FALSE(files.DeleteFile(u"C:\\data", &code));
  EXPECT_EQ(code, kErrorAccessDenied);
  EXPECT_EQ(U8(files.AbsolutePath(u"C:\\data\\..\\x")), "/C:/x");
  // A drive's root is there with no file in it, as on Windows; another folder is not.
  EXPECT_EQ(files.Stat(u"D:\\").kind, FileKind::kDirectory);
  // D:\new never exists; ".." is resolved by name before any lookup, so the file lands in the
  // drive's root, which needs no making.
  EXPECT_TRUE(files.WriteFile(u"D:\\new\\..\\top.txt", "top", WriteMode::kReplace, &error));
  EXPECT_EQ(files.Stat(u"D:/top.txt").kind, FileKind::kRegular);
  // Two letters before the colon do not make a drive, and no file lies under this name.
  EXPECT_EQ(files.Stat(u"DD:").kind, FileKind::kNone);
}

// A fresh file beside a target, renamed over it; folders made and removed again: the same on
// the sim's file system and on the real one.
void FreshFilesRenamesAndFolders(Files& files, const std::u16string& root) {
  SCOPED_TRACE(U8(root));
  // The root must exist and hold no "out" yet, since MakeFolder makes one level and fails on a
  // folder that is there.
  const std::u16string folder = root + u"/out", target = folder + u"/t.txt";
  FileError error;
  ASSERT_TRUE(files.MakeFolder(folder, &error)) << error.text;
  EXPECT_EQ(files.Stat(folder).kind, FileKind::kDirectory);
  EXPECT_FALSE(files.MakeFolder(folder, &error));
  EXPECT_EQ(error.code, kErrorAlreadyExists);
  EXPECT_FALSE(files.MakeFolder(root + u"/none/inner", &error));
  EXPECT_EQ(error.code, kErrorPathNotFound);

  ASSERT_TRUE(files.WriteFile(target, "old", WriteMode::kReplace, &error)) << error.text;
  EXPECT_FALSE(files.WriteFile(target, "new", WriteMode::kCreateNew, &error));
  EXPECT_EQ(error.code, kErrorFileExists);
  std::u16string fresh, other;
  ASSERT_TRUE(WriteFreshFileIn(files, folder, "new", &fresh, &error)) << error.text;
  ASSERT_TRUE(WriteFreshFileIn(files, folder, "other", &other, &error)) << error.text;
  EXPECT_NE(fresh, other);
  // The 8 covers the slash and the seven characters of ".rvtmp-".
  EXPECT_EQ(fresh.substr(0, folder.size() + 8), folder + u"/.rvtmp-");
  EXPECT_EQ(fresh.size(), other.size());
  // The rename replaces the existing target, so readers of t.txt go from "old" to "new" and the
  // fresh name is gone.
  ASSERT_TRUE(files.RenameFile(fresh, target, &error)) << error.text;
  std::string bytes;
  EXPECT_TRUE(files.ReadFile(target, 100, &bytes, &error));
  EXPECT_EQ(bytes, "new");
  EXPECT_EQ(files.Stat(fresh).kind, FileKind::kNone);
  EXPECT_FALSE(files.RenameFile(fresh, target, &error));
  EXPECT_EQ(error.kind, FileError::Kind::kNotFound);
  // The source still exists here, so the failure comes from the target's folder; the file stays
  // and is counted in the listing below.
  EXPECT_FALSE(files.RenameFile(other, root + u"/none/t.txt", &error));
  EXPECT_EQ(error.code, kErrorPathNotFound);

  // A folder that holds a file stays; an empty one goes.
  EXPECT_FALSE(files.RemoveFolder(folder));
  ASSERT_TRUE(files.MakeFolder(folder + u"/empty", &error)) << error.text;
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(files.ListFolder(folder, &entries));
  EXPECT_EQ(entries.size(), 3u);  // t.txt, the other fresh file and empty/
  EXPECT_TRUE(files.RemoveFolder(folder + u"/empty"));
  EXPECT_EQ(files.Stat(folder + u"/empty").kind, FileKind::kNone);
  uint32_t code = 0;
  EXPECT_TRUE(files.DeleteFile(target, &code));
  EXPECT_TRUE(files.DeleteFile(other, &code));
  // A folder made by MakeFolder outlives its last file, unlike one that was only implied by a
  // file, so it has to be removed explicitly.
  EXPECT_TRUE(files.RemoveFolder(folder));
  EXPECT_EQ(files.Stat(folder).kind, FileKind::kNone);
}

TEST(MemoryFilesTest, FreshFilesRenamesAndFolders) {
  // The file is there only to make C:/work exist as a folder, without which making "out" in it
  // would fail.
  MemoryFiles memory({{u"C:\\work\\keep.txt", "k"}});
  FreshFilesRenamesAndFolders(memory, u"C:/work");
  base::testing::TempDir dir;
  StandardFiles standard;
  // The same steps on a real folder check that the sim's results and error codes match the real
  // system's.
  FreshFilesRenamesAndFolders(standard, base::Utf8ToUtf16(dir.path()));
}

}  // namespace
}  // namespace runvex::platform::sim
