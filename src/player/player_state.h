// The player's state in one session beside the invocation stack: the progress window that
// exists and the pictures converted for the screen.
#pragma once

#include "player/picture_cache.h"

namespace runvex::player {

class CZelProgDlg;

struct PlayerState {
  /// The one existing progress window, or null (CZelProgDlg::Instance).
  CZelProgDlg* progress_window = nullptr;
  PictureBitsCache pictures;

  /// The installed state (the player session's).
  static PlayerState& Current();
  /// The installed state, or null: a progress window that outlives its session finds none.
  static PlayerState* TryCurrent();
  /// Installs a state and gives back the previous one.
  static PlayerState* SetCurrent(PlayerState* state);
};

}  // namespace runvex::player
