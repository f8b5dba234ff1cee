// The C++ library's file system, which programs without one of their own use: only regular
// files are read or written, sizes are checked before reading, atomic writes leave all or
// nothing, and failures carry the Windows code and the system's words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/temp_dir_test_util.h"
#include "platform/services.h"

namespace runvex::platform {
namespace {

namespace fs = std::filesystem;
using base::testing::TempDir;

std::u16string P(const std::string& path) { return fs::path(path).u16string(); }

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StandardFiles, ReadsAndWritesRegularFilesOnly) {
  TempDir dir;
  StandardFiles files;
  std::string bytes;
  FileError error;
  ASSERT_TRUE(files.WriteFile(P(dir / "a.txt"), "alpha", WriteMode::kReplace, &error)) << error.text;
  ASSERT_TRUE(files.WriteFile(P(dir / "a.txt"), "+", WriteMode::kAppend, &error)) << error.text;
  EXPECT_EQ(Contents(dir / "a.txt"), "alpha+");
  EXPECT_EQ(files.Stat(P(dir / "a.txt")).kind, FileKind::kRegular);
  EXPECT_EQ(files.Stat(P(dir / "a.txt")).size, 6u);
  EXPECT_EQ(files.Stat(P(dir.path())).kind, FileKind::kDirectory);
  EXPECT_TRUE(files.ReadFileStart(P(dir / "a.txt"), 2, &bytes));
  EXPECT_EQ(bytes, "al");

  struct Failure {
    std::string path;
    uint64_t max;
    FileError::Kind kind;
    uint32_t code;
  };
  for (const Failure& f : std::vector<Failure>{
           {dir / "missing.txt", 100, FileError::Kind::kNotFound, kErrorFileNotFound},
           {dir / "none/missing.txt", 100, FileError::Kind::kNotFound, kErrorPathNotFound},
           {dir.path(), 100, FileError::Kind::kNotRegular, kErrorAccessDenied},
           {dir / "a.txt", 5, FileError::Kind::kTooLarge, kErrorAccessDenied},
       }) {
    EXPECT_FALSE(files.ReadFile(P(f.path), f.max, &bytes, &error)) << f.path;
    EXPECT_EQ(error.kind, f.kind) << f.path;
    EXPECT_EQ(error.code, f.code) << f.path;
    EXPECT_FALSE(error.text.empty()) << f.path;
  }
  EXPECT_EQ(error.text, "too large");
  EXPECT_FALSE(files.WriteFile(P(dir.path()), "x", WriteMode::kAppend, &error));
  EXPECT_EQ(error.kind, FileError::Kind::kNotRegular);
  EXPECT_FALSE(files.ReadFile(P(dir / "missing.txt"), 100, &bytes, &error));
  EXPECT_EQ(error.text, std::make_error_code(std::errc::no_such_file_or_directory).message());
}

TEST(StandardFiles, AtomicWritesReplaceWholeOrLeaveNothing) {
  TempDir dir;
  StandardFiles files;
  FileError error;
  std::ofstream(dir / "out") << "old";
  ASSERT_TRUE(files.WriteFile(P(dir / "out"), "new", WriteMode::kAtomicExecutable, &error)) << error.text;
  EXPECT_EQ(Contents(dir / "out"), "new");
  EXPECT_EQ(fs::status(dir / "out").permissions() & fs::perms::all, fs::perms(0755));
  // A folder that does not exist: nothing is written, and no temporary file stays behind.
  EXPECT_FALSE(files.WriteFile(P(dir / "none/out"), "x", WriteMode::kAtomic, &error));
  EXPECT_EQ(error.text, std::make_error_code(std::errc::no_such_file_or_directory).message());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"out"});
}

TEST(StandardFiles, ListsFoldersAndFindsMatchingFiles) {
  TempDir dir;
  StandardFiles files;
  fs::create_directory(dir / "sub.txt");
  for (const char* name : {"b.txt", "a.txt", "c.log"}) std::ofstream(dir / name) << "x";
  fs::create_symlink(dir / "a.txt", dir / "link.txt");
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(files.ListFolder(P(dir.path()), &entries));
  EXPECT_EQ(entries.size(), 5u);
  EXPECT_FALSE(files.ListFolder(P(dir / "none"), &entries));
  // Regular files after links, sorted; the folder "sub.txt" is left out.
  EXPECT_EQ(ListFilesIn(files, P(dir.path()), u"*.txt"),
            (std::vector<std::u16string>{u"a.txt", u"b.txt", u"link.txt"}));
  EXPECT_TRUE(PathExistsIn(files, P(dir / "sub.txt")));
  EXPECT_FALSE(PathExistsIn(files, u""));
  EXPECT_EQ(files.AbsolutePath(P(dir / "sub.txt/../a.txt")), P(dir / "a.txt"));
}

// Texts that do not convert (a lone surrogate from a script, a file name that is not UTF-8)
// name no file or come back replaced; the C++ library's own conversions would throw instead.
TEST(StandardFiles, PathsThatDoNotConvertAreNoFailureOfTheProgram) {
  TempDir dir;
  StandardFiles files;
  const std::u16string lone = P(dir.path()) + u"/\xD800.txt";
  std::string bytes;
  FileError error;
  EXPECT_EQ(files.Stat(lone).kind, FileKind::kNone);
  EXPECT_FALSE(files.ReadFile(lone, 100, &bytes, &error));
  EXPECT_TRUE(files.WriteFile(lone, "x", WriteMode::kAtomic, &error)) << error.text;
  EXPECT_FALSE(files.AbsolutePath(lone).empty());
  std::ofstream(dir / "\xFF.txt") << "x";
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(files.ListFolder(P(dir.path()), &entries));
  EXPECT_EQ(entries.size(), 2u);
}

}  // namespace
}  // namespace runvex::platform
