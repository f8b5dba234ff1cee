// runvex-capture: cuts a picture for a picture step out of the X screen (tools/capture.h).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "desktop/windows.h"
#include "platform/x11/screen_selection.h"
#include "platform/x11/x11_desktop.h"
#include "tools/capture.h"
#include "tools/recording.h"
#include "tools/version.h"

namespace {

namespace x11 = runvex::platform::x11;
using runvex::platform::Rect;

const char kUsage[] =
    "usage: runvex-capture -o OUT.bmp [--rect X,Y,W,H | --window TITLE-PATTERN]\n"
    "                      [--step OUT.json [--similarity PERCENT] [--region X,Y,W,H]]\n"
    "       runvex-capture --help | --version\n"
    "Writes a picture of a part of the screen for a picture step: the rectangle, the client area\n"
    "of the first window whose title matches the pattern (* any run, ? one character, case\n"
    "ignored), or, with neither, the rectangle dragged with the primary button over the frozen\n"
    "screen (Escape cancels, exit status 1). Prints the rectangle as X,Y,W,H.\n"
    "  -o OUT.bmp            the picture to write\n"
    "  --rect X,Y,W,H        the rectangle to cut\n"
    "  --window TITLE-PATTERN\n"
    "                        the client area of the first window whose title matches\n"
    "  --step OUT.json       also write a picture-search step that finds it, as source\n"
    "  --similarity PERCENT  the step's similarity (default 95)\n"
    "  --region X,Y,W,H      the step searches only there\n"
    "  --help                this text\n"
    "  --version             the version\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "runvex-capture: %s (see runvex-capture --help)\n", why.c_str());
  return 2;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "runvex-capture: %s\n", why.c_str());
  return 1;
}

std::string RectText(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.width()) + "," +
         std::to_string(r.height());
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, step, window;
  Rect rect{}, region{};
  bool have_rect = false, have_window = false, have_region = false;
  int32_t similarity = 95;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::fputs(runvex::tools::VersionLine("runvex-capture").c_str(), stdout);
      return 0;
    }
    if (a != "-o" && a != "--rect" && a != "--window" && a != "--step" && a != "--similarity" && a != "--region")
      return Usage("unknown argument " + a);
    if (i + 1 >= args.size() || args[i + 1].empty()) return Usage("option " + a + " needs a value");
    const std::string& v = args[++i];
    if (a == "-o") {
      out = v;
    } else if (a == "--step") {
      step = v;
    } else if (a == "--window") {
      window = v;
      have_window = true;
    } else if (a == "--rect") {
      if (!runvex::tools::ParseRect(v, &rect)) return Usage("--rect takes X,Y,W,H with a positive size, not " + v);
      have_rect = true;
    } else if (a == "--region") {
      if (!runvex::tools::ParseRect(v, &region))
        return Usage("--region takes X,Y,W,H with a positive size, not " + v);
      have_region = true;
    } else {
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (*end != '\0' || n < 0 || n > 100) return Usage("--similarity takes a percentage 0 to 100, not " + v);
      similarity = int32_t(n);
    }
  }
  if (out.empty()) return Usage("give the picture's file with -o OUT.bmp");
  if (have_rect && have_window) return Usage("--rect and --window exclude each other");
  if (step.empty() && (have_region || similarity != 95)) return Usage("--similarity and --region belong to --step");

  std::unique_ptr<x11::X11Desktop> desktop = x11::X11Desktop::Open();
  if (!desktop) return Fail("cannot open the X display (is DISPLAY set?)");

  runvex::platform::ScreenImage screen;
  if (have_window) {
    runvex::platform::Desktop* previous = runvex::platform::SetCurrent(desktop.get());
    const runvex::platform::WindowHandle found = runvex::desktop::FindWindowByTitle(runvex::base::Utf8ToUtf16(window));
    runvex::platform::SetCurrent(previous);
    if (found == 0) return Fail("no window's title matches \"" + window + "\"");
    if (!x11::ClientArea(desktop->connection(), found, &rect)) return Fail("the window \"" + window + "\" is gone");
    screen = desktop->CaptureScreen();
  } else if (have_rect) {
    screen = desktop->CaptureScreen();
  } else {
    // The picture is what the overlay shows: the screen as it was when it froze.
    screen = desktop->CaptureScreen();
    std::string error;
    switch (x11::SelectRectangle(&rect, error)) {
      case x11::Selection::kSelected: break;
      case x11::Selection::kCancelled: return Fail("the selection was cancelled");
      case x11::Selection::kFailed: return Fail(error);
    }
  }
  const auto picture = runvex::tools::CutPicture(screen, rect);
  if (!picture)
    return Fail("the rectangle " + RectText(rect) + " does not lie on the screen (" + std::to_string(screen.width) +
                "x" + std::to_string(screen.height) + ")");
  const std::vector<uint8_t> bmp = runvex::base::BitmapToBmpBytes(*picture, desktop->ScreenBitsPerPixel());
  std::string error;
  if (!runvex::tools::WriteFileAtomically(out, std::string(bmp.begin(), bmp.end()), error)) return Fail(error);
  if (!step.empty()) {
    runvex::events::EventList list = runvex::tools::PictureStep(bmp, similarity, have_region ? &region : nullptr);
    if (!runvex::tools::WritePictureStep(list, step, out, error)) return Fail(error);
  }
  std::printf("%s\n", RectText(rect).c_str());
  return 0;
}
