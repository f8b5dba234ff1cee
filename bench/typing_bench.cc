// Typing into xterm on a real X display (run under tests/x11/with_x.sh), timed from the first
// key until xterm has handed the whole text to the program in it, and checked to be exact:
//   - the player's typing of a text (desktop::TypeText on the X desktop): chars_per_s;
//   - for ASCII, in the same run, the floor: the same keys as XTest events from a client that
//     knows the keymap, sent in one batch with one sync at the end: floor_chars_per_s.
// xterm runs `head -c BYTES` on a raw terminal, so every character reaches the file at once.
#include <benchmark/benchmark.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/text.h"
#include "desktop/keyboard.h"
#include "platform/desktop.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;
using runvex::platform::x11::X11Desktop;
using runvex::platform::x11::testing::ClientWindowTitled;
using runvex::platform::x11::testing::PollFor;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 2,000 printable ASCII characters: letters of both cases, digits, punctuation and spaces.
std::u16string AsciiText() {
  const std::u16string words[] = {u"Order", u"42:", u"2", u"x", u"Rosti,", u"total", u"19.80;",
                                  u"(paid)", u"[ok]", u"#7", u"a+b=c", u"\"q\"", u"~/path",
                                  u"50%", u"Z&Y", u"<tag>", u"{x}", u"it's", u"wait...", u"@home"};
  std::u16string text;
  for (size_t i = 0; text.size() < 2000; ++i) {
    if (!text.empty()) text += u' ';
    text += words[i % std::size(words)];
  }
  text.resize(2000);
  return text;
}

// 200 characters, 19 distinct ones outside ASCII among them.
std::u16string MixedText() {
  const std::u16string special = u"\u00e9\u00fc\u00df\u00c4\u20ac\u00f1\u00e7\u00f8\u00e5\u00e6"
                                 u"\u0142\u017e\u0161\u0107\u00fe\u00f0\u03b1\u03b2\u2013";
  std::u16string text;
  for (size_t i = 0; text.size() < 200; ++i) {
    text += special[i % special.size()];
    text += u"abcdefgh"[i % 8];
    if (i % 3 == 2) text += u' ';
  }
  text.resize(200);
  return text;
}

// xterm with a program that copies BYTES bytes of raw terminal input to a file, again and again.
class Xterm {
 public:
  Xterm(size_t bytes, const std::string& title) : title_(title) {
    out_ = "/tmp/runvex_typing_bench_" + std::to_string(getpid()) + ".txt";
    unlink(out_.c_str());
    const std::string loop = "stty raw -echo; : > '" + out_ + ".ready'; while :; do head -c " + std::to_string(bytes) +
                             " > '" + out_ + ".part' && mv '" + out_ + ".part' '" + out_ +
                             "'; done";
    pid_ = fork();
    if (pid_ == 0) {
      setenv("LC_ALL", "C.UTF-8", 1);
      // Its complaints about missing fonts are not the benchmark's.
      freopen("/dev/null", "w", stderr);
      execlp("xterm", "xterm", "-u8", "-title", title.c_str(), "-e", "sh", "-c", loop.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Xterm() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    unlink(out_.c_str());
    unlink((out_ + ".part").c_str());
    unlink((out_ + ".ready").c_str());
  }

  // Waits for the window and gives it the focus; false when it never came.
  bool Focus(Display* d) {
    Window window = 0;
    if (pid_ <= 0 || !PollFor([&] { return (window = ClientWindowTitled(d, title_)) != 0; }, 60))
      return false;
    const std::string ready = out_ + ".ready";
    return PollFor([&] { return access(ready.c_str(), F_OK) == 0; }, 60) && PollFor([&] {
      XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
      XSync(d, False);
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(d, &focus, &revert);
      return focus == window;
    }, 60);
  }

  void Clear() { unlink(out_.c_str()); }
  // Waits for the whole text; what arrived, empty when nothing did in time.
  std::string Received() {
    struct stat st {};
    if (!PollFor([&] { return stat(out_.c_str(), &st) == 0; }, 120)) return std::string();
    return ReadFile(out_);
  }

 private:
  std::string title_;
  std::string out_;
  pid_t pid_ = -1;
};

struct Setup {
  std::unique_ptr<X11Desktop> desktop;
  runvex::platform::Desktop* previous = nullptr;
  Setup() : desktop(X11Desktop::Open()) {
    if (desktop) previous = runvex::platform::SetCurrent(desktop.get());
  }
  ~Setup() {
    if (desktop) runvex::platform::SetCurrent(previous);
  }
};

// Types `text` once per iteration as the player does, timed; with `floor`, first the same keys
// from the floor client, timed as well, into the same xterm.
void RunTyping(benchmark::State& state, const std::u16string& text, bool floor) {
  Setup setup;
  if (!setup.desktop) {
    state.SkipWithError("no X display: run under tests/x11/with_x.sh");
    return;
  }
  Display* d = setup.desktop->connection().display();
  const std::string expected = runvex::base::Utf16ToUtf8(text);
  Xterm xterm(expected.size(), "typing target");
  if (!xterm.Focus(d)) {
    state.SkipWithError("xterm did not come up with the focus");
    return;
  }
  // Keycodes of the floor client, found before the clock runs.
  struct Stroke {
    KeyCode key;
    bool shift;
  };
  std::vector<Stroke> strokes;
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  if (floor) {
    for (char16_t c : text) {
      const KeySym sym = c == u' ' ? XK_space : KeySym(c);
      const KeyCode key = XKeysymToKeycode(d, sym);
      if (key == 0) {
        state.SkipWithError("the floor types ASCII only");
        return;
      }
      strokes.push_back({key, XkbKeycodeToKeysym(d, key, 0, 0) != sym});
    }
  }
  double floor_seconds = 0;
  for (auto _ : state) {
    if (floor) {
      xterm.Clear();
      const auto start = Clock::now();
      for (const Stroke& s : strokes) {
        if (s.shift) XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XTestFakeKeyEvent(d, s.key, True, CurrentTime);
        XTestFakeKeyEvent(d, s.key, False, CurrentTime);
        if (s.shift) XTestFakeKeyEvent(d, shift, False, CurrentTime);
      }
      XSync(d, False);
      const bool same = xterm.Received() == expected;
      floor_seconds += std::chrono::duration<double>(Clock::now() - start).count();
      if (!same) {
        state.SkipWithError("xterm received a different text from the floor client");
        return;
      }
    }
    xterm.Clear();
    const auto start = Clock::now();
    runvex::desktop::TypeText(text);
    const bool same = xterm.Received() == expected;
    const auto end = Clock::now();
    if (!same) {
      state.SkipWithError("xterm received a different text");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["chars_per_s"] =
      benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate);
  if (floor && floor_seconds > 0) {
    state.counters["floor_chars_per_s"] =
        double(text.size()) * double(state.iterations()) / floor_seconds;
  }
}

void BM_TypeAscii(benchmark::State& state) { RunTyping(state, AsciiText(), true); }
void BM_TypeNonAscii(benchmark::State& state) { RunTyping(state, MixedText(), false); }

// One text per run, each with a player fresh from start (nothing lent yet), five runs each.
BENCHMARK(BM_TypeAscii)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeNonAscii)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace
