#include "base/variant_text.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace runvex::base {
namespace {

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

std::u16string NumberText(double value) {
  if (value == 0) return u"0";  // also -0
  char buffer[64];
  // %.15G's choice of form, without the locale's decimal separator.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  if (ec != std::errc()) return u"0";
  std::string s(buffer, end);
  for (char& c : s) {
    if (c == 'e') c = 'E';
  }
  return Widen(s);
}

std::u16string DateText(double serial, bool* ok) {
  *ok = false;
  if (!std::isfinite(serial)) return {};
  // Whole seconds, rounded as the conversion rounds them.
  const double total_seconds = std::round(serial * 86400.0);
  const double day_number = std::floor(total_seconds / 86400.0);
  const int64_t seconds_of_day = int64_t(total_seconds - day_number * 86400.0);
  using namespace std::chrono;
  const sys_days day = sys_days(year(1899) / December / 30) + days(int64_t(day_number));
  const year_month_day ymd(day);
  if (int(ymd.year()) < 100 || int(ymd.year()) > 9999) return {};
  *ok = true;
  std::string text;
  char buffer[64];
  if (day_number != 0 || seconds_of_day == 0) {
    std::snprintf(buffer, sizeof buffer, "%u/%u/%d", unsigned(ymd.month()), unsigned(ymd.day()), int(ymd.year()));
    text = buffer;
  }
  if (seconds_of_day != 0) {
    const int hour = int(seconds_of_day / 3600);
    const int minute = int(seconds_of_day / 60 % 60);
    const int second = int(seconds_of_day % 60);
    std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", hour % 12 == 0 ? 12 : hour % 12, minute, second,
                  hour < 12 ? "AM" : "PM");
    if (!text.empty()) text += ' ';
    text += buffer;
  }
  return Widen(text);
}

std::u16string BoolText(double value) { return value != 0 ? u"-1" : u"0"; }

}  // namespace runvex::base
