// gtest first: Xlib's macros (None, Bool) break its headers.
#include <gtest/gtest.h>

#include "platform/x11/clipboard.h"

#include <FL/Fl.H>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/text.h"
#include "platform/x11/keymap.h"
#include "platform/x11/pump.h"

namespace runvex::platform::x11 {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A text of about two megabytes with two-, three- and four-byte characters: above the one-request
// size on both sides, so it goes by INCR whichever program serves it.
std::u16string LargeText() {
  std::u16string unit = u"line é€例 \U0001F600 0123456789 abcdefghijklmnopqrstuvwxyz\n";
  std::u16string text;
  while (text.size() < 1'100'000) text += unit;
  return text;
}

// The answer to a selection request that hands nothing over; an owner that does hand the text
// over sets the property.
XSelectionEvent RefusalOf(const XSelectionRequestEvent& r) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = r.requestor;
  reply.selection = r.selection;
  reply.target = r.target;
  reply.time = r.time;
  reply.property = None;
  return reply;
}

// An owner on a connection and thread of its own that offers only UTF8_STRING (or nothing at
// all) and refuses every other target.
class Utf8OnlyOwner {
 public:
  Utf8OnlyOwner(std::string text, bool refuse_all)
      : text_(std::move(text)), refuse_all_(refuse_all) {
    display_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_, CurrentTime);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    XSync(display_, False);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Utf8OnlyOwner() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }

 private:
  void Serve() {
    while (!stop_) {
      if (XPending(display_) == 0) {
        std::this_thread::sleep_for(milliseconds(2));
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != SelectionRequest) continue;
      const XSelectionRequestEvent& r = event.xselectionrequest;
      XSelectionEvent reply = RefusalOf(r);
      if (!refuse_all_ && r.target == utf8_) {
        XChangeProperty(display_, r.requestor, r.property, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data()), int(text_.size()));
        reply.property = r.property;
      }
      XSendEvent(display_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
      XFlush(display_);
    }
  }

  std::string text_;
  bool refuse_all_;
  Display* display_ = nullptr;
  Window window_ = 0;
  Atom utf8_ = None;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A clipboard manager in a process of its own: when asked to save the clipboard (SAVE_TARGETS),
// it copies the owner's UTF8_STRING text, answers "done", and from then on serves the text
// itself, as managers keep what a program copied once the program has gone. It ends after
// `seconds`. Writes a byte to `ready_fd` once it owns CLIPBOARD_MANAGER.
[[noreturn]] void RunClipboardManager(int ready_fd, int seconds) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) _exit(2);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom manager = XInternAtom(d, "CLIPBOARD_MANAGER", False);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom save = XInternAtom(d, "SAVE_TARGETS", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom targets = XInternAtom(d, "TARGETS", False);
  const Atom copy = XInternAtom(d, "_MANAGER_COPY", False);
  XSetSelectionOwner(d, manager, w, CurrentTime);
  XSync(d, False);
  (void)!write(ready_fd, "r", 1);
  std::string kept;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    if (XPending(d) == 0) {
      std::this_thread::sleep_for(milliseconds(2));
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != SelectionRequest) continue;
    const XSelectionRequestEvent r = e.xselectionrequest;
    XSelectionEvent reply = RefusalOf(r);
    if (r.selection == manager && r.target == save) {
      XConvertSelection(d, clipboard, utf8, copy, w, CurrentTime);
      XEvent n;
      const auto limit = Clock::now() + std::chrono::seconds(30);
      bool got = false;
      while (Clock::now() < limit && !got) {
        got = XCheckTypedWindowEvent(d, w, SelectionNotify, &n);
        if (!got) std::this_thread::sleep_for(milliseconds(2));
      }
      if (got && n.xselection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, w, copy, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                           &after, &data);
        if (data) {
          kept.assign(reinterpret_cast<char*>(data), items);
          XFree(data);
        }
        reply.property = r.property != None ? r.property : r.target;
        XChangeProperty(d, r.requestor, reply.property, XA_ATOM, 32, PropModeReplace, nullptr, 0);
      }
      XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
      XSync(d, False);
      // The owner is ending: take the clipboard over.
      XSetSelectionOwner(d, clipboard, w, CurrentTime);
      XSync(d, False);
      continue;
    }
    if (r.selection == clipboard && (r.target == utf8 || r.target == targets)) {
      if (r.target == utf8) {
        XChangeProperty(d, r.requestor, r.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(kept.data()), int(kept.size()));
      } else {
        const Atom list[] = {targets, utf8};
        XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list), 2);
      }
      reply.property = r.property;
    }
    XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XSync(d, False);
  }
  _exit(0);
}

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Open()) << "needs an X display (tests/x11/with_x.sh)";
    clipboard_ = std::make_unique<Clipboard>(x_);
    keymap_ = std::make_unique<Keymap>(x_);
    pump_ = std::make_unique<Pump>(x_, *keymap_);
    other_ = XOpenDisplay(nullptr);
    ASSERT_NE(other_, nullptr);
    clipboard_atom_ = XInternAtom(other_, "CLIPBOARD", False);
  }
  void TearDown() override {
    pump_.reset();
    clipboard_.reset();
    if (other_) XCloseDisplay(other_);
  }

  Window Owner() { return XGetSelectionOwner(other_, clipboard_atom_); }

  // Runs `command` with `input` on its stdin and gives its stdout and exit status, pumping the
  // player's events all the while (so that a reader of the player's clipboard is served).
  int RunPumping(const std::string& command, const std::string& input, std::string* output,
                 bool pump = true) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    int to_child = in[1];
    if (input.empty()) {
      close(to_child);
      to_child = -1;
    }
    bool out_open = true;
    output->clear();
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while ((out_open || to_child >= 0) && Clock::now() < deadline) {
      if (pump) pump_->PumpMessages();
      pollfd fds[2] = {{out[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
      poll(fds, to_child >= 0 ? 2 : 1, 5);
      if (to_child >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
        const ssize_t n = write(to_child, input.data() + written, input.size() - written);
        if (n > 0) written += size_t(n);
        if (n < 0 && errno != EAGAIN) written = input.size();
        if (written == input.size()) {
          close(to_child);
          to_child = -1;
        }
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[65536];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) output->append(buffer, size_t(n));
        if (n == 0 || (n < 0 && errno != EAGAIN)) out_open = false;
      }
    }
    if (to_child >= 0) close(to_child);
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      if (pump) pump_->PumpMessages();
      std::this_thread::sleep_for(milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Another program (xclip, which stays behind to serve) takes the clipboard with `bytes`.
  // Asserts: callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void OtherProgramCopies(const std::string& bytes, const std::string& target = "UTF8_STRING",
                          bool pump = true) {
    const Window before = Owner();
    std::string ignored;
    // Its stdout goes elsewhere: the half that stays behind would keep our pipe open.
    ASSERT_EQ(RunPumping("xclip -selection clipboard -i -t " + target + " >/dev/null", bytes,
                         &ignored, pump),
              0);
    // xclip's background half takes the selection after its foreground half has ended.
    const auto deadline = Clock::now() + milliseconds(30000);
    while (Clock::now() < deadline) {
      const Window now = Owner();
      if (now != None && now != before && now != x_.utility_window()) break;
      std::this_thread::sleep_for(milliseconds(5));
    }
    const Window owner = Owner();
    ASSERT_NE(owner, None);
    ASSERT_NE(owner, before);
  }

  // A window of another client that owns the clipboard and never answers.
  Window TakeSilently() {
    const Window w = XCreateSimpleWindow(other_, DefaultRootWindow(other_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(other_, clipboard_atom_, w, CurrentTime);
    XSync(other_, False);
    return w;
  }

  Connection x_;
  std::unique_ptr<Clipboard> clipboard_;
  std::unique_ptr<Keymap> keymap_;
  std::unique_ptr<Pump> pump_;
  Display* other_ = nullptr;
  Atom clipboard_atom_ = None;
};

TEST_F(ClipboardTest, OthersReadThePlayersText) {
  const std::u16string texts[] = {u"hello, world", u"é€例", u"two\r\nlines\n", u"", LargeText()};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(text.size());
    ASSERT_TRUE(clipboard_->SetClipboardText(text));
    EXPECT_EQ(Owner(), x_.utility_window());
    std::string out;
    ASSERT_EQ(RunPumping("xclip -selection clipboard -o", "", &out), 0);
    EXPECT_TRUE(out == base::Utf16ToUtf8(text)) << out.size() << " bytes read";
  }
}

// A clipboard manager keeps the player's text once the player has gone.
TEST_F(ClipboardTest, ManagerKeepsTheTextAfterThePlayer) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t manager = fork();
  ASSERT_GE(manager, 0);
  if (manager == 0) RunClipboardManager(ready[1], 60);
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  ASSERT_TRUE(clipboard_->SetClipboardText(u"kept é€例"));
  pump_.reset();
  clipboard_.reset();  // the player ends
  std::string out;
  EXPECT_EQ(RunPumping("xclip -selection clipboard -o", "", &out, /*pump=*/false), 0);
  EXPECT_EQ(out, "kept é€例");
  kill(manager, SIGKILL);
  waitpid(manager, nullptr, 0);
}

TEST_F(ClipboardTest, ServesEachTextTarget) {
  ASSERT_TRUE(clipboard_->SetClipboardText(u"é€例 x\U0001F600"));
  struct Case {
    const char* target;
    std::string expected;
  };
  const Case cases[] = {
      {"UTF8_STRING", "é€例 x\U0001F600"},
      {"'text/plain;charset=utf-8'", "é€例 x\U0001F600"},
      {"TEXT", "é€例 x\U0001F600"},
      // Latin-1: what it cannot hold becomes one '?' per character.
      {"STRING", "\xE9?? x?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string out;
    ASSERT_EQ(RunPumping(std::string("xclip -selection clipboard -o -t ") + c.target, "", &out), 0);
    EXPECT_EQ(out, c.expected);
  }
  std::string targets;
  ASSERT_EQ(RunPumping("xclip -selection clipboard -o -t TARGETS", "", &targets), 0);
  for (const char* name : {"TARGETS", "UTF8_STRING", "STRING", "TEXT", "TIMESTAMP"}) {
    EXPECT_NE(targets.find(name), std::string::npos) << name << " in " << targets;
  }
  // A target we have no conversion for is refused: xclip gets nothing.
  std::string png;
  RunPumping("xclip -selection clipboard -o -t image/png", "", &png);
  EXPECT_TRUE(png.empty());
}

TEST_F(ClipboardTest, PlayerReadsOthersText) {
  const std::u16string texts[] = {u"plain ascii", u"é€例", u"x\U0001F600y", LargeText()};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(text.size());
    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies(base::Utf16ToUtf8(text)));
    std::u16string read = u"stale";
    ASSERT_TRUE(clipboard_->GetClipboardText(&read));
    EXPECT_TRUE(read == text) << read.size() << " units read";
  }
}

TEST_F(ClipboardTest, LatinOnlyOwnerIsReadAsLatin1) {
  // xclip offering only STRING refuses UTF8_STRING; the player asks again for STRING.
  ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("\xE9t\xE9 \xA9", "STRING"));
  std::u16string read;
  ASSERT_TRUE(clipboard_->GetClipboardText(&read));
  EXPECT_EQ(read, u"été ©");
}

TEST_F(ClipboardTest, OwnTextComesBackAndEndsAtItsFirstNul) {
  const std::u16string with_nul(u"ab\0cd", 5);
  ASSERT_TRUE(clipboard_->SetClipboardText(with_nul));
  std::u16string read;
  ASSERT_TRUE(clipboard_->GetClipboardText(&read));
  EXPECT_EQ(read, u"ab");
  std::string out;
  ASSERT_EQ(RunPumping("xclip -selection clipboard -o", "", &out), 0);
  EXPECT_EQ(out, "ab");
}

TEST_F(ClipboardTest, LosingTheSelectionDropsTheText) {
  ASSERT_TRUE(clipboard_->SetClipboardText(u"ours"));
  ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("theirs"));
  std::u16string read;
  ASSERT_TRUE(clipboard_->GetClipboardText(&read));
  EXPECT_EQ(read, u"theirs");
  // Taking it back works, and others see ours again.
  ASSERT_TRUE(clipboard_->SetClipboardText(u"ours again"));
  std::string out;
  ASSERT_EQ(RunPumping("xclip -selection clipboard -o", "", &out), 0);
  EXPECT_EQ(out, "ours again");
}

TEST_F(ClipboardTest, OwnerThatNeverAnswersGivesFalseAndNoOwnerGivesEmpty) {
  ASSERT_TRUE(clipboard_->SetClipboardText(u"ours"));
  const Window silent = TakeSilently();
  // Read before the clear has been pumped: not our old text, and a bounded wait for the new
  // owner's; then the same once the clear has been seen.
  std::u16string read = u"stale";
  EXPECT_FALSE(clipboard_->GetClipboardText(&read));
  EXPECT_EQ(read, u"");
  pump_->PumpMessages();
  read = u"stale";
  EXPECT_FALSE(clipboard_->GetClipboardText(&read));
  EXPECT_EQ(read, u"");
  // Nobody owns it: an empty clipboard, not a failure.
  XSetSelectionOwner(other_, clipboard_atom_, None, CurrentTime);
  XSync(other_, False);
  read = u"stale";
  EXPECT_TRUE(clipboard_->GetClipboardText(&read));
  EXPECT_EQ(read, u"");
  // The silent owner answers at last, refusing, after the reader gave up; the player reads the
  // next owner's text before pumping, and must not take that late refusal for its answer.
  XEvent request;
  ASSERT_TRUE(XCheckTypedWindowEvent(other_, silent, SelectionRequest, &request));
  XSelectionEvent late{};
  late.type = SelectionNotify;
  late.requestor = request.xselectionrequest.requestor;
  late.selection = request.xselectionrequest.selection;
  late.target = request.xselectionrequest.target;
  late.property = None;
  late.time = request.xselectionrequest.time;
  XSendEvent(other_, late.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&late));
  XDestroyWindow(other_, silent);
  XSync(other_, False);
  {
    Utf8OnlyOwner owner("fresh 例", /*refuse_all=*/false);
    ASSERT_TRUE(clipboard_->GetClipboardText(&read));
    EXPECT_EQ(read, u"fresh 例");
  }
  // An owner that has no text to give: an empty clipboard.
  {
    Utf8OnlyOwner owner("", /*refuse_all=*/true);
    read = u"stale";
    EXPECT_TRUE(clipboard_->GetClipboardText(&read));
    EXPECT_EQ(read, u"");
  }
}

TEST_F(ClipboardTest, ReadsWhatTheToolkitOfThePlayerCopied) {
  // Text copied in one of the player's own dialogs: FLTK owns the selection on this very
  // connection, so the reader must serve FLTK's side while it waits.
  const std::string copied = "from a dialog 例";
  Fl::copy(copied.data(), int(copied.size()), 1);
  std::u16string read;
  ASSERT_TRUE(clipboard_->GetClipboardText(&read));
  EXPECT_EQ(read, u"from a dialog 例");
}

// Asks for the player's (large) text from a window of `other` and waits for the answer, which
// announces an incremental transfer; the requestor then takes nothing. Asserts: callers wrap it
// in ASSERT_NO_FATAL_FAILURE.
void StartTransferNeverTaken(Display* other, Atom clipboard, Pump& pump, Window* requestor) {
  *requestor = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = XInternAtom(other, "TAKE", False);
  XConvertSelection(other, clipboard, XInternAtom(other, "UTF8_STRING", False), property,
                    *requestor, CurrentTime);
  XSync(other, False);
  XEvent event;
  bool answered = false;
  const auto deadline = Clock::now() + milliseconds(30000);
  while (!answered && Clock::now() < deadline) {
    pump.PumpMessages();
    XSync(other, False);
    answered = XCheckTypedWindowEvent(other, *requestor, SelectionNotify, &event);
    if (!answered) std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_TRUE(answered);
  ASSERT_EQ(event.xselection.property, property);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(other, *requestor, property, 0, 1, False, AnyPropertyType, &type, &format,
                     &items, &after, &data);
  if (data) XFree(data);
  ASSERT_EQ(type, XInternAtom(other, "INCR", False));
}

long EventMasksOn(Display* display, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  return attributes.all_event_masks;
}

TEST_F(ClipboardTest, AbandonedTransferIsGivenUp) {
  ASSERT_TRUE(clipboard_->SetClipboardText(LargeText()));
  Window requestor = 0;
  ASSERT_NO_FATAL_FAILURE(StartTransferNeverTaken(other_, clipboard_atom_, *pump_, &requestor));
  // The player listens for the requestor's deletes while the transfer runs (no one else
  // listens on that window), and stops once the requestor has been idle too long.
  EXPECT_NE(EventMasksOn(other_, requestor) & PropertyChangeMask, 0);
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (EventMasksOn(other_, requestor) != 0 && Clock::now() < deadline) {
    pump_->PumpMessages();
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(EventMasksOn(other_, requestor), 0);
  XDestroyWindow(other_, requestor);
  XSync(other_, False);
}

TEST_F(ClipboardTest, RequestorThatVanishesMidTransferDoesNotStopServing) {
  const std::u16string large = LargeText();
  ASSERT_TRUE(clipboard_->SetClipboardText(large));
  Window requestor = 0;
  ASSERT_NO_FATAL_FAILURE(StartTransferNeverTaken(other_, clipboard_atom_, *pump_, &requestor));
  XDestroyWindow(other_, requestor);
  XSync(other_, False);
  pump_->PumpMessages();
  std::string out;
  ASSERT_EQ(RunPumping("xclip -selection clipboard -o", "", &out), 0);
  EXPECT_TRUE(out == base::Utf16ToUtf8(large)) << out.size() << " bytes read";
}

}  // namespace
}  // namespace runvex::platform::x11
