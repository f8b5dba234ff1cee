#include "platform/x11/clipboard.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <functional>

#include "base/text.h"

namespace runvex::platform::x11 {
namespace {

// How long a reader waits for the owner's answer, and for each chunk of a large text.
constexpr auto kAnswerLimit = std::chrono::milliseconds(1500);
// Whole transfers are bounded too: an owner that streams for ever is given up on.
constexpr auto kTransferLimit = std::chrono::seconds(30);
constexpr size_t kMaxReadBytes = size_t(128) << 20;
// A requestor that has not taken a chunk for this long has gone away.
constexpr auto kTransferIdleLimit = std::chrono::seconds(5);
constexpr double kSweepPeriodS = 1.0;
// How long the player, as it ends, waits for a clipboard manager to take its text.
constexpr auto kHandOverLimit = std::chrono::milliseconds(1500);
// The property of the utility window that the owner writes our reads into.
constexpr const char kReadProperty[] = "_RUNVEX_CLIPBOARD";

std::string ToLatin1(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x100) {
      out.push_back(char(c));
    } else {
      out.push_back('?');
      // One character, one mark, even when it takes two units.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] < 0xE000) {
        ++i;
      }
    }
  }
  return out;
}

std::u16string FromLatin1(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = char16_t(static_cast<unsigned char>(bytes[i]));
  return out;
}

}  // namespace

Clipboard::Clipboard(Connection& x) : x_(x) {
  if (Display* display = x_.display()) {
    // ICCCM: a text larger than a plain request goes by INCR, in chunks of that size.
    const long max_request = XMaxRequestSize(display) * 4;
    chunk_bytes_ = size_t(std::max(4096L, max_request - 256));
  } else {
    chunk_bytes_ = 65536;
  }
  filter_id_ = x_.AddEventFilter([this](XEvent& event) { return OnEvent(event); });
}

Clipboard::~Clipboard() {
  HandOverToManager();
  x_.RemoveEventFilter(filter_id_);
  if (sweep_scheduled_) Fl::remove_timeout(&Clipboard::OnSweep, this);
  while (!transfers_.empty()) EndTransfer(transfers_.size() - 1);
  Display* display = x_.display();
  if (display && owned_ && StillOwner()) {
    XSetSelectionOwner(display, x_.atom("CLIPBOARD"), None, owned_since_);
    XFlush(display);
  }
}

void Clipboard::DropText() {
  owned_ = false;
  text_.clear();
  utf8_.reset();
}

bool Clipboard::StillOwner() {
  Display* display = x_.display();
  return display && XGetSelectionOwner(display, x_.atom("CLIPBOARD")) == x_.utility_window();
}

bool Clipboard::SetClipboardText(const std::u16string& text) {
  Display* display = x_.display();
  if (display == nullptr) return false;
  const Window window = x_.utility_window();
  // Ownership needs a real time stamp: requests and clears are ordered by it.
  const Time now = x_.ServerTime();
  XSetSelectionOwner(display, x_.atom("CLIPBOARD"), window, now);
  if (!StillOwner()) {
    DropText();
    return false;
  }
  // Readers of a C-terminated text stop at its first 0, so ours does too.
  text_ = std::u16string(base::CutAtNul(text));
  utf8_ = std::make_shared<const std::string>(base::Utf16ToUtf8(text_));
  owned_ = true;
  owned_since_ = now;
  return true;
}

bool Clipboard::GetClipboardText(std::u16string* text) {
  std::u16string result;
  bool ok = true;
  Display* display = x_.display();
  if (display == nullptr) {
    ok = false;
  } else if (owned_ && StillOwner()) {
    result = text_;
  } else {
    // Another program took the selection; its clear may still be on its way to us.
    if (owned_) DropText();
    if (XGetSelectionOwner(display, x_.atom("CLIPBOARD")) != None) {
      std::string bytes;
      Atom type = None;
      Atom target = x_.atom("UTF8_STRING");
      ReadResult r = Read(target, &bytes, &type);
      if (r == ReadResult::kRefused) {
        target = XA_STRING;
        r = Read(target, &bytes, &type);
      }
      if (r == ReadResult::kTimedOut) {
        ok = false;
      } else if (r == ReadResult::kText) {
        const bool latin1 =
            type == XA_STRING || (target == XA_STRING && type != x_.atom("UTF8_STRING"));
        result = latin1 ? FromLatin1(bytes) : base::Utf8ToUtf16(bytes);
        result = std::u16string(base::CutAtNul(result));
      }
    }
  }
  if (text) *text = ok ? result : std::u16string();
  return ok;
}

// --- Serving ---

bool Clipboard::OnEvent(XEvent& event) {
  const Window window = x_.utility_window();
  switch (event.type) {
    case SelectionRequest:
      if (event.xselectionrequest.owner != window ||
          event.xselectionrequest.selection != x_.atom("CLIPBOARD")) {
        return false;
      }
      Serve(event.xselectionrequest);
      return true;
    case SelectionClear:
      if (event.xselectionclear.window != window ||
          event.xselectionclear.selection != x_.atom("CLIPBOARD")) {
        return false;
      }
      // A clear of an earlier ownership can arrive after we took the selection again.
      if (owned_ && !StillOwner()) DropText();
      return true;
    case SelectionNotify:
      // A late answer to a read that gave up waiting: no one else's business.
      return event.xselection.requestor == window;
    case PropertyNotify:
      // Our reads' leftovers: the owner's writes that the reader had no need to look at.
      if (event.xproperty.window == window && event.xproperty.atom == x_.atom(kReadProperty)) {
        return true;
      }
      return OnPropertyDelete(event.xproperty);
    default:
      return false;
  }
}

void Clipboard::Serve(const XSelectionRequestEvent& request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = request.display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  // Obsolete requestors name no property: the target stands for it.
  const Atom property = request.property != None ? request.property : request.target;
  if (owned_ && Convert(request.requestor, request.target, property)) {
    reply.property = property;
    if (request.target != x_.atom("TARGETS") && request.target != x_.atom("TIMESTAMP")) {
      ++text_requests_served_;
    }
  }
  Display* display = x_.display();
  ErrorTrap trap(display);  // the requestor may be gone already
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

bool Clipboard::Convert(Window requestor, Atom target, Atom property) {
  Display* display = x_.display();
  const Atom utf8 = x_.atom("UTF8_STRING");
  const Atom plain_utf8 = x_.atom("text/plain;charset=utf-8");
  if (target == x_.atom("TARGETS")) {
    const Atom targets[] = {
        x_.atom("TARGETS"), x_.atom("TIMESTAMP"), utf8, plain_utf8, XA_STRING, x_.atom("TEXT"),
    };
    ErrorTrap trap(display);
    XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), int(std::size(targets)));
    return !trap.Failed();
  }
  if (target == x_.atom("TIMESTAMP")) {
    const long stamp = long(owned_since_);
    ErrorTrap trap(display);
    XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&stamp), 1);
    return !trap.Failed();
  }
  if (target == utf8 || target == plain_utf8) return Put(requestor, property, target, utf8_);
  // TEXT lets the owner choose the encoding: UTF-8 keeps every character.
  if (target == x_.atom("TEXT")) return Put(requestor, property, utf8, utf8_);
  if (target == XA_STRING) {
    return Put(requestor, property, XA_STRING,
               std::make_shared<const std::string>(ToLatin1(text_)));
  }
  return false;
}

bool Clipboard::Put(Window requestor, Atom property, Atom type,
                    std::shared_ptr<const std::string> data) {
  if (!data) return false;
  Display* display = x_.display();
  ErrorTrap trap(display);
  if (data->size() <= chunk_bytes_) {
    XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data->data()), int(data->size()));
    return !trap.Failed();
  }
  // A new request on the same property replaces a transfer still running there.
  for (size_t i = transfers_.size(); i-- > 0;) {
    if (transfers_[i].requestor == requestor && transfers_[i].property == property) EndTransfer(i);
  }
  Transfer transfer;
  transfer.requestor = requestor;
  transfer.property = property;
  transfer.type = type;
  transfer.data = std::move(data);
  transfer.last_activity = Clock::now();
  // The requestor's deletes drive the transfer: listen before announcing it, keeping whatever
  // else we listen for there (the requestor may be a window of ours).
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, requestor, &attributes)) {
    transfer.saved_mask = attributes.your_event_mask;
  }
  XSelectInput(display, requestor, transfer.saved_mask | PropertyChangeMask);
  const long size = long(transfer.data->size());
  XChangeProperty(display, requestor, property, x_.atom("INCR"), 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  if (trap.Failed()) {
    XSelectInput(display, requestor, transfer.saved_mask);
    return false;
  }
  transfers_.push_back(std::move(transfer));
  if (!sweep_scheduled_) {
    Fl::add_timeout(kSweepPeriodS, &Clipboard::OnSweep, this);
    sweep_scheduled_ = true;
  }
  return true;
}

bool Clipboard::OnPropertyDelete(const XPropertyEvent& event) {
  for (size_t i = 0; i < transfers_.size(); ++i) {
    Transfer& t = transfers_[i];
    if (t.requestor != event.window || t.property != event.atom) continue;
    if (event.state != PropertyDelete) return true;  // our own write's notice
    Display* display = x_.display();
    ErrorTrap trap(display);
    const size_t left = t.data->size() - t.offset;
    const size_t n = std::min(left, chunk_bytes_);
    // The chunks, then one of length 0 to end the transfer.
    XChangeProperty(display, t.requestor, t.property, t.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data->data() + t.offset), int(n));
    t.offset += n;
    t.last_activity = Clock::now();
    if (n == 0 || trap.Failed()) EndTransfer(i);
    return true;
  }
  return false;
}

void Clipboard::EndTransfer(size_t index) {
  const Transfer t = std::move(transfers_[index]);
  transfers_.erase(transfers_.begin() + std::ptrdiff_t(index));
  const bool window_still_used =
      std::any_of(transfers_.begin(), transfers_.end(),
                  [&t](const Transfer& other) { return other.requestor == t.requestor; });
  if (window_still_used) return;
  ErrorTrap trap(x_.display());
  XSelectInput(x_.display(), t.requestor, t.saved_mask);
}

void Clipboard::OnSweep(void* data) {
  auto* self = static_cast<Clipboard*>(data);
  const Clock::time_point now = Clock::now();
  for (size_t i = self->transfers_.size(); i-- > 0;) {
    if (now - self->transfers_[i].last_activity > kTransferIdleLimit) self->EndTransfer(i);
  }
  if (self->transfers_.empty()) {
    self->sweep_scheduled_ = false;
  } else {
    Fl::repeat_timeout(kSweepPeriodS, &Clipboard::OnSweep, data);
  }
}

// --- Reading ---

namespace {

struct ReadTarget {
  Window window;
  Atom property;
  Atom target;
};

bool IsSelectionNotify(const XEvent& event, const void* data) {
  const auto* t = static_cast<const ReadTarget*>(data);
  return event.type == SelectionNotify && event.xselection.requestor == t->window &&
         event.xselection.target == t->target;
}

bool IsAnySelectionNotify(const XEvent& event, const void* data) {
  const auto* t = static_cast<const ReadTarget*>(data);
  return event.type == SelectionNotify && event.xselection.requestor == t->window;
}

bool IsNewValue(const XEvent& event, const void* data) {
  const auto* t = static_cast<const ReadTarget*>(data);
  return event.type == PropertyNotify && event.xproperty.window == t->window &&
         event.xproperty.atom == t->property && event.xproperty.state == PropertyNewValue;
}

struct Matcher {
  bool (*match)(const XEvent&, const void*);
  const void* data;
};

Bool MatchPredicate(Display*, XEvent* event, XPointer arg) {
  const auto* m = reinterpret_cast<const Matcher*>(arg);
  return m->match(*event, m->data) ? True : False;
}

}  // namespace

bool Clipboard::ServeSelectionsUntil(const std::function<bool()>& done,
                                     Clock::time_point deadline) {
  Display* display = x_.display();
  XFlush(display);
  for (;;) {
    if (done()) return true;
    // Requests for selections are still answered meanwhile (a window of the player's own may
    // be the owner we wait for); every other event stays queued for the dispatch.
    XEvent request;
    while (XCheckTypedEvent(display, SelectionRequest, &request)) x_.Dispatch(request);
    if (done()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, int(std::min<int64_t>(left.count() + 1, 20)));
    // Xlib only reads the socket when its queue is empty; a round trip reads what came in.
    XSync(display, False);
  }
}

bool Clipboard::WaitFor(bool (*match)(const XEvent&, const void*), const void* data,
                        Clock::time_point deadline, XEvent* out) {
  Display* display = x_.display();
  Matcher matcher{match, data};
  return ServeSelectionsUntil(
      [&] {
        return XCheckIfEvent(display, out, &MatchPredicate, reinterpret_cast<XPointer>(&matcher));
      },
      deadline);
}

void Clipboard::AwaitTextRequest(uint64_t served_before, int ms) {
  ServeSelectionsUntil([&] { return !owned_ || text_requests_served_ != served_before; },
                       Clock::now() + std::chrono::milliseconds(ms));
}

void Clipboard::HandOverToManager() {
  Display* display = x_.display();
  if (!display || !owned_ || !StillOwner()) return;
  const Atom manager = x_.atom("CLIPBOARD_MANAGER");
  if (XGetSelectionOwner(display, manager) == None) return;
  // ICCCM SAVE_TARGETS: the manager copies every target from us, serving the text itself once
  // we are gone; its requests are answered while we wait for its "done".
  const Window window = x_.utility_window();
  const Atom save = x_.atom("SAVE_TARGETS");
  XConvertSelection(display, manager, save, None, window, x_.ServerTime());
  const ReadTarget target{window, None, save};
  XEvent event;
  WaitFor(&IsSelectionNotify, &target, Clock::now() + kHandOverLimit, &event);
}

bool Clipboard::ReadProperty(Atom property, Atom* type, std::string* bytes) {
  Display* display = x_.display();
  const Window window = x_.utility_window();
  bytes->clear();
  *type = None;
  long offset = 0;  // in 32-bit units, as the request counts
  for (;;) {
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Deleted once the last part has been read: for INCR that asks the owner for the next.
    const int status = XGetWindowProperty(display, window, property, offset, 1 << 20, True,
                                          AnyPropertyType, &actual, &format, &items, &after, &data);
    if (status != Success) {
      if (data) XFree(data);
      return false;
    }
    *type = actual;
    if (actual == None) {
      if (data) XFree(data);
      return true;
    }
    // 32-bit items come as longs in memory; the one such property read here is INCR's size,
    // which only its type matters for.
    const size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
    bytes->append(reinterpret_cast<const char*>(data), items * unit);
    if (data) XFree(data);
    if (after == 0 || items == 0) return true;
    offset += long(items * unsigned(format) / 32);
    if (bytes->size() > kMaxReadBytes) return false;
  }
}

Clipboard::ReadResult Clipboard::Read(Atom target, std::string* bytes, Atom* type) {
  Display* display = x_.display();
  const Window window = x_.utility_window();
  const Atom property = x_.atom(kReadProperty);
  const ReadTarget read_target{window, property, target};
  // Answers to an earlier read that timed out must not pass for this one's: read in whatever
  // the server has sent and drop them.
  XSync(display, False);
  Matcher stale_answer{&IsAnySelectionNotify, &read_target};
  XEvent stale;
  while (
      XCheckIfEvent(display, &stale, &MatchPredicate, reinterpret_cast<XPointer>(&stale_answer))) {
  }
  XDeleteProperty(display, window, property);
  XConvertSelection(display, x_.atom("CLIPBOARD"), target, property, window, CurrentTime);
  const Clock::time_point start = Clock::now();
  XEvent event;
  if (!WaitFor(&IsSelectionNotify, &read_target, start + kAnswerLimit, &event)) {
    return ReadResult::kTimedOut;
  }
  if (event.xselection.property == None) return ReadResult::kRefused;
  if (!ReadProperty(property, type, bytes)) return ReadResult::kTimedOut;
  if (*type == None) return ReadResult::kRefused;
  if (*type != x_.atom("INCR")) return ReadResult::kText;

  // Chunk by chunk: each delete of ours asks for the next; one of length 0 ends it. A notice
  // that finds the property gone was for a chunk read already.
  bytes->clear();
  *type = None;
  Clock::time_point chunk_deadline = Clock::now() + kAnswerLimit;
  for (;;) {
    const Clock::time_point deadline = std::min(chunk_deadline, start + kTransferLimit);
    if (!WaitFor(&IsNewValue, &read_target, deadline, &event)) return ReadResult::kTimedOut;
    Atom chunk_type = None;
    std::string chunk;
    if (!ReadProperty(property, &chunk_type, &chunk)) return ReadResult::kTimedOut;
    if (chunk_type == None) continue;
    if (chunk.empty()) return ReadResult::kText;
    *type = chunk_type;
    bytes->append(chunk);
    if (bytes->size() > kMaxReadBytes) return ReadResult::kTimedOut;
    chunk_deadline = Clock::now() + kAnswerLimit;
  }
}

}  // namespace runvex::platform::x11
