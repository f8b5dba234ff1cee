// Writes the demonstration for the real desktop: the action script that fills in the demo
// window's order and confirms it, and the two pictures it looks for (the order field's marker
// and the Confirm button), which the demo window draws.
//
//   make_x11_demo DIR   writes DIR/order.rvs, DIR/field.bmp, DIR/confirm.bmp; the script
//                       writes DIR/screenshot-now when the confirmation has opened
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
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

// The text the player types into the order field.
constexpr char16_t kOrder[] = u"Order 42: 2 x R\u00f6sti, 1 x Caf\u00e9 cr\u00e8me, 19.80 \u20ac";

void Put(base::Bitmap& b, int x, int y, uint8_t r, uint8_t g, uint8_t bl) {
  uint8_t* p = b.bgra.data() + 4 * (y * b.width + x);
  p[0] = bl;
  p[1] = g;
  p[2] = r;
  p[3] = 255;
}

base::Bitmap Blank(int w, int h) {
  base::Bitmap b;
  b.width = w;
  b.height = h;
  b.bgra.resize(size_t(w) * h * 4);
  return b;
}

// The marker left of the order field: a blue square with a white pencil stroke.
base::Bitmap FieldMarker() {
  base::Bitmap b = Blank(24, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool edge = x == 0 || y == 0 || x == 23 || y == 23;
      const bool stroke = x >= 5 && x <= 18 && (x + y == 23 || x + y == 24 || x + y == 22);
      if (edge) Put(b, x, y, 20, 50, 120);
      else if (stroke) Put(b, x, y, 255, 255, 255);
      else Put(b, x, y, 52, 101, 204);
    }
  return b;
}

// A 5 x 7 pixel font for the button's word.
const char* Glyph(char c) {
  switch (c) {
    case 'C': return " ### #   ##    #    #    #   # ### ";
    case 'O': return " ### #   ##   ##   ##   ##   # ### ";
    case 'N': return "#   ###  ## # ##  ###   ##   ##   #";
    case 'F': return "######    #    #### #    #    #    ";
    case 'I': return " ###   #    #    #    #    #   ### ";
    case 'R': return "#### #   ##   ##### # #  #  # #   #";
    case 'M': return "#   ### ### # ##   ##   ##   ##   #";
  }
  return "                                   ";
}

// The Confirm button: a dark green frame, a green face, a white tick and the word CONFIRM.
base::Bitmap ConfirmButton() {
  const int w = 130, h = 36;
  base::Bitmap b = Blank(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      if (frame) Put(b, x, y, 16, 80, 32);
      else Put(b, x, y, 40, uint8_t(150 + y), 70);
    }
  // The tick.
  for (int i = 0; i < 5; ++i)
    for (int t = 0; t < 2; ++t) Put(b, 10 + i, 16 + i + t, 255, 255, 255);
  for (int i = 0; i < 10; ++i)
    for (int t = 0; t < 2; ++t) Put(b, 15 + i, 20 - i + t, 255, 255, 255);
  // The word, each font pixel drawn 2 x 2.
  const char* word = "CONFIRM";
  for (int k = 0; word[k]; ++k) {
    const char* g = Glyph(word[k]);
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx)
        if (g[gy * 5 + gx] == '#')
          for (int d = 0; d < 4; ++d) Put(b, 36 + k * 12 + gx * 2 + d % 2, 11 + gy * 2 + d / 2, 255, 255, 255);
  }
  return b;
}

std::string OrderScript(const std::u16string& dir) {
  EventList root;
  AddStep<events::CommentEvent>(root, 0)->CMT = u"Enter an order and confirm it";

  auto window = AddStep<events::WaitWindowEvent>(root, 600, u"Wait for the order window");
  window->TITL = u"Orders*";
  window->TOUT = 15;

  auto field = AddStep<events::SearchPicEvent>(root, 600, u"Find the order field");
  field->BMP = base::StoredPicture::FromBitmap(FieldMarker(), 24);
  field->FDO = u"move";
  field->TOUT = 10;
  // From the marker's centre into the field beside it.
  auto into = AddStep<events::MoveMouseEvent>(root, 400, u"Into the field");
  into->OFSX = 150;
  into->OFSY = 0;
  AddStep<events::MouseClickEvent>(root, 400, u"Click into the field");
  auto type = AddStep<events::InputTextEvent>(root, 800, u"Type the order");
  type->TEXT = kOrder;
  type->PST = 0;

  auto confirm = AddStep<events::SearchPicEvent>(root, 600, u"Find and click Confirm");
  confirm->BMP = base::StoredPicture::FromBitmap(ConfirmButton(), 24);
  confirm->TOUT = 10;

  auto confirmed = AddStep<events::WaitWindowEvent>(root, 300, u"Wait for the confirmation");
  confirmed->TITL = u"Order confirmed";
  confirmed->TOUT = 10;
  confirmed->SWIT = 0;

  // The demonstration takes its screenshot during the wait that follows.
  AddStep<events::CallFunEvent>(root, 0, u"Signal the screenshot")->CODE =
      Fun(u"SaveTextToFile", {Text(dir + u"/screenshot-now"), Text(u"")});
  AddStep<events::WaitEvent>(root, 100, u"Hold for the screenshot")->WAIT = 4000;
  return ScriptFile(root);
}

bool WriteBmp(const std::string& path, const base::Bitmap& b) {
  return WriteFileBytes(path, base::BitmapToBmpBytes(b, 24));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_x11_demo DIR\n");
    return 2;
  }
  // Function calls bind to the built-in library's names when they are made: a session holds it.
  player::Session session;
  const std::string dir = argv[1];
  const bool ok = WriteFileBytes(dir + "/order.rvs", OrderScript(base::Utf8ToUtf16(dir))) &&
                  WriteBmp(dir + "/field.bmp", FieldMarker()) && WriteBmp(dir + "/confirm.bmp", ConfirmButton()) &&
                  WriteFileBytes(dir + "/order.txt", base::Utf16ToUtf8(kOrder) + "\n");
  if (!ok) std::fprintf(stderr, "make_x11_demo: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
