#include "platform/winsys/services.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/text.h"
#include "platform/winsys/winsys_test_util.h"

namespace runvex::platform::winsys {
namespace {

using testing::TempDir;

TEST(WindowsServices, LocalTimeRoundTripsThroughTheSystemsZone) {
  LocalClock clock;
  const int64_t now = clock.CalendarTime();
  EXPECT_GT(now, 1600000000);
  for (int64_t t : {int64_t(0) + 86400, int64_t(951782400), now}) {
    const LocalTime local = clock.ToLocalTime(t);
    EXPECT_EQ(clock.FromLocalTime(local), t) << t;
  }
  // Fields out of range are normalised, as mktime does: 31 February is in March.
  LocalTime feb{2021, 2, 31, 12, 0, 0};
  const LocalTime march = clock.ToLocalTime(clock.FromLocalTime(feb));
  EXPECT_EQ(march.month, 3);
  EXPECT_EQ(march.day, 3);
}

TEST(WindowsServices, AnsiCodePageRoundTripsAndMarksWhatItCannotHold) {
  AnsiCodePage ansi;
  std::string bytes;
  ASSERT_TRUE(ansi.FromUtf16(u"abc", &bytes));
  EXPECT_EQ(bytes, "abc");
  EXPECT_EQ(ansi.ToUtf16("abc"), u"abc");
  EXPECT_EQ(ansi.ToUtf16(""), u"");
  if (::GetACP() == 1252) {
    ASSERT_TRUE(ansi.FromUtf16(u"\u00E9\u20AC\u6F22", &bytes));
    EXPECT_EQ(bytes, "\xE9\x80?");  // é, €, and a character 1252 lacks
    EXPECT_EQ(ansi.ToUtf16("\xE9\x80"), u"\u00E9\u20AC");
  }
}

TEST(WindowsServices, MappedFilesGiveTheWholeFileOrNothing) {
  TempDir dir;
  dir.Write(u"data.bin", std::string("\x01\x02\x00\x03", 4));
  dir.Write(u"empty.bin", "");
  MappedFiles files;
  auto bytes = files.MapWholeFile(base::Utf16ToUtf8(dir / u"data.bin"));
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(bytes->size(), 4u);
  EXPECT_EQ(std::memcmp(bytes->data(), "\x01\x02\x00\x03", 4), 0);
  EXPECT_EQ(files.MapWholeFile(base::Utf16ToUtf8(dir / u"empty.bin")), nullptr);
  EXPECT_EQ(files.MapWholeFile(base::Utf16ToUtf8(dir / u"missing.bin")), nullptr);
  EXPECT_EQ(files.MapWholeFile(base::Utf16ToUtf8(dir.path())), nullptr);  // a folder
}

TEST(WindowsServices, SqliteIsTheSystemsDllAndNoAdoConnectionYet) {
  SystemDatabases databases;
  EXPECT_EQ(databases.SqliteLibraryName(), u"sqlite3.dll");
  EXPECT_EQ(databases.Connect(u"Provider=SQLOLEDB;Data Source=x"), nullptr);
  SystemServices system;
  const Services s = system.services();
  EXPECT_NE(s.clock, nullptr);
  EXPECT_NE(s.ansi_charset, nullptr);
  EXPECT_NE(s.databases, nullptr);
  EXPECT_NE(s.file_mapper, nullptr);
  EXPECT_EQ(s.spreadsheets, nullptr);
  EXPECT_NE(s.files, nullptr);
}

}  // namespace
}  // namespace runvex::platform::winsys
