#include "platform/desktop.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/text.h"

namespace runvex::platform {
namespace {
Desktop* g_current = nullptr;
Services g_services;

// Rounds down where C++ division rounds toward zero: -1 / 86400 is 0 with remainder -1, and the
// differing signs make it -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// UTC through the C++ calendar, for programs that installed no clock: its years run from
// -32767 to 32767, and times outside them give the failure values.
class UtcClock : public Clock {
 public:
  int64_t CalendarTime() override {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  }

  LocalTime ToLocalTime(int64_t calendar_time) override {
    using namespace std::chrono;
    // Rounding down keeps the second of the day at 0 or above: time -1 gives day -1 and second
    // 86399, which is 23:59:59 on 1969-12-31.
    const int64_t day_count = FloorDiv(calendar_time, 86400);
    // Tested while still 64 bits wide, before the value goes into calendar types with a smaller
    // range. The failure value is the default, 1970-01-01.
    if (day_count < kFirstDay || day_count > kLastDay) return LocalTime{};
    const sys_days day{days{day_count}};
    const year_month_day date{day};
    const int64_t second_of_day = calendar_time - day_count * 86400;
    LocalTime local;
    local.year = int32_t(date.year());
    local.month = int32_t(unsigned(date.month()));
    local.day = int32_t(unsigned(date.day()));
    local.hour = int32_t(second_of_day / 3600);
    local.minute = int32_t(second_of_day / 60 % 60);
    local.second = int32_t(second_of_day % 60);
    local.weekday = int32_t(weekday{day}.c_encoding());
    local.yearday = int32_t((day - sys_days{date.year() / January / 1}).count());
    return local;
  }

  int64_t FromLocalTime(const LocalTime& local) override {
    using namespace std::chrono;
    // As timegm: months carry into years, everything else adds up linearly.
    const int64_t month0 = int64_t(local.month) - 1;
    // Month 14 of 2023 has month0 13, giving year 2024 and month 2; month 0 has month0 -1, giving
    // month 12 of the year before.
    const int64_t year_number = int64_t(local.year) + FloorDiv(month0, 12);
    const int64_t month_number = month0 - FloorDiv(month0, 12) * 12 + 1;
    if (year_number < int(year::min()) || year_number > int(year::max())) return -1;
    const sys_days first{year{int(year_number)} / month{unsigned(month_number)} / 1};
    // Day 0 lands on the last day of the month before, and day 32 runs on into the next.
    const int64_t day_count = first.time_since_epoch().count() + int64_t(local.day) - 1;
    const int64_t t = day_count * 86400 + int64_t(local.hour) * 3600 + int64_t(local.minute) * 60 +
                      int64_t(local.second);
    // Checked again, because large day or time fields can carry a valid year and month out of
    // range.
    if (FloorDiv(t, 86400) < kFirstDay || FloorDiv(t, 86400) > kLastDay) return -1;
    return t;
  }

 private:
  static constexpr int64_t kFirstDay =
      std::chrono::sys_days{std::chrono::year::min() / 1 / 1}.time_since_epoch().count();
  static constexpr int64_t kLastDay =
      std::chrono::sys_days{std::chrono::year::max() / 12 / 31}.time_since_epoch().count();
};

// UTF-8, the character set of the C locale's files, for programs that installed none.
class Utf8Charset : public AnsiCharset {
 public:
  std::u16string ToUtf16(std::string_view bytes) override { return base::Utf8ToUtf16(bytes); }
  bool FromUtf16(std::u16string_view text, std::string* bytes) override {
    *bytes = base::Utf16ToUtf8(text);
    return true;
  }
};

class NoDatabases : public Databases {
 public:
  std::unique_ptr<DatabaseConnection> Connect(const std::u16string&) override { return nullptr; }
  std::u16string SqliteLibraryName() override { return std::u16string(); }
};

// Reads the whole file into memory, for programs that installed no mapper.
class ReadFileMapper : public FileMapper {
 public:
  std::unique_ptr<FileBytes> MapWholeFile(const std::string& path) override {
    class Held : public FileBytes {
     public:
      const uint8_t* data() const override { return bytes.data(); }
      size_t size() const override { return bytes.size(); }
      std::vector<uint8_t> bytes;
    };
    // Passing an error code keeps the filesystem calls from throwing; a failure ends in null
    // instead.
    std::error_code ec;
    // Only a regular file has a length to read; a folder or a device gives nothing.
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    auto held = std::make_unique<Held>();
    held->bytes.resize(size_t(size));
    in.read(reinterpret_cast<char*>(held->bytes.data()), std::streamsize(size));
    // A file that shrank after its size was taken gives null, not a buffer with an unread tail.
    if (in.gcount() != std::streamsize(size)) return nullptr;
    return held;
  }
};

class NoSpreadsheets : public Spreadsheets {
 public:
  std::unique_ptr<SpreadsheetApplication> Start() override { return nullptr; }
};

}  // namespace

Desktop& Current() {
  if (g_current == nullptr) {
    // A program that plays without installing its backend is a build error, not bad input.
    std::fputs("runvex: no desktop backend installed\n", stderr);
    std::abort();
  }
  return *g_current;
}

Desktop* TryCurrent() { return g_current; }

Desktop* SetCurrent(Desktop* desktop) {
  Desktop* previous = g_current;
  g_current = desktop;
  return previous;
}

std::u16string SystemKeyName(int32_t vk, bool extended) {
  Desktop& desktop = Current();
  // Scan code 0x1E becomes 0x1E0000, and with the extended flag 0x11E0000.
  uint32_t lparam = desktop.VirtualKeyToScanCode(uint32_t(vk)) << 16;
  if (extended) lparam |= 1u << 24;
  return desktop.KeyNameText(int32_t(lparam));
}

const Services& InstalledServices() { return g_services; }

// Replaces the whole set, null members included, so a null here brings back the portable answer.
Services SetServices(const Services& services) {
  Services previous = g_services;
  g_services = services;
  return previous;
}

// The whole set is saved before any member changes and put back whole at the end, so nested scopes
// must end in reverse order.
ScopedServices::ScopedServices(const Services& services) : previous_(g_services) {
  if (services.clock) g_services.clock = services.clock;
  if (services.ansi_charset) g_services.ansi_charset = services.ansi_charset;
  if (services.databases) g_services.databases = services.databases;
  if (services.file_mapper) g_services.file_mapper = services.file_mapper;
  if (services.spreadsheets) g_services.spreadsheets = services.spreadsheets;
}

Clock& CurrentClock() {
  static UtcClock utc;
  // A desktop is itself a clock and wins over an installed one; the other services do not consult
  // the desktop.
  if (g_current) return *g_current;
  if (g_services.clock) return *g_services.clock;
  return utc;
}

AnsiCharset& CurrentAnsiCharset() {
  static Utf8Charset utf8;
  return g_services.ansi_charset ? *g_services.ansi_charset : utf8;
}

Databases& CurrentDatabases() {
  static NoDatabases none;
  return g_services.databases ? *g_services.databases : none;
}

FileMapper& CurrentFileMapper() {
  static ReadFileMapper read;
  return g_services.file_mapper ? *g_services.file_mapper : read;
}

Spreadsheets& CurrentSpreadsheets() {
  static NoSpreadsheets none;
  return g_services.spreadsheets ? *g_services.spreadsheets : none;
}

}  // namespace runvex::platform
