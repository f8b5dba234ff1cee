/*
 * Keeps the one pointer to the installed state; SetCurrent only swaps it, so the installer still
 * owns the state object.
 */
#include "desktop/desktop_state.h"

#include <utility>

#include "base/installation.h"

namespace runvex::desktop {
namespace {
DesktopState* g_state = nullptr;
}  // namespace

DesktopState& DesktopState::Current() { return base::InstalledOrStop(g_state, "desktop state"); }

DesktopState* DesktopState::SetCurrent(DesktopState* state) { return std::exchange(g_state, state); }

}  // namespace runvex::desktop
