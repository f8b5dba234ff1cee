// The window the demonstration's player works in: a small "order entry" program.
//
//   demo_window FIELD.bmp BUTTON.bmp OUTFILE
//
// "Orders - Runvex demo" holds an order field with a marker picture at its left and a Confirm
// button drawn from a picture. A click on the button opens "Order confirmed", showing the
// order, and writes the field's text (UTF-8) and "confirmed" to OUTFILE. It ends when the main
// window is closed or on SIGTERM. It knows nothing of the player: it is what the player drives.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// An uncompressed 24-bit BMP as the RGB rows FLTK draws, top row first.
std::unique_ptr<Fl_RGB_Image> ReadBmp24(const char* path, std::vector<uint8_t>& pixels) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
  };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || le(28, 2) != 24 || le(30, 4) != 0) return nullptr;
  const int32_t w = static_cast<int32_t>(le(18, 4));
  const int32_t raw_h = static_cast<int32_t>(le(22, 4));
  const int32_t h = raw_h < 0 ? -raw_h : raw_h;
  const size_t offset = le(10, 4), stride = (size_t(w) * 3 + 3) / 4 * 4;
  if (w <= 0 || h <= 0 || w > 2048 || h > 2048 || offset + stride * h > b.size()) return nullptr;
  pixels.resize(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &b[offset + stride * (raw_h < 0 ? y : h - 1 - y)];
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &pixels[(size_t(y) * w + x) * 3];
      p[0] = row[x * 3 + 2];
      p[1] = row[x * 3 + 1];
      p[2] = row[x * 3];
    }
  }
  return std::make_unique<Fl_RGB_Image>(pixels.data(), w, h, 3);
}

struct Demo {
  Fl_Input* field = nullptr;
  Fl_Window* confirmation = nullptr;
  Fl_Box* confirmation_text = nullptr;
  std::string outfile;
  std::string order;
};

Demo demo;

void Confirm() {
  demo.order = demo.field->value();
  if (FILE* f = std::fopen(demo.outfile.c_str(), "w")) {
    std::fprintf(f, "%s\nconfirmed\n", demo.order.c_str());
    std::fclose(f);
  }
  if (!demo.confirmation) {
    demo.confirmation = new Fl_Window(380, 130, "Order confirmed");
    demo.confirmation_text = new Fl_Box(10, 10, 360, 110);
    demo.confirmation_text->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER | FL_ALIGN_WRAP);
    demo.confirmation_text->labelsize(15);
    demo.confirmation->end();
  }
  const std::string text = "Order received:\n" + demo.order;
  demo.confirmation_text->copy_label(text.c_str());
  demo.confirmation->show();
}

// The Confirm button: the picture itself, nothing drawn around it, so the player's search
// finds exactly the pixels it was given.
class PictureButton : public Fl_Box {
 public:
  PictureButton(int x, int y, Fl_RGB_Image* image) : Fl_Box(FL_NO_BOX, x, y, image->w(), image->h(), nullptr) {
    this->image(image);
  }
  int handle(int event) override {
    if (event == FL_PUSH) return 1;
    if (event == FL_RELEASE && Fl::event_inside(this)) {
      Confirm();
      return 1;
    }
    return Fl_Box::handle(event);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: demo_window FIELD.bmp BUTTON.bmp OUTFILE\n");
    return 2;
  }
  std::vector<uint8_t> marker_pixels, button_pixels;
  std::unique_ptr<Fl_RGB_Image> marker = ReadBmp24(argv[1], marker_pixels);
  std::unique_ptr<Fl_RGB_Image> button = ReadBmp24(argv[2], button_pixels);
  if (!marker || !button) {
    std::fprintf(stderr, "demo_window: the pictures must be uncompressed 24-bit BMP files\n");
    return 2;
  }
  demo.outfile = argv[3];
  Fl_Window window(540, 220, "Orders - Runvex demo");
  window.color(fl_rgb_color(236, 240, 246));
  auto* heading = new Fl_Box(20, 10, 500, 30, "New order");
  heading->labelsize(18);
  heading->labelfont(FL_HELVETICA_BOLD);
  heading->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  auto* mark = new Fl_Box(FL_NO_BOX, 20, 60, marker->w(), marker->h(), nullptr);
  mark->image(marker.get());
  demo.field = new Fl_Input(60, 55, 460, 32);
  demo.field->textsize(15);
  auto* hint = new Fl_Box(20, 100, 500, 24, "Type the order, then press Confirm.");
  hint->labelsize(13);
  hint->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  new PictureButton(20, 150, button.get());
  window.end();
  window.show();
  return Fl::run();
}
