#include "desktop/windows.h"

#include <vector>

#include "base/text.h"
#include "platform/desktop.h"

namespace runvex::desktop {
namespace {

// Titles and class names are read into buffers of this many characters.
constexpr size_t kNameLimit = 260;

std::u16string LowerCase(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = base::FoldCase(c);
  return out;
}

std::u16string_view Limited(const std::u16string& s) {
  return base::CutAtNul(std::u16string_view(s).substr(0, kNameLimit));
}

}  // namespace

platform::WindowHandle FindWindowByTitle(const std::u16string& pattern) {
  platform::Desktop& desktop = platform::Current();
  // The pattern ends at its first 0 unit, as the titles do.
  const std::u16string lower_pattern = LowerCase(base::CutAtNul(pattern));
  for (platform::WindowHandle window : desktop.TopLevelWindows()) {
    const std::u16string title_text = desktop.WindowTitle(window);
    std::u16string_view title = Limited(title_text);
    if (title.empty() || !desktop.IsWindowVisible(window)) continue;
    // The desktop's program manager and stray top-level buttons carry titles but are no
    // windows a script means.
    const std::u16string class_text = desktop.WindowClassName(window);
    std::u16string_view class_name = Limited(class_text);
    if (class_name == u"Progman" || class_name == u"Button") continue;
    if (MatchWildcard(lower_pattern, LowerCase(title))) return window;
  }
  return 0;
}

// M(i, j) tells whether pattern[i..] matches text[j..] under the recursive rules:
//   i = P:            j = T
//   j = T:            pattern[i..] is exactly "*"
//   '?':              M(i + 1, j + 1)
//   '*':              some M(i + 1, k) for j <= k < T, else whether i + 1 = P
//   other:            pattern[i] = text[j] and M(i + 1, j + 1)
// Row i depends only on row i + 1, so the pattern is walked from its end with two rows of
// T + 1 values: O(P x T) time, O(T) memory, no recursion.
bool MatchWildcard(std::u16string_view pattern, std::u16string_view text) {
  const size_t P = pattern.size(), T = text.size();
  std::vector<uint8_t> next(T + 1), row(T + 1);
  // Row P: only the end of the text matches the end of the pattern.
  next[T] = 1;
  for (size_t i = P; i-- > 0;) {
    const char16_t c = pattern[i];
    row[T] = (i + 1 == P && c == u'*') ? 1 : 0;
    if (c == u'*') {
      const uint8_t rest_empty = i + 1 == P ? 1 : 0;
      uint8_t any = 0;  // some next[k] for k >= j, k < T
      for (size_t j = T; j-- > 0;) {
        any |= next[j];
        row[j] = any | rest_empty;
      }
    } else {
      for (size_t j = 0; j < T; ++j) row[j] = (c == u'?' || c == text[j]) ? next[j + 1] : 0;
    }
    std::swap(row, next);
  }
  return next[0] != 0;
}

void ActivateWindow(platform::WindowHandle window) {
  platform::Desktop& desktop = platform::Current();
  if (desktop.IsWindowMinimized(window)) desktop.RestoreWindow(window);
  desktop.SetForegroundWindow(window);
}

platform::Rect CenterRect(const platform::Rect& outer, int32_t width, int32_t height) {
  // 64-bit, so extreme rectangles cannot overflow the intermediate differences.
  int32_t left = int32_t(int64_t(outer.left) + (int64_t(outer.right) - outer.left - width) / 2);
  int32_t top = int32_t(int64_t(outer.top) + (int64_t(outer.bottom) - outer.top - height) / 2);
  return {left, top, int32_t(int64_t(left) + width), int32_t(int64_t(top) + height)};
}

}  // namespace runvex::desktop
