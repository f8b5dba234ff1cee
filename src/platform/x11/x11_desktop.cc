#include "platform/x11/x11_desktop.h"

namespace runvex::platform::x11 {

std::unique_ptr<X11Desktop> X11Desktop::Open() {
  std::unique_ptr<X11Desktop> desktop(new X11Desktop());
  if (!desktop->x_.Open()) return nullptr;
  Connection& x = desktop->x_;
  desktop->keymap_ = std::make_unique<Keymap>(x);
  desktop->system_ = std::make_unique<System>();
  desktop->screen_ = std::make_unique<Screen>(x);
  desktop->windows_ = std::make_unique<Windows>(x);
  desktop->input_ = std::make_unique<Input>(x, *desktop->keymap_);
  desktop->clipboard_ = std::make_unique<Clipboard>(x);
  desktop->ui_ = std::make_unique<Ui>(x);
  desktop->pump_ = std::make_unique<Pump>(x, *desktop->keymap_);
  return desktop;
}

X11Desktop::~X11Desktop() {
  // Later components may use earlier ones while they wind down: undo in reverse order.
  pump_.reset();
  ui_.reset();
  clipboard_.reset();
  input_.reset();
  windows_.reset();
  screen_.reset();
  system_.reset();
  keymap_.reset();
}

}  // namespace runvex::platform::x11
