#include "platform/x11/ui_widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

namespace runvex::platform::x11 {
namespace {

constexpr std::string_view kEllipsis = "...";

// The length of the first `chars` whole UTF-8 characters of `text`.
size_t PrefixBytes(std::string_view text, size_t chars) {
  size_t at = 0;
  while (chars > 0 && at < text.size()) {
    int len = 0;
    fl_utf8decode(text.data() + at, text.data() + text.size(), &len);
    at += len > 0 ? size_t(len) : 1;
    --chars;
  }
  return at;
}

size_t CharCount(std::string_view text) {
  size_t n = 0;
  for (size_t at = 0; at < text.size(); ++n) {
    int len = 0;
    fl_utf8decode(text.data() + at, text.data() + text.size(), &len);
    at += len > 0 ? size_t(len) : 1;
  }
  return n;
}

double Width(std::string_view text) { return fl_width(text.data(), int(text.size())); }

}  // namespace

std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view FirstLine(std::string_view text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

std::string FitWithEllipsis(std::string_view text, int width) {
  if (Width(text) <= width) return std::string(text);
  const double room = width - Width(kEllipsis);
  // The widest prefix that leaves room for the ellipsis: widths grow with the prefix, so a
  // binary search over the character count finds it (long step texts stay cheap).
  size_t lo = 0, hi = CharCount(text);
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (Width(text.substr(0, PrefixBytes(text, mid))) <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  std::string out(text.substr(0, PrefixBytes(text, lo)));
  out += kEllipsis;
  return out;
}

std::string LiteralLabel(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '@') out += '@';
  }
  return out;
}

TextBox::TextBox(int x, int y, int w, int h, Fl_Align align)
    : Fl_Widget(x, y, w, h), align_(align) {
  box(FL_NO_BOX);
  color(kBackgroundColor);
  labelfont(kTextFont);
  labelsize(kTextSize);
  clear_visible_focus();
}

void TextBox::SetText(std::string text) {
  text = NormalizeLineBreaks(text);
  if (text == text_) return;
  text_ = std::move(text);
  // The parent repaints the background behind the old text.
  if (parent()) {
    parent()->damage(FL_DAMAGE_ALL, x(), y(), w(), h());
  } else {
    redraw();
  }
}

void TextBox::draw() {
  fl_color(kBackgroundColor);
  fl_rectf(x(), y(), w(), h());
  fl_font(kTextFont, kTextSize);
  fl_color(FL_BLACK);
  fl_draw(text_.c_str(), x(), y(), w(), h(), align_ | FL_ALIGN_INSIDE | FL_ALIGN_CLIP, nullptr, 0);
}

DialogButton::DialogButton(int x, int y, int w, int h, const std::string& text, bool is_default)
    : Fl_Button(x, y, w, h), is_default_(is_default) {
  labelfont(kTextFont);
  labelsize(kTextSize);
  SetText(text);
}

void DialogButton::SetText(const std::string& text) {
  copy_label(LiteralLabel(text).c_str());
  redraw();
}

int DialogButton::handle(int event) {
  const int key = Fl::event_key();
  const bool enter = key == FL_Enter || key == FL_KP_Enter;
  if (enter &&
      ((event == FL_KEYBOARD && Fl::focus() == this) || (event == FL_SHORTCUT && is_default_))) {
    // A button that has not the focus leaves Enter to the one that has.
    if (event == FL_SHORTCUT && Fl::focus() != this && Fl::focus() &&
        dynamic_cast<DialogButton*>(Fl::focus()) != nullptr) {
      return 0;
    }
    do_callback();
    return 1;
  }
  return Fl_Button::handle(event);
}

void DialogButton::draw() {
  Fl_Button::draw();
  // The default button wears a dark frame, as on Windows.
  if (is_default_) {
    fl_color(FL_DARK3);
    fl_rect(x(), y(), w(), h());
  }
}

}  // namespace runvex::platform::x11
