// The Linux system's services: local time in the zone TZ names, and their installation.
#include "platform/posix/services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "base/text.h"
#include "platform/posix/posix_test_util.h"

namespace runvex::platform::posix {
namespace {

using testing::ScopedEnv;

TEST(LocalClock, FollowsTheZoneTzNamesAtEachCall) {
  LocalClock clock;
  {
    ScopedEnv zone("TZ", "EST5");  // five hours west, no daylight rule
    const LocalTime t = clock.ToLocalTime(0);
    EXPECT_EQ(t.year, 1969);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.day, 31);
    EXPECT_EQ(t.hour, 19);
    EXPECT_EQ(t.weekday, 3);
    EXPECT_EQ(t.yearday, 364);
    EXPECT_EQ(clock.FromLocalTime(t), 0);
  }
  {
    // Central European time with its summer rule: 1 July 12:00 is 10:00 UTC.
    ScopedEnv zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(clock.FromLocalTime(LocalTime{2024, 7, 1, 12, 0, 0}), 1719828000);
    EXPECT_EQ(clock.ToLocalTime(1719828000).hour, 12);
    EXPECT_EQ(clock.ToLocalTime(1704110400).hour, 13);  // 1 January 12:00 UTC
  }
}

TEST(SystemServices, OffersAllThreeAndInstallsNothingItself) {
  SystemServices system;
  EXPECT_EQ(InstalledServices().clock, nullptr);
  {
    ScopedServices services(system.services());
    const Services& installed = InstalledServices();
    ASSERT_NE(installed.clock, nullptr);
    ASSERT_NE(installed.ansi_charset, nullptr);
    ASSERT_NE(installed.databases, nullptr);
    ASSERT_NE(installed.file_mapper, nullptr);
    EXPECT_EQ(&CurrentFileMapper(), installed.file_mapper);
    ASSERT_NE(installed.files, nullptr);
    EXPECT_EQ(&CurrentFiles(), installed.files);
    EXPECT_EQ(installed.clock, system.services().clock);
    EXPECT_EQ(&CurrentClock(), installed.clock);
    EXPECT_EQ(CurrentDatabases().SqliteLibraryName(), u"libsqlite3.so.0");
  }
  EXPECT_EQ(InstalledServices().clock, nullptr);
  EXPECT_EQ(InstalledServices().ansi_charset, nullptr);
  EXPECT_EQ(InstalledServices().databases, nullptr);
  EXPECT_EQ(InstalledServices().file_mapper, nullptr);
  EXPECT_EQ(InstalledServices().files, nullptr);
}

// A FIFO would hold the reader or the writer for ever: it is refused before it is opened, and a
// copy from it is access denied.
TEST(SystemFiles, FifosAreNoFiles) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  SystemFiles files;
  const std::u16string fifo = base::Utf8ToUtf16(dir / "fifo");
  EXPECT_EQ(files.Stat(fifo).kind, FileKind::kOther);
  std::string bytes;
  FileError error;
  EXPECT_FALSE(files.ReadFile(fifo, 100, &bytes, &error));
  EXPECT_EQ(error.kind, FileError::Kind::kNotRegular);
  EXPECT_FALSE(files.ReadFileStart(fifo, 2, &bytes));
  EXPECT_FALSE(files.WriteFile(fifo, "x", WriteMode::kAppend, &error));
  EXPECT_EQ(error.kind, FileError::Kind::kNotRegular);
  uint32_t code = 0;
  EXPECT_FALSE(files.CopyFile(fifo, base::Utf8ToUtf16(dir / "copy"), true, &code));
  EXPECT_EQ(code, kErrorAccessDenied);
}

// The mapped files and the portable reader that answers when none is installed give the same
// bytes and refuse the same paths.
TEST(MappedFiles, WholeFileOrNothingAsTheReaderGivesIt) {
  testing::TempDir temp;
  const std::string dir = temp.path();
  const std::string file = dir + "/player", empty = dir + "/empty";
  std::string content(70000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 300);
  {
    std::ofstream out(file, std::ios::binary);
    out << content;
  }
  std::ofstream(empty).close();
  MappedFiles mapped;
  FileMapper* mappers[] = {&mapped, &CurrentFileMapper()};
  for (FileMapper* mapper : mappers) {
    std::unique_ptr<FileBytes> bytes = mapper->MapWholeFile(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()), content);
    EXPECT_FALSE(mapper->MapWholeFile(dir + "/missing"));
    EXPECT_FALSE(mapper->MapWholeFile(empty));
    EXPECT_FALSE(mapper->MapWholeFile(dir));      // a folder
    EXPECT_FALSE(mapper->MapWholeFile("/dev/null"));  // a device
  }
}

}  // namespace
}  // namespace runvex::platform::posix
