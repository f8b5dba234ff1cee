// Small FLTK pieces the player's windows share: text fitting with an end ellipsis, a text box
// that shows its text literally, and a dialog button that Enter presses when it has the focus.
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Widget.H>

#include <string>
#include <string_view>

namespace runvex::platform::x11 {

/// The colours of the player's windows: the light grey background and the progress window's
/// blue border.
inline constexpr Fl_Color kBackgroundColor = 0xF6F6F600;
inline constexpr Fl_Color kBorderColor = 0x245DDB00;

/// The font of every text the player draws (FLTK's sans face, DejaVu Sans through fontconfig)
/// and its pixel size, which fits the 18-pixel lines of the progress window.
inline constexpr Fl_Font kTextFont = FL_HELVETICA;
inline constexpr Fl_Fontsize kTextSize = 12;

/// Line breaks as FLTK draws them: "\r\n" and a lone "\r" become "\n".
std::string NormalizeLineBreaks(std::string_view text);

/// The first line of a text (up to its first '\r' or '\n').
std::string_view FirstLine(std::string_view text);

/// `text` (UTF-8, one line) as it fits into `width` pixels in the current fl_font: unchanged
/// when it fits, otherwise its longest prefix (whole characters) followed by "..." that fits;
/// "..." alone when not even one character does.
std::string FitWithEllipsis(std::string_view text, int width);

/// A label text that FLTK shows literally ('@' starts a symbol in FLTK labels).
std::string LiteralLabel(std::string_view text);

/// A box that draws its text literally: no '@' symbols, line breaks kept, optionally wrapped.
class TextBox : public Fl_Widget {
 public:
  TextBox(int x, int y, int w, int h, Fl_Align align);
  void SetText(std::string text);
  const std::string& text() const { return text_; }

 protected:
  void draw() override;

 private:
  std::string text_;
  Fl_Align align_;
};

/// A push button that Enter presses while it has the focus (as on Windows); the default button
/// also takes Enter when the focus is elsewhere (on an edit field).
class DialogButton : public Fl_Button {
 public:
  DialogButton(int x, int y, int w, int h, const std::string& text, bool is_default);
  void SetText(const std::string& text);

 protected:
  int handle(int event) override;
  void draw() override;

 private:
  bool is_default_;
};

}  // namespace runvex::platform::x11
