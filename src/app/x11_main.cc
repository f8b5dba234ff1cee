// runvex: the player on the real Linux desktop (X11). Like every player it has no command line:
// what it plays is the package appended to its own file.
#include <cstdio>

#include "app/runvex_app.h"
#include "platform/posix/services.h"
#include "platform/x11/x11_desktop.h"

int main(int, char**) {
  std::unique_ptr<runvex::platform::x11::X11Desktop> desktop =
      runvex::platform::x11::X11Desktop::Open();
  if (!desktop) {
    std::fprintf(stderr, "runvex: cannot open the X display (is DISPLAY set?)\n");
    return 1;
  }
  runvex::platform::posix::SystemServices services;
  runvex::app::CRunvexApp app(desktop.get(), services.services());
  const int status = app.Run();
  // Ended by a signal after its orderly stop: the status a shell gives a process the signal
  // ended.
  if (const int sig = desktop->TerminationSignal()) return 128 + sig;
  return status;
}
