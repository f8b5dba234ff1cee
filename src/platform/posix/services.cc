#include "platform/posix/services.h"

#include <climits>
#include <ctime>

#include "platform/posix/encoding.h"
#include "platform/posix/odbc_connection.h"

namespace runvex::platform::posix {

int64_t LocalClock::CalendarTime() { return int64_t(::time(nullptr)); }

LocalTime LocalClock::ToLocalTime(int64_t calendar_time) {
  ::tzset();  // follow a TZ changed since the last call
  const std::time_t t = std::time_t(calendar_time);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return LocalTime{};
  const int64_t year = int64_t(tm.tm_year) + 1900;
  if (year > INT32_MAX) return LocalTime{};
  return {int32_t(year), tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
          tm.tm_min,     tm.tm_sec,     tm.tm_wday, tm.tm_yday};
}

int64_t LocalClock::FromLocalTime(const LocalTime& local) {
  std::tm tm = ToTm(local);
  return int64_t(::mktime(&tm));  // -1 when it cannot be represented
}

std::u16string LocaleCharset::ToUtf16(std::string_view bytes) { return AnsiToUtf16(bytes); }

bool LocaleCharset::FromUtf16(std::u16string_view text, std::string* bytes) {
  return Utf16ToAnsi(text, bytes);
}

std::unique_ptr<DatabaseConnection> SystemDatabases::Connect(const std::u16string& connection_string) {
  return odbc::Connect(connection_string);
}

std::u16string SystemDatabases::SqliteLibraryName() { return u"libsqlite3.so.0"; }

}  // namespace runvex::platform::posix
