// Geometry, the constants of the platform boundary, and the calendar types (the local time's
// fields and the Clock that every desktop is and that programs without one install as a
// service). Kept apart from the desktop and the services, so that code that only needs a
// rectangle or a flag does not rebuild when an operation changes.
#pragma once

#include <cstdint>
#include <ctime>

namespace runvex::platform {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

/// Right and bottom are exclusive, as Windows rectangles are.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
};

/// A local calendar time broken into its fields (month 1 to 12, day 1 to 31, weekday 0 Sunday,
/// day of the year 0 to 365).
struct LocalTime {
  int32_t year = 1970;
  int32_t month = 1;
  int32_t day = 1;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t weekday = 4;
  int32_t yearday = 0;
};

/// The C library's form of the fields, for mktime and timegm: years from 1900, months from 0,
/// tm_isdst -1 (the zone's own rule for that day). Weekday and day of the year stay 0: both
/// calls work them out. Fields come from scripts, so the shifts saturate rather than overflow.
inline std::tm ToTm(const LocalTime& local) {
  auto minus = [](int32_t v, int32_t d) { return v < INT32_MIN + d ? INT32_MIN : v - d; };
  std::tm tm{};
  tm.tm_year = minus(local.year, 1900);
  tm.tm_mon = minus(local.month, 1);
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;
  return tm;
}

/// A top-level window. 0 is no window.
using WindowHandle = uint64_t;

/// The captured screen: rows top to bottom, each exactly width * bits_per_pixel / 8 bytes. With
/// 32 bits a pixel is blue, green, red and a byte the search ignores; 16 bits are 5-6-5
/// little-endian; 8 bits index the 3-3-2 colour cube. The bytes stay valid until the next
/// capture or the end of the backend.
struct ScreenImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits_per_pixel = 32;
  const uint8_t* bytes = nullptr;
};

/// Keyboard-event flag.
inline constexpr uint32_t kKeyEventKeyUp = 0x0002;

/// Mouse-event flags.
inline constexpr uint32_t kMouseMove = 0x0001;
inline constexpr uint32_t kMouseLeftDown = 0x0002;
inline constexpr uint32_t kMouseLeftUp = 0x0004;
inline constexpr uint32_t kMouseRightDown = 0x0008;
inline constexpr uint32_t kMouseRightUp = 0x0010;
inline constexpr uint32_t kMouseMiddleDown = 0x0020;
inline constexpr uint32_t kMouseMiddleUp = 0x0040;
inline constexpr uint32_t kMouseWheel = 0x0800;
inline constexpr uint32_t kMouseAbsolute = 0x8000;

/// Hotkey registration modifiers.
inline constexpr uint32_t kModAlt = 0x0001;
inline constexpr uint32_t kModControl = 0x0002;
inline constexpr uint32_t kModShift = 0x0004;

/// Show commands.
inline constexpr int32_t kShowHide = 0;
inline constexpr int32_t kShowNormal = 1;
inline constexpr int32_t kShowMinimized = 2;
inline constexpr int32_t kShowMaximized = 3;
inline constexpr int32_t kShowNoActivate = 8;  // SW_SHOWNA
inline constexpr int32_t kShowRestore = 9;
inline constexpr int32_t kShowDefault5 = 5;     // SW_SHOW, what the shell steps pass

/// Message-box styles and answers.
inline constexpr uint32_t kMbOk = 0x00000000;
inline constexpr uint32_t kMbYesNo = 0x00000004;
inline constexpr uint32_t kMbIconQuestion = 0x00000020;
inline constexpr uint32_t kMbIconInformation = 0x00000040;
inline constexpr uint32_t kMbSetForeground = 0x00010000;
inline constexpr uint32_t kMbTopmost = 0x00040000;
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdYes = 6;
inline constexpr int32_t kIdNo = 7;

/// Error codes of the file operations.
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorFileExists = 80;
inline constexpr uint32_t kErrorAlreadyExists = 183;

/// Exit-system flags: 0 log off, 1 shut down, 2 restart, plus 0x10 to force.
inline constexpr uint32_t kExitLogoff = 0;
inline constexpr uint32_t kExitShutdown = 1;
inline constexpr uint32_t kExitReboot = 2;
inline constexpr uint32_t kExitForce = 0x10;

/// Private message the host dialog posts itself to start the run, and the close message.
inline constexpr uint32_t kMsgRunPlayer = 0x8001;
inline constexpr uint32_t kMsgClose = 0x0010;

/// Lines of the progress window, by control id.
inline constexpr int32_t kProgressRepeatLine = 1004;
inline constexpr int32_t kProgressStepLine = 1001;
inline constexpr int32_t kProgressStatusLine = 1003;
inline constexpr int32_t kProgressTitleLine = 1002;

/// The calendar clock and the local time zone of the system.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Calendar time in whole seconds since 1970-01-01 00:00:00 UTC.
  virtual int64_t CalendarTime() = 0;
  /// The local time of a calendar time, and back (mktime: fields out of range are normalised;
  /// -1 when the time cannot be represented).
  virtual LocalTime ToLocalTime(int64_t calendar_time) = 0;
  virtual int64_t FromLocalTime(const LocalTime& local) = 0;
};

}  // namespace runvex::platform
