// x11_show_picture BMP X Y [LOG]: shows an uncompressed 24- or 32-bit BMP at X,Y of the screen
// in a window of its own that the window manager leaves alone (override-redirect), so the
// picture's pixels land exactly there. Prints "shown" once the picture is on the screen; when LOG
// is given, appends "press BUTTON X Y" (screen coordinates) for every button pressed on it.
// Runs until it is killed. Plain Xlib: it shares nothing with the player it tests.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, rows top to bottom
};

bool ReadBmp(const char* path, Picture* out) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t offset = Le(b, 10, 4);
  const int32_t width = static_cast<int32_t>(Le(b, 18, 4));
  const int32_t raw_height = static_cast<int32_t>(Le(b, 22, 4));
  const uint32_t bpp = Le(b, 28, 2);
  const uint32_t compression = Le(b, 30, 4);
  if ((bpp != 24 && bpp != 32) || (compression != 0 && compression != 3)) return false;
  const bool top_down = raw_height < 0;
  const int32_t height = top_down ? -raw_height : raw_height;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
  const size_t stride = (size_t(width) * (bpp / 8) + 3) / 4 * 4;
  if (offset + stride * height > b.size()) return false;
  out->width = width;
  out->height = height;
  out->rgb.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    const size_t row = offset + stride * (top_down ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &b[row + size_t(x) * (bpp / 8)];
      out->rgb[size_t(y) * width + x] = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: x11_show_picture BMP X Y [LOG]\n");
    return 2;
  }
  Picture pic;
  if (!ReadBmp(argv[1], &pic)) {
    std::fprintf(stderr, "x11_show_picture: %s is not an uncompressed 24- or 32-bit BMP\n", argv[1]);
    return 2;
  }
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  FILE* log = argc == 5 ? std::fopen(argv[4], "a") : nullptr;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x11_show_picture: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(d);
  XVisualInfo want{};
  want.screen = screen;
  want.depth = 24;
  want.c_class = TrueColor;
  int n = 0;
  XVisualInfo* vi = XGetVisualInfo(d, VisualScreenMask | VisualDepthMask | VisualClassMask, &want, &n);
  if (!vi || n == 0) {
    std::fprintf(stderr, "x11_show_picture: no 24-bit TrueColor visual\n");
    return 1;
  }
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.colormap = XCreateColormap(d, RootWindow(d, screen), vi->visual, AllocNone);
  attrs.border_pixel = 0;
  attrs.background_pixel = 0;
  attrs.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
  Window w = XCreateWindow(d, RootWindow(d, screen), x, y, pic.width, pic.height, 0, 24, InputOutput,
                           vi->visual, CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask,
                           &attrs);
  XStoreName(d, w, "x11_show_picture");
  // The image in the server's own pixel layout, built pixel by pixel from the visual's masks.
  XImage* image = XCreateImage(d, vi->visual, 24, ZPixmap, 0, nullptr, pic.width, pic.height, 32, 0);
  image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * pic.height));
  auto scale = [](uint32_t v, unsigned long mask) {
    int shift = 0;
    while (!(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return (static_cast<unsigned long>(v) * mask / 255) << shift;
  };
  for (int py = 0; py < pic.height; ++py)
    for (int px = 0; px < pic.width; ++px) {
      const uint32_t c = pic.rgb[size_t(py) * pic.width + px];
      XPutPixel(image, px, py,
                scale(c >> 16, vi->red_mask) | scale((c >> 8) & 0xFF, vi->green_mask) | scale(c & 0xFF, vi->blue_mask));
    }
  GC gc = XCreateGC(d, w, 0, nullptr);
  XMapRaised(d, w);
  bool announced = false;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == Expose && e.xexpose.count == 0) {
      XPutImage(d, w, gc, image, 0, 0, 0, 0, pic.width, pic.height);
      XSync(d, False);
      if (!announced) {
        std::printf("shown\n");
        std::fflush(stdout);
        announced = true;
      }
    } else if (e.type == ButtonPress && log) {
      std::fprintf(log, "press %u %d %d\n", e.xbutton.button, e.xbutton.x_root, e.xbutton.y_root);
      std::fflush(log);
    }
  }
}
