#include "player/session.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "player/progress_window.h"

namespace runvex::player {
namespace {
Session* g_open = nullptr;
}  // namespace

Session::OpenMark::OpenMark(Session* session) {
  if (g_open != nullptr) {
    // Plug-ins reach the state through one current session: a second would share or clobber
    // the first one's. A program error, not bad input.
    std::fputs("runvex: a player session was opened while another is open; one at a time\n", stderr);
    std::abort();
  }
  g_open = session;
}

Session::OpenMark::~OpenMark() { g_open = nullptr; }

Session::Session(SessionParts parts)
    : open_(this),
      desktop_(parts.desktop),
      desktop_installed_(parts.desktop),
      services_installed_(parts.services),
      messages_installed_(std::move(parts.messages)),
      library_(parts.desktop),
      functions_(library_.sources()) {}

Session::~Session() {
  // A window still open goes first, while the desktop it is shown on and the run state whose
  // lines it is are there; what is left of the object no longer touches either.
  if (CZelProgDlg* window = player_state_.progress_window) {
    window->Destroy();
    player_state_.progress_window = nullptr;
  }
}

Session* Session::Current() { return g_open; }

}  // namespace runvex::player
