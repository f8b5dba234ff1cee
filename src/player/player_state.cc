/*
 * Keeps one process-wide pointer to the installed state without owning it; an installer can later
 * restore the pointer that SetCurrent returned.
 */
#include "player/player_state.h"

#include <utility>

#include "base/installation.h"

namespace runvex::player {
namespace {
PlayerState* g_state = nullptr;
}  // namespace

PlayerState& PlayerState::Current() { return base::InstalledOrStop(g_state, "player state"); }

PlayerState* PlayerState::TryCurrent() { return g_state; }

PlayerState* PlayerState::SetCurrent(PlayerState* state) { return std::exchange(g_state, state); }

}  // namespace runvex::player
