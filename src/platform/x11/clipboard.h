// Clipboard text as the CLIPBOARD selection: owned and served from the player's event handling,
// read back synchronously with a time limit.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/connection.h"

namespace runvex::platform::x11 {

class Clipboard {
 public:
  explicit Clipboard(Connection& x);
  ~Clipboard();
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;

  /// Takes the CLIPBOARD selection with the text (up to its first 0 unit); other programs are
  /// served whenever the player pumps. False when the ownership could not be taken.
  bool SetClipboardText(const std::u16string& text);
  /// Our own text while we own the selection; otherwise the owner's text as UTF8_STRING (STRING
  /// when it offers no UTF-8), read without dispatching other events. No owner, or one that has
  /// no text: true with the empty text. False when the owner does not answer in time.
  bool GetClipboardText(std::u16string* text);

  /// Whether the player holds the selection now (as far as it has been told).
  bool owned() const { return owned_; }
  /// How many requests for the text (not for its list of targets) have been answered so far.
  uint64_t text_requests_served() const { return text_requests_served_; }
  /// Serves selection requests, and nothing else, until one more request for the text than
  /// `served_before` has been answered, for at most `ms` milliseconds. A paste on X is the
  /// target asking us for the text after it has seen Ctrl+V: keys sent before that answer
  /// could overtake the pasted text, which Windows' synchronous clipboard never allows.
  void AwaitTextRequest(uint64_t served_before, int ms);

 private:
  using Clock = std::chrono::steady_clock;
  // A text too large for one request, handed out chunk by chunk as the requestor deletes the
  // property (ICCCM INCR).
  struct Transfer {
    Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    std::shared_ptr<const std::string> data;
    size_t offset = 0;
    long saved_mask = 0;  // our event mask on the requestor before the transfer
    Clock::time_point last_activity;
  };
  enum class ReadResult { kText, kRefused, kTimedOut };

  // Lets a clipboard manager keep the text after the player ends, as the Windows clipboard does.
  void HandOverToManager();
  bool OnEvent(XEvent& event);
  void Serve(const XSelectionRequestEvent& request);
  bool Convert(Window requestor, Atom target, Atom property);
  bool Put(Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> data);
  bool OnPropertyDelete(const XPropertyEvent& event);
  void EndTransfer(size_t index);
  static void OnSweep(void* data);
  void DropText();
  bool StillOwner();
  ReadResult Read(Atom target, std::string* bytes, Atom* type);
  // Answers selection requests, and nothing else, until `done` holds (true) or the deadline
  // passes (false).
  bool ServeSelectionsUntil(const std::function<bool()>& done, Clock::time_point deadline);
  bool WaitFor(bool (*match)(const XEvent& event, const void* data), const void* data,
               Clock::time_point deadline, XEvent* out);
  bool ReadProperty(Atom property, Atom* type, std::string* bytes);

  Connection& x_;
  std::u16string text_;
  std::shared_ptr<const std::string> utf8_;  // shared with transfers still in progress
  bool owned_ = false;
  uint64_t text_requests_served_ = 0;
  Time owned_since_ = CurrentTime;
  std::vector<Transfer> transfers_;
  bool sweep_scheduled_ = false;
  size_t chunk_bytes_ = 0;
  int filter_id_ = 0;
};

}  // namespace runvex::platform::x11
