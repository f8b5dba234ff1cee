// Screen capture on a real X display (run under tests/x11/with_x.sh: Xvfb 1920x1080x24), and a
// picture search that includes its capture, as a picture step's every attempt does.
#include <benchmark/benchmark.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "desktop/picture_search.h"
#include "platform/x11/connection.h"
#include "platform/x11/screen.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_test_util.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

using runvex::desktop::SearchPictureIn;
using runvex::desktop::SearchResult;
using runvex::base::PictureBits;
using runvex::platform::ScreenImage;
using runvex::platform::x11::Connection;
using runvex::platform::x11::Screen;
using runvex::platform::x11::X11Desktop;
using runvex::platform::x11::testing::Player;

void BM_CaptureScreen(benchmark::State& state) {
  if (Player() == nullptr) {
    state.SkipWithError("no X display: run under tests/x11/with_x.sh");
    return;
  }
  Screen screen(*Player(), state.range(0) != 0);
  ScreenImage image = screen.CaptureScreen();
  if (image.bytes == nullptr) {
    state.SkipWithError("the screen cannot be captured");
    return;
  }
  for (auto _ : state) {
    image = screen.CaptureScreen();
    benchmark::DoNotOptimize(image.bytes);
    benchmark::ClobberMemory();
  }
  state.counters["shm"] = screen.using_shared_memory() ? 1 : 0;
  state.SetLabel(std::to_string(image.width) + "x" + std::to_string(image.height) + "x" +
                 std::to_string(image.bits_per_pixel));
  state.SetBytesProcessed(int64_t(state.iterations()) * image.width * image.height *
                          image.bits_per_pixel / 8);
}
BENCHMARK(BM_CaptureScreen)->Arg(1)->Arg(0)->ArgName("shm")->Unit(benchmark::kMillisecond);

// A capture beside its floor, one XShmGetImage of the whole root into a segment made beforehand
// on the same connection, the two taken in turn; the counters give their medians in
// milliseconds and the requests a capture sends (each round trip is one).
void BM_CaptureBesideOneShmGetImage(benchmark::State& state) {
  if (Player() == nullptr) {
    state.SkipWithError("no X display: run under tests/x11/with_x.sh");
    return;
  }
  Display* d = Player()->display();
  Screen screen(*Player());
  const ScreenImage first = screen.CaptureScreen();
  if (first.bytes == nullptr || !screen.using_shared_memory()) {
    state.SkipWithError("no shared-memory capture");
    return;
  }
  XShmSegmentInfo info{};
  XImage* image = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)),
                                  unsigned(DefaultDepth(d, DefaultScreen(d))), ZPixmap, nullptr,
                                  &info, unsigned(first.width), unsigned(first.height));
  info.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(image->height), IPC_CREAT | 0600);
  info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  info.readOnly = False;
  XShmAttach(d, &info);
  XSync(d, False);
  shmctl(info.shmid, IPC_RMID, nullptr);
  using Clock = std::chrono::steady_clock;
  std::vector<double> capture, floor;
  unsigned long requests = 0;
  for (auto _ : state) {
    const unsigned long before = NextRequest(d);
    auto t0 = Clock::now();
    const ScreenImage shot = screen.CaptureScreen();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    requests += NextRequest(d) - before;
    benchmark::DoNotOptimize(shot.bytes);
    capture.push_back(ms);
    state.SetIterationTime(ms / 1000);
    t0 = Clock::now();
    XShmGetImage(d, Player()->root(), image, 0, 0, AllPlanes);
    floor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    benchmark::ClobberMemory();
  }
  XShmDetach(d, &info);
  XSync(d, False);
  shmdt(info.shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["measured_ms"] = median(capture);
  state.counters["floor_ms"] = median(floor);
  state.counters["requests"] = double(requests) / double(std::max<int64_t>(state.iterations(), 1));
  state.SetLabel("floor: one XShmGetImage");
}
BENCHMARK(BM_CaptureBesideOneShmGetImage)->UseManualTime()->Iterations(400)->Unit(benchmark::kMillisecond);

// Capture, then search for a 32 x 32 picture: absent from the screen (every position is
// tried, the worst case) or present at the bottom-right (found at the end of the scan).
void BM_SearchPictureWithCapture(benchmark::State& state) {
  if (Player() == nullptr) {
    state.SkipWithError("no X display: run under tests/x11/with_x.sh");
    return;
  }
  Screen screen(*Player());
  const ScreenImage first = screen.CaptureScreen();
  if (first.bytes == nullptr || first.width < 64 || first.height < 64) {
    state.SkipWithError("the screen cannot be captured");
    return;
  }
  const bool present = state.range(0) != 0;
  // A patch of a colour of its own at the bottom-right: the found case scans almost the whole
  // screen before it reaches the match.
  Display* d = Player()->display();
  XColor colour{};
  colour.red = 0x3500;
  colour.green = 0xA700;
  colour.blue = 0xC100;
  XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &colour);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = colour.pixel;
  const Window patch = XCreateWindow(d, Player()->root(), first.width - 40, first.height - 40, 40, 40, 0,
                                     CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, patch);
  XSync(d, False);
  ScreenImage shown = screen.CaptureScreen();
  const int32_t bpp = shown.bits_per_pixel / 8;
  const ScreenImage& first_shown = shown;
  PictureBits picture{{}, 32, 32, first.bits_per_pixel};
  for (int32_t y = 0; y < 32; ++y) {
    const uint8_t* row = first_shown.bytes +
                         (size_t(first_shown.height - 36 + y) * first_shown.width + first_shown.width - 36) * bpp;
    picture.bits.insert(picture.bits.end(), row, row + 32 * bpp);
  }
  if (!present) {
    // Colours no part of a plain virtual desktop has, varied so no single pixel repeats.
    for (size_t i = 0; i < picture.bits.size(); ++i) picture.bits[i] = uint8_t(0x35 + i * 7);
  }
  SearchResult result;
  for (auto _ : state) {
    const ScreenImage image = screen.CaptureScreen();
    result = SearchPictureIn(image, picture, 12, std::nullopt, std::nullopt, std::nullopt);
    benchmark::DoNotOptimize(result);
  }
  XDestroyWindow(d, patch);
  XSync(d, False);
  if (result.found != present) state.SkipWithError("the picture was not where it should be");
  state.SetLabel(present ? "found at bottom-right" : "absent");
}
BENCHMARK(BM_SearchPictureWithCapture)->Arg(0)->Arg(1)->ArgName("present")->Unit(benchmark::kMillisecond);

// The first picture search of a process beside a later one in the same process (capture and
// search of an absent 32 x 32 picture each): every iteration starts a process that opens the
// X desktop, as a player does, and times both; a second process times its first search after
// a wait of 50 ms, as a picture step after a step's delay does. Counters first_ms, later_ms and
// first_after_wait_ms, medians. Run it alone (a filter): the process that forks must not have
// the display open.
namespace first_search {

// In a child: [first, later] without a wait, or [first after the wait, -] with one. -1: no
// display or no capture.
void TimeSearches(bool wait_first, double (&ms)[2]) {
  std::unique_ptr<X11Desktop> desktop = X11Desktop::Open();
  if (!desktop) return;
  PictureBits picture{std::vector<uint8_t>(32 * 32 * 4), 32, 32, 32};
  for (size_t i = 0; i < picture.bits.size(); ++i) picture.bits[i] = uint8_t(0x35 + i * 7);
  if (wait_first) desktop->SleepUntilStop(50);
  for (double& t : ms) {
    const auto t0 = std::chrono::steady_clock::now();
    const ScreenImage image = desktop->CaptureScreen();
    const SearchResult r = SearchPictureIn(image, picture, 12, std::nullopt, std::nullopt, std::nullopt);
    benchmark::DoNotOptimize(r);
    t = image.bytes ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() : -1;
    if (wait_first) break;
  }
}

// The child's two figures; false when it gave none.
bool InAProcess(bool wait_first, double (&ms)[2]) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    double out[2] = {-1, -1};
    TimeSearches(wait_first, out);
    const ssize_t written = write(fds[1], out, sizeof out);
    _exit(written == ssize_t(sizeof out) ? 0 : 1);
  }
  close(fds[1]);
  const bool got = pid > 0 && read(fds[0], ms, sizeof ms) == ssize_t(sizeof ms);
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return got && ms[0] >= 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace first_search

void BM_FirstSearchOfAProcess(benchmark::State& state) {
  std::vector<double> first, later, after_wait;
  for (auto _ : state) {
    double ms[2] = {-1, -1}, waited[2] = {-1, -1};
    if (!first_search::InAProcess(false, ms) || ms[1] < 0 || !first_search::InAProcess(true, waited)) {
      return state.SkipWithError("no X display or no capture: run under tests/x11/with_x.sh");
    }
    first.push_back(ms[0]);
    later.push_back(ms[1]);
    after_wait.push_back(waited[0]);
  }
  state.counters["first_ms"] = first_search::Median(first);
  state.counters["later_ms"] = first_search::Median(later);
  state.counters["first_after_wait_ms"] = first_search::Median(after_wait);
}
BENCHMARK(BM_FirstSearchOfAProcess)->Iterations(11)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
