#include "platform/sim/clock.h"

#include <utility>

namespace runvex::platform::sim {
namespace {

// A machine that has been up for an hour, so tick arithmetic never starts at zero.
constexpr int64_t kStartTickMs = 3'600'000;
// What one GetTickCount costs on a real machine: a zero-delay loop still sees time pass.
constexpr int64_t kTickCountCostUs = 10;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Broken-down UTC; false when the year does not fit the fields.
bool CivilFromSeconds(int64_t t, LocalTime* out) {
  const int64_t days = FloorDiv(t, 86400);
  // Not t - days * 86400: near INT64_MIN the product does not fit.
  const int64_t secs = t % 86400 + (t % 86400 < 0 ? 86400 : 0);
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  if (y < INT32_MIN + 1900 || y > INT32_MAX) return false;
  out->year = int32_t(y);
  out->month = int32_t(m);
  out->day = int32_t(d);
  out->hour = int32_t(secs / 3600);
  out->minute = int32_t(secs / 60 % 60);
  out->second = int32_t(secs % 60);
  out->weekday = int32_t(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  out->yearday = int32_t(days - DaysFromCivil(y, 1, 1));
  return true;
}

}  // namespace

int64_t MsToUs(int64_t ms) {
  if (ms > INT64_MAX / 1000) return INT64_MAX;
  if (ms < INT64_MIN / 1000) return INT64_MIN;
  return ms * 1000;
}

VirtualClock::VirtualClock(const Scenario& scenario) : start_time_(scenario.start_time) {}

uint32_t VirtualClock::TickCount() {
  const int64_t ms = kStartTickMs + us_ / 1000;
  us_ += kTickCountCostUs;
  CheckLimit();
  return uint32_t(uint64_t(ms));
}

int64_t VirtualClock::CalendarTime() const { return start_time_ + us_ / 1'000'000; }

LocalTime VirtualClock::ToLocalTime(int64_t calendar_time) {
  LocalTime lt;
  if (!CivilFromSeconds(calendar_time, &lt)) return LocalTime{};
  return lt;
}

int64_t VirtualClock::FromLocalTime(const LocalTime& local) {
  // timegm normalisation: months carry into years, everything else adds up linearly.
  const int64_t month0 = int64_t(local.month) - 1;
  const int64_t year = int64_t(local.year) + FloorDiv(month0, 12);
  const int64_t month = month0 - FloorDiv(month0, 12) * 12 + 1;
  const int64_t days = DaysFromCivil(year, month, 1) + int64_t(local.day) - 1;
  const int64_t t = days * 86400 + int64_t(local.hour) * 3600 + int64_t(local.minute) * 60 +
                    int64_t(local.second);
  LocalTime check;
  if (!CivilFromSeconds(t, &check)) return -1;
  return t;
}

void VirtualClock::Sleep(uint32_t ms) {
  us_ += int64_t(ms) * 1000;
  CheckLimit();
}

void VirtualClock::AdvanceTo(int64_t us) {
  if (us > us_) us_ = us;
  CheckLimit();
}

void VirtualClock::SetLimit(int64_t ms, std::function<void()> on_limit) {
  limit_us_ = MsToUs(ms);
  on_limit_ = std::move(on_limit);
  limit_passed_ = false;
  CheckLimit();
}

void VirtualClock::CheckLimit() {
  if (limit_passed_ || us_ <= limit_us_) return;
  limit_passed_ = true;
  // A copy: the handler may set a new limit.
  if (std::function<void()> handler = on_limit_) handler();
}

}  // namespace runvex::platform::sim
