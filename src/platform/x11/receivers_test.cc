// gtest first: Xlib's macros (None, Bool, ...) break its headers.
#include <gtest/gtest.h>

#include "platform/x11/receivers.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/x11/x11_test_util.h"

namespace runvex::platform::x11 {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::ClientWindowTitled;
using testing::Player;
using testing::PollFor;
using testing::TestDisplay;
using Clock = std::chrono::steady_clock;

std::string ThisProgramsFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, size_t(n));
  return path.substr(0, path.rfind('/'));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The state letter of a process (T when stopped), 0 when it is gone.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t at = stat.rfind(')');
  return at == std::string::npos || at + 2 >= stat.size() ? 0 : stat[at + 2];
}

bool HasWmState(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool has = XGetWindowProperty(d, w, XInternAtom(d, "WM_STATE", False), 0, 2, False,
                                      AnyPropertyType, &type, &format, &items, &after, &data) ==
                       Success && type != None;
  if (data) XFree(data);
  return has;
}

Window Parent(Display* d, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}

// A program that receives keys: x11_lookup_target, with the keyboard focus.
class ReceiversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Player() == nullptr) GTEST_SKIP() << "no X display";
    test_ = TestDisplay();
    ASSERT_NE(test_, nullptr);
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!out_.empty()) {
      unlink(out_.c_str());
      unlink((out_ + ".tmp").c_str());
      unlink((out_ + ".busy").c_str());
      unlink((out_ + ".busy.tmp").c_str());
    }
  }

  // Starts the program with `options` and gives its window the focus.
  void StartProgram(const std::string& title, std::vector<std::string> options = {}) {
    out_ = "/tmp/runvex_receivers_test_" + std::to_string(getpid()) + ".txt";
    unlink(out_.c_str());
    const std::string program = ThisProgramsFolder() + "/x11_lookup_target";
    options.insert(options.begin(), program);
    options.push_back(title);
    options.push_back(out_);
    std::vector<char*> argv;
    for (std::string& o : options) argv.push_back(o.data());
    argv.push_back(nullptr);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    ASSERT_TRUE(PollFor([&] { return (window_ = ClientWindowTitled(test_, title)) != 0; }, 20))
        << "no window from " << program;
    ASSERT_TRUE(PollFor([&] { return HasWmState(test_, window_); }, 20));
    XSetInputFocus(test_, window_, RevertToPointerRoot, CurrentTime);
    XSync(test_, False);
    ASSERT_TRUE(PollFor([&] {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(test_, &focus, &revert);
      return focus == window_;
    }, 20));
  }

  void Stop() {
    kill(pid_, SIGSTOP);
    ASSERT_TRUE(PollFor([&] { return ProcessState(pid_) == 'T'; }, 20));
  }

  Display* test_ = nullptr;
  pid_t pid_ = -1;
  Window window_ = 0;
  std::string out_;
};

// Programs answer pings to the root window after the events before them: a change waits for
// that answer, and only for as long as the program can give it.
TEST_F(ReceiversTest, AStoppedProgramHoldsTheChangeUntilItAnswers) {
  StartProgram("receiver answers");
  KeyReceivers receivers(*Player(), {seconds(60), seconds(60), seconds(60)});
  Stop();
  receivers.NoteSent(1);
  Clock::time_point retry;
  // Even a keycode never used waits: the program must be done with the last change first.
  EXPECT_FALSE(receivers.Handled({}, &retry));
  EXPECT_FALSE(receivers.Handled({1, Clock::now()}, &retry));
  kill(pid_, SIGCONT);
  EXPECT_TRUE(receivers.Await({1, Clock::now()}));
  // Proven once, it is not asked again.
  EXPECT_TRUE(receivers.Handled({1, Clock::now()}, &retry));
}

TEST_F(ReceiversTest, AProgramThatDoesNotAnswerPingsIsGivenTime) {
  StartProgram("receiver silent", {"--no-ping"});
  // Long enough that no pause of a loaded machine between two calls here outlasts it.
  const KeyReceivers::Limits limits{seconds(60), seconds(60), seconds(2)};
  KeyReceivers receivers(*Player(), limits);
  receivers.NoteSent(1);
  const auto sent = Clock::now();
  Clock::time_point retry;
  // A keycode it got no events for can change at once; its own keycode waits out the time.
  EXPECT_TRUE(receivers.Handled({}, &retry));
  EXPECT_FALSE(receivers.Handled({1, sent}, &retry));
  EXPECT_LE(retry, sent + limits.unproven + milliseconds(50));
  EXPECT_TRUE(receivers.Await({1, sent}));
  EXPECT_GE(Clock::now() - sent, limits.unproven);
}

TEST_F(ReceiversTest, AHungProgramIsWaitedForOnlyOnce) {
  StartProgram("receiver hung");
  const KeyReceivers::Limits limits{milliseconds(500), seconds(60), seconds(60)};
  KeyReceivers receivers(*Player(), limits);
  Stop();
  receivers.NoteSent(1);
  const auto start = Clock::now();
  EXPECT_FALSE(receivers.Await({})) << "no answer cannot count as proof";
  EXPECT_GE(Clock::now() - start, limits.ping);
  // From now on it is a program that does not answer: time alone decides.
  receivers.NoteSent(2);
  Clock::time_point retry;
  EXPECT_TRUE(receivers.Handled({}, &retry));
  EXPECT_FALSE(receivers.Handled({2, Clock::now()}, &retry));
}

// A program busy on the CPU (or starved of it) answers late, but it answers: it is waited for
// as long as its process keeps working, past the time a stopped one is given.
TEST_F(ReceiversTest, ABusyProgramIsWaitedForWhileItWorks) {
  StartProgram("receiver busy", {"--busy-after", "1", "5000"});
  const KeyReceivers::Limits limits{milliseconds(2000), seconds(60), seconds(60)};
  KeyReceivers receivers(*Player(), limits);
  // One key keeps it busy for five seconds once it has handled it.
  const KeyCode a = XKeysymToKeycode(test_, XK_a);
  ASSERT_NE(a, 0);
  XTestFakeKeyEvent(test_, a, True, CurrentTime);
  XTestFakeKeyEvent(test_, a, False, CurrentTime);
  XSync(test_, False);
  receivers.NoteSent(1);
  // The key reached it: the focus was where the player looks.
  ASSERT_TRUE(PollFor([&] { return ReadFile(out_) == "a"; }, 60)) << "the key went elsewhere";
  EXPECT_TRUE(receivers.Await({1, Clock::now()})) << "taken for hung while it worked";
  // It cannot answer before it is done.
  EXPECT_EQ(access((out_ + ".busy").c_str(), F_OK), 0) << "the answer came before the work ended";
}

TEST_F(ReceiversTest, AProgramThatHasGoneHoldsNothing) {
  StartProgram("receiver gone");
  KeyReceivers receivers(*Player(), {seconds(60), seconds(60), seconds(60)});
  Stop();
  receivers.NoteSent(1);
  Clock::time_point retry;
  EXPECT_FALSE(receivers.Handled({}, &retry));
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  // Its window goes with its connection; nothing waits for the limits then.
  EXPECT_TRUE(receivers.Await({1, Clock::now()}));
}

// The window that answers for the keys is the client window with WM_STATE, wherever in its
// tree the focus is; without one, the top-level window.
TEST_F(ReceiversTest, ClientOfFindsTheClientWindow) {
  Display* d = test_;
  const Window root = DefaultRootWindow(d);
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  Atom ping[2] = {XInternAtom(d, "WM_DELETE_WINDOW", False), XInternAtom(d, "_NET_WM_PING", False)};
  std::vector<Window> made;
  auto make = [&](Window parent, bool override_redirect) {
    XSetWindowAttributes a{};
    a.override_redirect = override_redirect;
    Window w = XCreateWindow(d, parent, 10, 10, 100, 80, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect, &a);
    made.push_back(w);
    return w;
  };
  // Managed top-levels, one listing _NET_WM_PING, each with a child and a grandchild.
  const Window pinging = make(root, false);
  XChangeProperty(d, pinging, protocols, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(ping), 2);
  const Window quiet = make(root, false);
  XChangeProperty(d, quiet, protocols, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(ping), 1);
  const Window pinging_child = make(pinging, false);
  const Window pinging_grandchild = make(pinging_child, false);
  const Window quiet_child = make(quiet, false);
  // An override-redirect window (a menu) has no WM_STATE.
  const Window menu = make(root, true);
  const Window menu_child = make(menu, false);
  for (Window w : {pinging_child, pinging_grandchild, quiet_child, menu_child}) XMapWindow(d, w);
  for (Window w : {pinging, quiet, menu}) XMapWindow(d, w);
  XSync(d, False);
  ASSERT_TRUE(PollFor([&] { return HasWmState(d, pinging) && HasWmState(d, quiet); }, 20));
  Window frame = 0;
  ASSERT_TRUE(PollFor([&] { return (frame = Parent(d, pinging)) != root && frame != 0; }, 20))
      << "the window manager did not frame the window";

  struct Case {
    const char* what;
    Window focus;
    Window client;
    bool pings;
  };
  const Case cases[] = {
      {"the client itself", pinging, pinging, true},
      {"a child", pinging_child, pinging, true},
      {"a grandchild", pinging_grandchild, pinging, true},
      {"the frame", frame, pinging, true},
      {"a client without the ping", quiet_child, quiet, false},
      {"an override-redirect window's child", menu_child, menu, false},
      {"nothing", 0, 0, false},
  };
  KeyReceivers receivers(*Player());
  for (const Case& c : cases) {
    bool pings = !c.pings;
    EXPECT_EQ(receivers.ClientOf(c.focus, &pings), c.client) << c.what;
    EXPECT_EQ(pings, c.pings) << c.what;
  }
  bool pings = true;
  EXPECT_EQ(receivers.ClientOf(0x7fffff0, &pings), Window(0)) << "a window that does not exist";
  EXPECT_FALSE(pings);
  for (auto it = made.rbegin(); it != made.rend(); ++it) XDestroyWindow(d, *it);
  XSync(d, False);
}

}  // namespace
}  // namespace runvex::platform::x11
