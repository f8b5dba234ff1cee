#include "platform/x11/x11_desktop.h"

namespace runvex::platform::x11 {

std::unique_ptr<X11Desktop> X11Desktop::Open() {
  std::unique_ptr<X11Desktop> desktop(new X11Desktop());
  if (!desktop->x_.Open()) return nullptr;
  Connection& x = desktop->x_;
  desktop->termination_ = std::make_unique<Termination>(x);
  desktop->keymap_ = std::make_unique<Keymap>(x);
  desktop->system_ = std::make_unique<System>();
  desktop->screen_ = std::make_unique<Screen>(x);
  desktop->windows_ = std::make_unique<Windows>(x);
  desktop->input_ = std::make_unique<Input>(x, *desktop->keymap_);
  desktop->clipboard_ = std::make_unique<Clipboard>(x);
  desktop->ui_ = std::make_unique<Ui>(x);
  desktop->pump_ = std::make_unique<Pump>(x, *desktop->keymap_);
  // The first termination signal ends an unattended run: an open dialog closes as cancelled,
  // then the run stops as the stop key stops it. A supervisor may follow it with SIGKILL at any
  // moment (timeout -k), even before the run reaches its end: the keys and buttons the script
  // holds are let go of at once.
  desktop->termination_->SetStopHandler([input = desktop->input_.get(), pump = desktop->pump_.get(),
                                         ui = desktop->ui_.get()] {
    input->ReleaseHeld();
    ui->CancelDialogs();
    pump->DeliverStop();
  });
  return desktop;
}

uint32_t X11Desktop::SleepUntilStop(uint32_t ms) {
  // The first wait long enough has the server write the capture's segment once: a picture
  // search after it then costs what any later one does.
  constexpr uint32_t kWarmUpWaitMs = 20;
  if (ms >= kWarmUpWaitMs && !screen_->captured()) {
    const uint32_t start = system_->TickCount();
    screen_->WarmUp();
    const uint32_t used = system_->TickCount() - start;
    if (used >= ms) return 0;
    ms -= used;
  }
  return pump_->SleepUntilStop(ms, termination_->stop_fd());
}

void X11Desktop::KeyboardEvent(uint8_t vk, uint8_t scan, uint32_t flags) {
  constexpr uint8_t kVkV = 'V';
  // How long a paste target may take to ask for the text; a window that does not paste costs
  // this once per Ctrl+V.
  constexpr int kPasteWaitMs = 500;
  const bool up = (flags & kKeyEventKeyUp) != 0;
  if (vk == kVkV && !up && input_->ControlDown() && clipboard_->owned()) {
    paste_pending_ = true;
    paste_mark_ = clipboard_->text_requests_served();
  }
  input_->KeyboardEvent(vk, scan, flags);
  if (vk == kVkV && up && paste_pending_) {
    paste_pending_ = false;
    clipboard_->AwaitTextRequest(paste_mark_, kPasteWaitMs);
  }
}

X11Desktop::~X11Desktop() {
  // Later components may use earlier ones while they wind down: undo in reverse order.
  if (termination_) termination_->SetStopHandler(nullptr);
  pump_.reset();
  ui_.reset();
  clipboard_.reset();
  input_.reset();
  windows_.reset();
  screen_.reset();
  system_.reset();
  keymap_.reset();
  termination_.reset();
}

}  // namespace runvex::platform::x11
