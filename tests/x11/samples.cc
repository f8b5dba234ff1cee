// Writes the action scripts and pictures that the end-to-end tests on a virtual X display pack
// onto runvex. The scripts talk to the test through files in DIR: a step writes a marker file
// when the player reaches a point, and the script waits for an answer file before it goes on,
// so each test checks the desktop with its own tools while the player stands still.
//
//   x11_samples DIR   writes DIR/<name>.rvs for every script, DIR/target.bmp (the picture the
//                     test shows), and as UTF-8 the texts the test expects: typed-expected.txt,
//                     lagging-expected.txt (with lagging-distinct.txt, the number of its
//                     distinct characters), toolkit-expected.txt, long-typed.txt, pasted.txt
//                     and clipboard.txt
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/picture.h"
#include "base/text.h"
#include "events/action_events.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/input_events.h"
#include "events/script_builder.h"
#include "events/script_files.h"
#include "expr/nodes.h"
#include "expr/values.h"
#include "player/session.h"

using namespace runvex;
using events::EventList;

namespace {

using namespace events::script_builder;

// The text the typing test types ten times: printable ASCII (no tab: the receiver's field would
// take it as focus travel), Latin-1 letters, the euro sign (outside Latin-1), a CJK character
// and a line feed.
constexpr char16_t kTypedText[] =
    u"Runvex 0123456789 ABCxyz !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ "
    u"\u00e9 \u00fc \u00df \u00f1 \u00c9 \u20ac \u4f8b\n";
constexpr int kTypedTimes = 10;

// Letters only, every second one with Shift: a few seconds of key events and no lent keycodes.
const std::u16string kLongTypedText = [] {
  std::u16string text;
  for (int i = 0; i < 3000; ++i) text += u"aB";
  return text;
}();

// Characters no key has, more distinct ones than spare keycodes hold: every spare keycode is
// lent, and lent again, while it is typed.
const std::u16string kLentTypedText = [] {
  std::u16string text;
  for (int i = 0; i < 3000; ++i) text += char16_t(0x4E00 + i % 300);
  return text;
}();

// The texts the clipboard tests move between the player and xclip.
constexpr char16_t kPastedText[] = u"Gr\u00fc\u00dfe \u20ac \u4f8b";
constexpr char16_t kClipboardText[] = u"Clipboard: na\u00efve \u20ac 5 \u4f8b\u5b57 <&>";

// The text the lagging-receiver tests type: 120 distinct characters no key of a US keyboard
// gives (Cyrillic, Greek, CJK), far more than a keyboard has free keycodes, in words of six,
// then again from the last to the first, so that the lent keycodes are taken again and again.
std::u16string LaggingText(int* distinct) {
  std::u16string chars;
  for (char16_t c = 0x0410; c <= 0x044F; ++c) chars += c;
  for (char16_t c = 0x03B1; c <= 0x03C9; ++c) chars += c;
  for (char16_t c = 0x4E00; c <= 0x4E1E; ++c) chars += c;
  *distinct = int(chars.size());
  std::u16string text;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < chars.size(); ++i) {
      text += pass == 0 ? chars[i] : chars[chars.size() - 1 - i];
      if (i % 6 == 5) text += u' ';
    }
    text += u'\n';
  }
  return text;
}

// The text typed into a GTK entry: the typing test's line without its line feed, then the lagging
// text's characters in one line, more distinct ones than the free keycodes hold; a line feed
// (Return) then confirms the entry.
std::u16string ToolkitText() {
  std::u16string text = kTypedText;
  text.pop_back();
  int distinct = 0;
  for (char16_t c : LaggingText(&distinct)) {
    if (c != u'\n') text += c;
  }
  return text;
}

std::u16string dir;

std::u16string InDir(const char* name) { return dir + u"/" + base::Utf8ToUtf16(name); }

template <class T>
Ref<T> Add(EventList& list, int32_t dly = 50, std::u16string_view name = {}) {
  return AddStep<T>(list, dly, name);
}

// A marker file in DIR holding `text` (the built-in function writes UTF-16 with its mark).
void Mark(EventList& list, const char* name, expr::ItemRef text = Text(u"")) {
  Add<events::CallFunEvent>(list, 0)->CODE = Fun(u"SaveTextToFile", {Text(InDir(name)), std::move(text)});
}

// Waits, polling every 100 ms, until the test has written DIR/NAME, at most `seconds`.
void AwaitFile(EventList& list, const char* name, int seconds = 30) {
  auto loop = Add<events::ForLoopEvent>(list, 0);
  loop->LPTP = events::ForLoopEvent::kTime;
  loop->TIME = base::Utf8ToUtf16(std::to_string(seconds)) + u" second";
  auto there = Add<events::IfFileExistEvent>(loop->body, 100);
  there->FILE = InDir(name);
  Add<events::ExitForEvent>(there->body, 0);
  Add<events::EndIfEvent>(loop->body, 0);
  Add<events::NextEvent>(list, 0);
}

Ref<events::WaitWindowEvent> WaitWindow(EventList& list, const char16_t* title, int32_t tout,
                                        const char16_t* unit = u"sec") {
  auto w = Add<events::WaitWindowEvent>(list);
  w->TITL = title;
  w->TOUT = tout;
  w->TUNT = unit;
  return w;
}

void MousePos(EventList& list, int32_t x, int32_t y) {
  auto e = Add<events::MousePosEvent>(list);
  e->X = x;
  e->Y = y;
}

Ref<events::KeystrokeEvent> Keystroke(EventList& list, std::vector<uint8_t> keys, bool ctrl = false,
                                      bool shift = false) {
  auto k = Add<events::KeystrokeEvent>(list, 100);
  k->CTRL = ctrl;
  k->SHFT = shift;
  k->NKEY = static_cast<int32_t>(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) k->KEY[i] = keys[i];
  return k;
}

void TypeText(EventList& list, std::u16string text, bool paste = false) {
  auto t = Add<events::InputTextEvent>(list, 100);
  t->TEXT = std::move(text);
  t->PST = paste ? 1 : 0;
}

// A 40x30 picture with a frame, a diagonal band and a few colours: unlike anything else on
// the test's screen. `shade` changes every colour, so two shades are two different pictures.
base::Bitmap Target(uint8_t shade) {
  base::Bitmap b;
  b.width = 40;
  b.height = 30;
  b.bgra.resize(size_t(b.width) * b.height * 4);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      uint8_t* p = b.bgra.data() + 4 * (y * b.width + x);
      const bool frame = x < 2 || y < 2 || x >= b.width - 2 || y >= b.height - 2;
      const bool band = (x - y) >= 0 && (x - y) < 8;
      p[0] = frame ? 20 : (band ? shade : 240);                  // blue
      p[1] = frame ? 20 : (band ? 40 : uint8_t(100 + 4 * y));     // green
      p[2] = frame ? 200 : (band ? 40 : uint8_t(shade - 2 * x));  // red
      p[3] = 255;
    }
  return b;
}

Ref<events::SearchPicEvent> Search(EventList& list, uint8_t shade, int32_t tout, const char16_t* unit) {
  auto s = Add<events::SearchPicEvent>(list, 100);
  s->BMP = base::StoredPicture::FromBitmap(Target(shade), 32);
  s->TOUT = tout;
  s->TUNT = unit;
  return s;
}

constexpr uint8_t kShownShade = 210;
constexpr uint8_t kAbsentShade = 90;

// --- The scripts ---

// Types the text ten times into the receiver window, which must be active when it starts.
EventList Typing() {
  EventList l;
  WaitWindow(l, u"Typing target", 20);
  for (int i = 0; i < kTypedTimes; ++i) TypeText(l, kTypedText);
  Mark(l, "typed");
  return l;
}

// Types the lagging text into the receiver window, which must be active when it starts.
EventList Lagging() {
  EventList l;
  WaitWindow(l, u"Lagging target", 20);
  int distinct = 0;
  TypeText(l, LaggingText(&distinct));
  Mark(l, "typed");
  return l;
}

EventList Toolkit() {
  EventList l;
  WaitWindow(l, u"GTK target", 20);
  TypeText(l, ToolkitText() + u"\n");
  Mark(l, "typed");
  return l;
}

// Pastes a text and types "]" at once: the receiver asks for the pasted text only when it takes
// the Ctrl + V, so the player must have served it before the next key goes out, or the bracket
// would overtake it. Then moves to the ends of the field with Ctrl + Home and Ctrl + End, typing
// at each: "[" + pasted + "]." Then selects everything with Ctrl + A and types over it with
// Shift held by key-down and key-up steps, the field turning into the keys' own.
EventList Keys() {
  EventList l;
  WaitWindow(l, u"Keys target", 20);
  TypeText(l, kPastedText, /*paste=*/true);
  TypeText(l, u"]");
  Mark(l, "pasted");
  AwaitFile(l, "pasted-checked");
  Keystroke(l, {0x24}, /*ctrl=*/true);  // Ctrl + Home
  TypeText(l, u"[");
  Keystroke(l, {0x23}, /*ctrl=*/true);  // Ctrl + End
  TypeText(l, u".");
  Mark(l, "first");
  AwaitFile(l, "first-checked");
  Keystroke(l, {'A'}, /*ctrl=*/true);
  Add<events::KeyDownEvent>(l)->KEY = 0x10;  // Shift held while two letters go down and up
  Keystroke(l, {'O', 'K'});
  Add<events::KeyUpEvent>(l)->KEY = 0x10;
  Keystroke(l, {'S'}, /*ctrl=*/false, /*shift=*/false);
  Mark(l, "second");
  return l;
}

// Offers a text on the clipboard, waits until the test has read it and set its own, then writes
// what the clipboard holds into DIR/clipboard-read.txt.
EventList Clipboard() {
  EventList l;
  Add<events::CallFunEvent>(l, 0)->CODE = Fun(u"SetClipboardText", {Text(kClipboardText)});
  Mark(l, "offered");
  AwaitFile(l, "taken");
  Mark(l, "clipboard-read.txt", Fun(u"GetClipboardText"));
  return l;
}

// The pointer at the corners and the centre, a relative move, then clicks into the click
// window that the test shows at 300,200 (400 x 300).
struct Spot {
  int32_t x, y;
};
constexpr Spot kSpots[] = {{0, 0}, {1919, 0}, {0, 1079}, {1919, 1079}, {960, 540}};

EventList Mouse() {
  EventList l;
  int n = 0;
  for (const Spot& s : kSpots) {
    MousePos(l, s.x, s.y);
    const std::string at = "at-" + std::to_string(n);
    const std::string ok = "ok-" + std::to_string(n);
    Mark(l, at.c_str());
    AwaitFile(l, ok.c_str());
    ++n;
  }
  auto move = Add<events::MoveMouseEvent>(l);
  move->OFSX = 25;
  move->OFSY = -40;
  Mark(l, "moved");
  AwaitFile(l, "moved-ok");
  MousePos(l, 400, 250);
  Add<events::MouseClickEvent>(l, 100);  // left click
  MousePos(l, 500, 300);
  auto right = Add<events::MouseClickEvent>(l, 100);
  right->MBTN = 2;
  MousePos(l, 600, 350);
  auto twice = Add<events::MouseClickEvent>(l, 100);
  twice->CLKT = 1;
  auto wheel = Add<events::MouseEvent>(l, 100);
  wheel->EVT = events::MouseEvent::kScrollDown;
  wheel->SCRL = 120;
  Mark(l, "clicked");
  return l;
}

// A window that appears later is waited for and activated (a short wait for it first times out,
// so the wait is known not to end before the window is there); a minimized one is restored and
// activated; the first is closed and waited away; a window that never comes takes the time-out
// branch.
EventList Windows() {
  EventList l;
  auto early = WaitWindow(l, u"Late window", 300, u"ms");
  early->IF = 1;
  Mark(early->body, "appeared-early");
  auto not_yet = Add<events::ElseEvent>(l, 0);
  Mark(not_yet->body, "not-yet");
  Add<events::EndIfEvent>(l, 0);
  WaitWindow(l, u"Late window", 20);
  Mark(l, "appeared");
  AwaitFile(l, "appeared-ok");
  Add<events::SwitchWindowEvent>(l)->TITL = u"Other*";
  Mark(l, "switched");
  AwaitFile(l, "switched-ok");
  Add<events::CloseWindowEvent>(l)->TITL = u"Late window";
  auto gone = WaitWindow(l, u"Late window", 10);
  gone->APPR = 0;
  Mark(l, "gone");
  auto never = WaitWindow(l, u"Never shown*", 300, u"ms");
  never->IF = 1;
  Mark(never->body, "never-found");
  auto otherwise = Add<events::ElseEvent>(l, 0);
  Mark(otherwise->body, "never-timeout");
  Add<events::EndIfEvent>(l, 0);
  Mark(l, "windows-done");
  return l;
}

// Finds the picture the test shows after the search has begun and clicks its centre (a short
// search for it first times out, so it is known not to be found before it is shown); a picture
// that is not on the screen takes the time-out branch.
EventList Pictures() {
  EventList l;
  MousePos(l, 100, 100);
  auto early = Search(l, kShownShade, 300, u"ms");
  early->IF = 1;
  Mark(early->body, "found-early");
  auto not_yet = Add<events::ElseEvent>(l, 0);
  Mark(not_yet->body, "searching");
  Add<events::EndIfEvent>(l, 0);
  Search(l, kShownShade, 15, u"sec");
  Mark(l, "found");
  auto absent = Search(l, kAbsentShade, 500, u"ms");
  absent->IF = 1;
  Mark(absent->body, "absent-found");
  auto otherwise = Add<events::ElseEvent>(l, 0);
  Mark(otherwise->body, "absent-timeout");
  Add<events::EndIfEvent>(l, 0);
  // The default time-out action stops the run: nothing after it plays.
  Search(l, kAbsentShade, 200, u"ms");
  Mark(l, "after-stop");
  return l;
}

// A long wait between two marker files: the stop key pressed during it ends the run.
EventList LongWait() {
  EventList l;
  Mark(l, "started");
  Add<events::WaitEvent>(l, 0)->WAIT = 30000;
  Mark(l, "after-wait");
  return l;
}

// A loop of zero-delay steps without end between two marker files: the stop key pressed while
// it runs ends the run (the loop serves messages between steps whenever its clock moved).
EventList BusyLoop() {
  EventList l;
  Mark(l, "started");
  auto loop = Add<events::ForLoopEvent>(l, 0);
  loop->LPTP = events::ForLoopEvent::kCount;
  loop->TO = 2000000000;
  Add<events::SetVarEvent>(loop->body, 0)->CODE = MakeRef<expr::ExprItem_SetVar>(
      Var(u"i"), MakeRef<expr::ExprItem_Operator2>(expr::kOpAdd, Var(u"i"), Num(1)));
  Add<events::NextEvent>(l, 0);
  Mark(l, "after-loop");
  return l;
}

// Shift held down by a key-down step through a long wait: a termination signal during the
// wait ends the run without the step after it, and the player lets go of Shift.
EventList HeldWait() {
  EventList l;
  Add<events::KeyDownEvent>(l)->KEY = 0x10;
  Mark(l, "started");
  Add<events::WaitEvent>(l, 0)->WAIT = 30000;
  Add<events::KeyUpEvent>(l)->KEY = 0x10;
  Mark(l, "after-wait");
  return l;
}

// Presses Shift, Ctrl and A and the left button, then says "started".
void HoldKeysAndButton(EventList& l) {
  MousePos(l, 1000, 700);
  Add<events::KeyDownEvent>(l)->KEY = 0x10;
  Add<events::KeyDownEvent>(l)->KEY = 0x11;
  Add<events::KeyDownEvent>(l)->KEY = 'A';
  Add<events::MouseEvent>(l)->EVT = events::MouseEvent::kLeftDown;
  Mark(l, "started");
}

// Holds Shift, Ctrl and the A key (auto-repeat off while it is held) and the left button
// through a long wait: two termination signals during it end the player at once, letting go
// of all four.
EventList HeldKeysWait() {
  EventList l;
  HoldKeysAndButton(l);
  Add<events::WaitEvent>(l, 0)->WAIT = 30000;
  Mark(l, "after-wait");
  return l;
}

// Shift, Ctrl, A and the left button held while a message box waits for its answer, which the
// first termination signal leaves open.
EventList HeldKeysBox() {
  EventList l;
  HoldKeysAndButton(l);
  Add<events::MsgBoxEvent>(l, 0)->MSG = u"Held";
  Mark(l, "after-box");
  return l;
}

// Shift and the left button held while a message box waits for its answer.
EventList HeldBox() {
  EventList l;
  MousePos(l, 1000, 700);
  Add<events::KeyDownEvent>(l)->KEY = 0x10;
  Add<events::MouseEvent>(l)->EVT = events::MouseEvent::kLeftDown;
  Mark(l, "started");
  Add<events::MsgBoxEvent>(l, 0)->MSG = u"Held";
  Mark(l, "after-box");
  return l;
}

// A typing step that lasts: the signals come while its keys go out.
EventList LongTyping() {
  EventList l;
  WaitWindow(l, u"Long typing target", 20);
  Mark(l, "started");
  TypeText(l, kLongTypedText);
  Mark(l, "typed");
  return l;
}

// A typing step on lent keycodes that lasts.
EventList LentTyping() {
  EventList l;
  WaitWindow(l, u"Lent typing target", 20);
  Mark(l, "started");
  TypeText(l, kLentTypedText);
  Mark(l, "typed");
  return l;
}

// A shorter wait that the pause key holds.
EventList PausedWait() {
  EventList l;
  Mark(l, "started");
  Add<events::WaitEvent>(l, 0)->WAIT = 4000;
  Mark(l, "after-wait");
  return l;
}

// One step: whether the run played at all.
EventList Played() {
  EventList l;
  Mark(l, "played");
  return l;
}

// Plays a script no package holds: the player's load fails with a message box.
EventList MissingSub() {
  EventList l;
  Add<events::PlayScriptEvent>(l, 0)->FILE = u"nowhere.rvs";
  Mark(l, "played");
  return l;
}

// Stands still with the progress window shown until the test has looked at it. Once the test has
// clicked the window, a wait (which serves the player's events) comes before "click-seen".
EventList Progress() {
  EventList l;
  Mark(l, "showing");
  AwaitFile(l, "clicked");
  Add<events::WaitEvent>(l, 0)->WAIT = 200;
  Mark(l, "click-seen");
  AwaitFile(l, "seen");
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11_samples DIR\n");
    return 2;
  }
  // Function calls bind to the built-in library's names when they are made: a session holds it.
  player::Session session;
  const std::string out = argv[1];
  dir = base::Utf8ToUtf16(out);
  bool ok = WriteScripts(out, {
      {"typing", Typing},     {"keys", Keys},         {"clipboard", Clipboard},
      {"mouse", Mouse},       {"windows", Windows},   {"pictures", Pictures},
      {"long-wait", LongWait}, {"held-wait", HeldWait}, {"paused-wait", PausedWait},
      {"busy-loop", BusyLoop},
      {"played", Played},     {"held-input", HeldKeysWait}, {"held-box", HeldBox},
      {"missing-sub", MissingSub},
      {"held-input-box", HeldKeysBox},
      {"long-typing", LongTyping}, {"lent-typing", LentTyping},
      {"progress", Progress},
      {"lagging", Lagging},   {"toolkit", Toolkit},
  });
  ok = WriteFileBytes(out + "/target.bmp", base::BitmapToBmpBytes(Target(kShownShade), 32)) && ok;
  std::string typed;
  for (int i = 0; i < kTypedTimes; ++i) typed += base::Utf16ToUtf8(kTypedText);
  ok = WriteFileBytes(out + "/typed-expected.txt", typed) && ok;
  int distinct = 0;
  const std::string lagging = base::Utf16ToUtf8(LaggingText(&distinct));
  ok = WriteFileBytes(out + "/lagging-expected.txt", lagging) && ok;
  ok = WriteFileBytes(out + "/lagging-distinct.txt", std::to_string(distinct) + "\n") && ok;
  ok = WriteFileBytes(out + "/toolkit-expected.txt", base::Utf16ToUtf8(ToolkitText()) + "\n") && ok;
  ok = WriteFileBytes(out + "/long-typed.txt", base::Utf16ToUtf8(kLongTypedText)) && ok;
  ok = WriteFileBytes(out + "/pasted.txt", base::Utf16ToUtf8(kPastedText)) && ok;
  ok = WriteFileBytes(out + "/clipboard.txt", base::Utf16ToUtf8(kClipboardText)) && ok;
  if (!ok) std::fprintf(stderr, "x11_samples: cannot write into %s\n", out.c_str());
  return ok ? 0 : 1;
}
