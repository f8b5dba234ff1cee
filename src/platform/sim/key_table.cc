#include "platform/sim/key_table.h"

namespace runvex::platform::sim {
namespace {

struct VkScan {
  uint8_t vk;
  uint8_t scan;
};

// Virtual keys whose scan code is not found by the letter, digit or function-key rules below.
constexpr VkScan kVkScans[] = {
    {0x08, 0x0E},  // Backspace
    {0x09, 0x0F},  // Tab
    {0x0C, 0x4C},  // Clear (keypad 5 without Num Lock)
    {0x0D, 0x1C},  // Enter
    {0x10, 0x2A},  // Shift
    {0x11, 0x1D},  // Ctrl
    {0x12, 0x38},  // Alt
    {0x13, 0x45},  // Pause
    {0x14, 0x3A},  // Caps Lock
    {0x1B, 0x01},  // Esc
    {0x20, 0x39},  // Space
    {0x21, 0x49},  // Page Up
    {0x22, 0x51},  // Page Down
    {0x23, 0x4F},  // End
    {0x24, 0x47},  // Home
    {0x25, 0x4B},  // Left
    {0x26, 0x48},  // Up
    {0x27, 0x4D},  // Right
    {0x28, 0x50},  // Down
    {0x2C, 0x54},  // Print Screen
    {0x2D, 0x52},  // Insert
    {0x2E, 0x53},  // Delete
    {0x5B, 0x5B},  // Left Windows
    {0x5C, 0x5C},  // Right Windows
    {0x5D, 0x5D},  // Application
    {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B},  // Num 0 to 4
    {0x65, 0x4C}, {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49},  // Num 5 to 9
    {0x6A, 0x37},  // Num *
    {0x6B, 0x4E},  // Num +
    {0x6D, 0x4A},  // Num -
    {0x6E, 0x53},  // Num Del
    {0x6F, 0x35},  // Num /
    {0x90, 0x45},  // Num Lock
    {0x91, 0x46},  // Scroll Lock
    {0xA0, 0x2A},  // Left Shift
    {0xA1, 0x36},  // Right Shift
    {0xA2, 0x1D},  // Left Ctrl
    {0xA3, 0x1D},  // Right Ctrl
    {0xA4, 0x38},  // Left Alt
    {0xA5, 0x38},  // Right Alt
    {0xBA, 0x27},  // ;
    {0xBB, 0x0D},  // =
    {0xBC, 0x33},  // ,
    {0xBD, 0x0C},  // -
    {0xBE, 0x34},  // .
    {0xBF, 0x35},  // /
    {0xC0, 0x29},  // `
    {0xDB, 0x1A},  // [
    {0xDC, 0x2B},  // Backslash
    {0xDD, 0x1B},  // ]
    {0xDE, 0x28},  // '
    {0xE2, 0x56},  // the extra key of 102-key keyboards
};

// Letters in scan-code order of the three letter rows.
constexpr char kLetterScan[26] = {
    // A     B     C     D     E     F     G     H     I     J     K     L     M
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    // N     O     P     Q     R     S     T     U     V     W     X     Y     Z
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct ScanName {
  uint8_t scan;
  const char16_t* name;
};

constexpr ScanName kNames[] = {
    {0x01, u"Esc"},       {0x0E, u"Backspace"}, {0x0F, u"Tab"},        {0x1C, u"Enter"},
    {0x1D, u"Ctrl"},      {0x2A, u"Shift"},     {0x36, u"Right Shift"}, {0x37, u"Num *"},
    {0x38, u"Alt"},       {0x39, u"Space"},     {0x3A, u"Caps Lock"},  {0x45, u"Pause"},
    {0x46, u"Scroll Lock"}, {0x47, u"Num 7"},   {0x48, u"Num 8"},      {0x49, u"Num 9"},
    {0x4A, u"Num -"},     {0x4B, u"Num 4"},     {0x4C, u"Num 5"},      {0x4D, u"Num 6"},
    {0x4E, u"Num +"},     {0x4F, u"Num 1"},     {0x50, u"Num 2"},      {0x51, u"Num 3"},
    {0x52, u"Num 0"},     {0x53, u"Num Del"},   {0x54, u"Sys Req"},    {0x57, u"F11"},
    {0x58, u"F12"},       {0x64, u"F13"},       {0x65, u"F14"},        {0x66, u"F15"},
    {0x67, u"F16"},       {0x68, u"F17"},       {0x69, u"F18"},        {0x6A, u"F19"},
    {0x6B, u"F20"},       {0x6C, u"F21"},       {0x6D, u"F22"},        {0x6E, u"F23"},
    {0x76, u"F24"},
    // Keys named by the character they type.
    {0x02, u"1"}, {0x03, u"2"}, {0x04, u"3"}, {0x05, u"4"}, {0x06, u"5"}, {0x07, u"6"},
    {0x08, u"7"}, {0x09, u"8"}, {0x0A, u"9"}, {0x0B, u"0"}, {0x0C, u"-"}, {0x0D, u"="},
    {0x10, u"Q"}, {0x11, u"W"}, {0x12, u"E"}, {0x13, u"R"}, {0x14, u"T"}, {0x15, u"Y"},
    {0x16, u"U"}, {0x17, u"I"}, {0x18, u"O"}, {0x19, u"P"}, {0x1A, u"["}, {0x1B, u"]"},
    {0x1E, u"A"}, {0x1F, u"S"}, {0x20, u"D"}, {0x21, u"F"}, {0x22, u"G"}, {0x23, u"H"},
    {0x24, u"J"}, {0x25, u"K"}, {0x26, u"L"}, {0x27, u";"}, {0x28, u"'"}, {0x29, u"`"},
    {0x2B, u"\\"}, {0x2C, u"Z"}, {0x2D, u"X"}, {0x2E, u"C"}, {0x2F, u"V"}, {0x30, u"B"},
    {0x31, u"N"}, {0x32, u"M"}, {0x33, u","}, {0x34, u"."}, {0x35, u"/"}, {0x56, u"\\"},
};

constexpr ScanName kExtendedNames[] = {
    {0x1C, u"Num Enter"}, {0x1D, u"Right Ctrl"}, {0x35, u"Num /"},     {0x37, u"Prnt Scrn"},
    {0x38, u"Right Alt"}, {0x45, u"Num Lock"},   {0x46, u"Break"},     {0x47, u"Home"},
    {0x48, u"Up"},        {0x49, u"Page Up"},    {0x4B, u"Left"},      {0x4D, u"Right"},
    {0x4F, u"End"},       {0x50, u"Down"},       {0x51, u"Page Down"}, {0x52, u"Insert"},
    {0x53, u"Delete"},    {0x56, u"Help"},       {0x5B, u"Left Windows"},
    {0x5C, u"Right Windows"}, {0x5D, u"Application"},
};

}  // namespace

uint32_t ScanCodeOfVirtualKey(uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return uint8_t(kLetterScan[vk - 'A']);
  if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
  if (vk == '0') return 0x0B;
  if (vk >= 0x70 && vk <= 0x79) return 0x3B + (vk - 0x70);  // F1 to F10
  if (vk == 0x7A) return 0x57;                              // F11
  if (vk == 0x7B) return 0x58;                              // F12
  if (vk >= 0x7C && vk <= 0x86) return 0x64 + (vk - 0x7C);  // F13 to F23
  if (vk == 0x87) return 0x76;                              // F24
  for (const VkScan& e : kVkScans) {
    if (e.vk == vk) return e.scan;
  }
  return 0;
}

std::u16string NameOfScanCode(uint32_t scan, bool extended) {
  if (scan >= 0x3B && scan <= 0x44) {
    return u"F" + std::u16string(scan == 0x44 ? u"10" : std::u16string(1, char16_t(u'1' + (scan - 0x3B))));
  }
  if (extended) {
    for (const ScanName& e : kExtendedNames) {
      if (e.scan == scan) return e.name;
    }
  }
  for (const ScanName& e : kNames) {
    if (e.scan == scan) return e.name;
  }
  return {};
}

}  // namespace runvex::platform::sim
