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

/// Installs a handler and gives back the previous one. Without a handler, messages are dropped.
AppMessageHandler SetAppMessageHandler(AppMessageHandler handler);

/// Installs a handler for the life of the object (tests, tools).
class ScopedAppMessageHandler {
 public:
  explicit ScopedAppMessageHandler(AppMessageHandler h) : previous_(SetAppMessageHandler(std::move(h))) {}
  ~ScopedAppMessageHandler() { SetAppMessageHandler(std::move(previous_)); }
  ScopedAppMessageHandler(const ScopedAppMessageHandler&) = delete;
  ScopedAppMessageHandler& operator=(const ScopedAppMessageHandler&) = delete;

 private:
  AppMessageHandler previous_;
};

}  // namespace runvex::base
