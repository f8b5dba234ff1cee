// The record, on the root window, of the keycodes players have lent to characters: pairs of
// the lender's process id and the keycode (CARDINAL, 32 bits each). A player killed before it
// could give its keycodes back (SIGKILL) leaves them bound, and every later player on that
// display would find fewer spare keycodes, or none; the next player to start gives back the
// keycodes of lenders that are gone. Updates are made with the server grabbed, so that players
// on one display do not lose each other's entries.
#pragma once

#include <X11/Xlib.h>

#include <sys/types.h>

#include <vector>

namespace runvex::platform::x11 {

/// The property's name.
inline constexpr char kLentKeycodesProperty[] = "_RUNVEX_LENT_KEYCODES";

/// Adds the keycodes as lent by `owner`.
void RecordLent(Display* display, pid_t owner, const std::vector<KeyCode>& keycodes);

/// Removes `owner`'s entries for the keycodes; all of its entries when `keycodes` is empty.
void ForgetLent(Display* display, pid_t owner, const std::vector<KeyCode>& keycodes = {});

/// Gives back (binds to nothing) every keycode whose lender no longer runs on this machine,
/// unless a running lender holds it too, and removes the lenders' entries. Returns the
/// keycodes given back.
std::vector<KeyCode> ReclaimLentOfGone(Display* display);

}  // namespace runvex::platform::x11
