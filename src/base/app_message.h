// Application message boxes raised while loading (version, invalid format, missing functions).
// The host decides how they appear: a dialog in a player, a line in a tool, a record in a test.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace runvex::base {

using AppMessageHandler = std::function<void(std::u16string_view text)>;

/// Shows an application message box with an OK button through the current handler.
void ShowAppMessage(std::u16string_view text);

/// Installs a handler and gives back the previous one (the player session installs its own for
/// its life). Without a handler, messages are dropped.
AppMessageHandler SetAppMessageHandler(AppMessageHandler handler);

}  // namespace runvex::base
