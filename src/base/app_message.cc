/*
 * Keeps one process-wide handler in a function-local static, built on first use, which
 * SetAppMessageHandler swaps and ShowAppMessage calls when set.
 */
#include "base/app_message.h"

namespace runvex::base {
namespace {
AppMessageHandler& Handler() {
  static AppMessageHandler handler;
  return handler;
}
}  // namespace

void ShowAppMessage(std::u16string_view text) {
  if (Handler()) Handler()(text);
}

AppMessageHandler SetAppMessageHandler(AppMessageHandler handler) {
  AppMessageHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

}  // namespace runvex::base
