// Finding top-level windows by a title pattern, bringing them to the front, and two rectangle
// helpers for placing dialogs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/geometry.h"

namespace runvex::desktop {

/// The first visible, titled window in Z order (not "Progman" or "Button") whose lower-cased
/// title matches the lower-cased pattern; 0 when none does.
platform::WindowHandle FindWindowByTitle(const std::u16string& pattern);
/// "*" any run, "?" one character, exact otherwise; without exponential backtracking.
bool MatchWildcard(std::u16string_view pattern, std::u16string_view text);
/// Restores a minimized window, then brings it to the foreground.
void ActivateWindow(platform::WindowHandle window);
/// The width x height rectangle centred in `outer`.
platform::Rect CenterRect(const platform::Rect& outer, int32_t width, int32_t height);

}  // namespace runvex::desktop
