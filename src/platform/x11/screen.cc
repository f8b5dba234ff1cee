#include "platform/x11/screen.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/x11/screen_read.h"

namespace runvex::platform::x11 {
namespace {

constexpr unsigned long kRed565 = 0xF800, kGreen565 = 0x07E0, kBlue565 = 0x001F;

bool IsStandard32(const XImage& image) {
  return image.bits_per_pixel == 32 && image.red_mask == 0xFF0000 &&
         image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
}

bool Is565(unsigned long red, unsigned long green, unsigned long blue) {
  return red == kRed565 && green == kGreen565 && blue == kBlue565;
}

// One colour channel: where its bits sit in a pixel value and how to widen them to 8 bits.
struct Channel {
  // For the mask 0xF800 the shift is 11 and max is 31. A zero mask leaves both at 0, and Of then
  // gives 0 instead of dividing by zero.
  int shift = 0;
  unsigned long max = 0;  // the channel's largest value, after the shift
  explicit Channel(unsigned long mask) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    max = mask >> shift;
  }
  uint8_t Of(unsigned long pixel) const {
    if (max == 0) return 0;
    const unsigned long v = (pixel >> shift) & max;
    // Adding half of max rounds to the nearest value: with max 31, 16 becomes (4080 + 15) / 31 =
    // 132 and 31 becomes 255. The same formula narrows channels wider than 8 bits.
    return uint8_t(max == 255 ? v : (v * 255 + max / 2) / max);
  }
};

// Assembles the value byte by byte, so neither the alignment of `p` nor this machine's byte order
// matters. The bytes 34 12 (hex) give 0x1234 with the least significant byte first and 0x3412 with
// the most significant first.
unsigned long ReadPixel(const uint8_t* p, int bytes, bool msb_first) {
  unsigned long v = 0;
  if (msb_first) {
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  } else {
    for (int i = bytes; i-- > 0;) v = (v << 8) | p[i];
  }
  return v;
}

}  // namespace

// Whether the image's bytes can be handed out without conversion. Padded rows rule that out, since
// the receiver gets no row length: a 16-bit image 3 pixels wide has 6 bytes of pixels per row, so
// rows padded to 8 bytes must be converted.
bool IsCaptureForm(const XImage& image, int32_t bits) {
  if (image.format != ZPixmap || image.byte_order != LSBFirst || image.data == nullptr) return false;
  if (bits == 32) return IsStandard32(image) && image.bytes_per_line == image.width * 4;
  if (bits == 16) {
    return image.bits_per_pixel == 16 && Is565(image.red_mask, image.green_mask, image.blue_mask) &&
           image.bytes_per_line == image.width * 2;
  }
  return false;
}

// Writes tightly packed rows, top row first, in the layout `bits` asks for. Every refusal comes
// before the resize, so `*out` is unchanged when this returns false. An image lacking a channel
// mask is taken as indexed and needs a non-empty palette.
bool ConvertImage(const XImage& image, int32_t bits, const std::vector<uint32_t>& palette,
                  std::vector<uint8_t>* out) {
  if (image.format != ZPixmap || image.data == nullptr || image.width <= 0 || image.height <= 0) {
    return false;
  }
  const int in_bits = image.bits_per_pixel;
  if (in_bits != 8 && in_bits != 16 && in_bits != 24 && in_bits != 32) return false;
  const int in_bytes = in_bits / 8;
  // Rows shorter than their pixels would make the loops below read past the row's end.
  if (image.bytes_per_line < image.width * in_bytes) return false;
  const bool masked = image.red_mask && image.green_mask && image.blue_mask;
  if (!masked && palette.empty()) return false;
  // There is no packing down to 5-6-5 here, so 16 bits can only come from an image whose masks are
  // already 5-6-5.
  if (bits == 16 && !(masked && Is565(image.red_mask, image.green_mask, image.blue_mask))) {
    return false;
  }
  if (bits != 16 && bits != 32) return false;

  const size_t width = size_t(image.width), height = size_t(image.height);
  const size_t out_bytes = size_t(bits / 8);
  out->resize(width * height * out_bytes);
  const bool msb = image.byte_order == MSBFirst;
  const auto* in = reinterpret_cast<const uint8_t*>(image.data);
  uint8_t* o = out->data();

  // The common case, rows only padded: copy them whole.
  if (bits == 32 && !msb && IsStandard32(image)) {
    for (size_t y = 0; y < height; ++y) {
      // The fourth byte of each pixel is copied as the server sent it here, while the general loop
      // below writes 0; callers cannot rely on its value.
      std::memcpy(o + y * width * 4, in + y * size_t(image.bytes_per_line), width * 4);
    }
    return true;
  }
  if (bits == 16) {
    for (size_t y = 0; y < height; ++y) {
      const uint8_t* row = in + y * size_t(image.bytes_per_line);
      for (size_t x = 0; x < width; ++x, o += 2) {
        // ReadPixel undoes the server's byte order, so the low byte can be written first whichever
        // order came in.
        const unsigned long v = ReadPixel(row + x * 2, 2, msb);
        o[0] = uint8_t(v);
        o[1] = uint8_t(v >> 8);
      }
    }
    return true;
  }
  const Channel red(image.red_mask), green(image.green_mask), blue(image.blue_mask);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = in + y * size_t(image.bytes_per_line);
    for (size_t x = 0; x < width; ++x, o += 4) {
      const unsigned long v = ReadPixel(row + x * size_t(in_bytes), in_bytes, msb);
      if (masked) {
        o[0] = blue.Of(v);
        o[1] = green.Of(v);
        o[2] = red.Of(v);
      } else {
        // A pixel value beyond the palette becomes black.
        const uint32_t rgb = v < palette.size() ? palette[v] : 0;
        o[0] = uint8_t(rgb);
        o[1] = uint8_t(rgb >> 8);
        o[2] = uint8_t(rgb >> 16);
      }
      o[3] = 0;
    }
  }
  return true;
}

Screen::Screen(Connection& x) : Screen(x, true) {}

// Without a display the constructor stops before it registers the filter or looks up the visual,
// and the calls that need the server check for that themselves.
Screen::Screen(Connection& x, bool use_shared_memory) : x_(x), use_shm_(use_shared_memory) {
  Display* d = x_.display();
  if (d == nullptr) return;
  filter_id_ = x_.AddEventFilter([this](XEvent& event) {
    // Until ReadRootSize has succeeded, width_ is 0 and events are ignored: that reading will give
    // a newer size anyway.
    if (event.type == ConfigureNotify && event.xconfigure.window == x_.root() && width_ != 0) {
      width_ = event.xconfigure.width;
      height_ = event.xconfigure.height;
    }
    return false;  // others may follow the screen's size too
  });
  visual_ = DefaultVisual(d, x_.screen());
  depth_ = DefaultDepth(d, x_.screen());
  // Only a true 5-6-5 screen is handed out as 16 bits; every other depth becomes 32 bits, so
  // the bit count always describes the bytes CaptureScreen gives.
  const bool true_colour = visual_->c_class == TrueColor || visual_->c_class == DirectColor;
  bits_ = depth_ == 16 && true_colour &&
                  Is565(visual_->red_mask, visual_->green_mask, visual_->blue_mask)
              ? 16
              : 32;
}

Screen::~Screen() {
  // The filter captures `this`, so it must be gone before the object is.
  if (filter_id_) x_.RemoveEventFilter(filter_id_);
  DropSharedImage();
  if (plain_image_) {
    plain_image_->data = nullptr;  // plain_data_'s
    XDestroyImage(plain_image_);
  }
}

bool Screen::ReadRootSize() {
  Display* d = x_.display();
  // DisplayWidth keeps the size the screen had when the connection was made; the root window's
  // ConfigureNotify tells of every change after this reading, read after asking for them.
  XWindowAttributes root{};
  {
    ReplyTrap trap(d);
    if (!XGetWindowAttributes(d, x_.root(), &root) || trap.error_code() != 0) return false;
  }
  if ((root.your_event_mask & StructureNotifyMask) == 0) {
    // XSelectInput replaces this connection's whole mask for the window, so the events already
    // selected on the root are passed along with the new one. Selecting comes before XGetGeometry:
    // the other way round, a resize between the two would go unnoticed.
    XSelectInput(d, x_.root(), root.your_event_mask | StructureNotifyMask);
  }
  Window root_return;
  int x, y;
  unsigned int w = 0, h = 0, border, depth;
  ReplyTrap trap(d);
  if (!XGetGeometry(d, x_.root(), &root_return, &x, &y, &w, &h, &border, &depth)) return false;
  // On failure width_ keeps its 0, so the next RootSize tries again.
  if (trap.error_code() != 0 || w == 0 || h == 0) return false;
  width_ = int(w);
  height_ = int(h);
  return true;
}

// Brings the size up to date from events that have arrived but not been dispatched, and tells
// whether it differs from the one known before. The events stay queued for the filters.
bool Screen::NoteQueuedResize() {
  struct Scan {
    Window root;
    int width, height;
  } scan{x_.root(), width_, height_};
  auto look = [](Display*, XEvent* event, XPointer arg) -> Bool {
    auto* s = reinterpret_cast<Scan*>(arg);
    if (event->type == ConfigureNotify && event->xconfigure.window == s->root) {
      s->width = event->xconfigure.width;
      s->height = event->xconfigure.height;
    }
    // Refusing each event also makes XCheckIfEvent go through the whole queue, so the last resize
    // wins: 1920x1080 followed by 1280x720 leaves 1280x720.
    return False;  // nothing is taken out
  };
  XEvent unused;
  XCheckIfEvent(x_.display(), &unused, look, reinterpret_cast<XPointer>(&scan));
  if (scan.width == width_ && scan.height == height_) return false;
  width_ = scan.width;
  height_ = scan.height;
  return true;
}

bool Screen::RootSize(int* width, int* height) {
  Display* d = x_.display();
  if (d == nullptr) return false;
  if (width_ == 0) {
    if (!ReadRootSize()) return false;
  } else {
    NoteQueuedResize();
  }
  if (width_ <= 0 || height_ <= 0) return false;
  *width = width_;
  *height = height_;
  return true;
}

int32_t Screen::ScreenWidth() {
  int w = 0, h = 0;
  return RootSize(&w, &h) ? w : 0;
}

int32_t Screen::ScreenHeight() {
  int w = 0, h = 0;
  return RootSize(&w, &h) ? h : 0;
}

// `*area` is written only on success, as left, top, right and bottom edges made from the
// property's position and size.
bool Screen::GetWorkArea(Rect* area) {
  if (x_.display() == nullptr) return false;
  const std::vector<long> work = GetLongs(x_, x_.root(), x_.atom("_NET_WORKAREA"), XA_CARDINAL);
  if (work.size() < 4) return false;
  // Four values per desktop; the current desktop's, or the first when that is not listed.
  size_t desktop = 0;
  const std::vector<long> current =
      GetLongs(x_, x_.root(), x_.atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
  if (!current.empty() && current[0] >= 0 && size_t(current[0]) < work.size() / 4) {
    desktop = size_t(current[0]);
  }
  // With 8 values and current desktop 1, `w` points at values 4 to 7: x, y, width, height. The
  // halved limits below also keep the edge sums in range: 1073741823 + 1073741823 = 2147483646
  // still fits an int32_t.
  const long* w = &work[desktop * 4];
  // CARDINALs arrive sign-extended in longs; a work area is never that large.
  if (w[2] <= 0 || w[3] <= 0 || w[0] < INT32_MIN / 2 || w[1] < INT32_MIN / 2 || w[0] > INT32_MAX / 2 ||
      w[1] > INT32_MAX / 2 || w[2] > INT32_MAX / 2 || w[3] > INT32_MAX / 2) {
    return false;
  }
  *area = Rect{int32_t(w[0]), int32_t(w[1]), int32_t(w[0] + w[2]), int32_t(w[1] + w[3])};
  return true;
}

int32_t Screen::ScreenBitsPerPixel() { return bits_; }

bool Screen::EnsureSharedImage(int width, int height) {
  if (shm_image_ && shm_image_->width == width && shm_image_->height == height) return true;
  DropSharedImage();
  Display* d = x_.display();
  if (!XShmQueryExtension(d)) {
    use_shm_ = false;
    return false;
  }
  XImage* image = XShmCreateImage(d, visual_, unsigned(depth_), ZPixmap, nullptr, &shm_,
                                  unsigned(width), unsigned(height));
  if (image == nullptr) {
    use_shm_ = false;
    return false;
  }
  const size_t size = size_t(image->bytes_per_line) * size_t(image->height);
  shm_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (shm_.shmid < 0) {
    XDestroyImage(image);
    use_shm_ = false;
    return false;
  }
  shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
  if (shm_.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    use_shm_ = false;
    return false;
  }
  image->data = shm_.shmaddr;
  shm_.readOnly = False;
  bool attached;
  {
    // A server on another machine cannot attach: BadAccess, then plain XGetImage for good.
    ErrorTrap trap(d);
    attached = XShmAttach(d, &shm_) && !trap.Failed();
  }
  // Marked for removal now that both sides are attached (or the server failed to), so the
  // segment goes away with the last detach even if the process dies.
  shmctl(shm_.shmid, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(shm_.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    shm_ = {};
    use_shm_ = false;
    return false;
  }
  shm_image_ = image;
  fresh_ = true;
  return true;
}

void Screen::DropSharedImage() {
  if (shm_image_ == nullptr) return;
  // Detached here first, so that the server, detaching last, frees the pages on its own time
  // instead of this process waiting for it (at the player's end, for instance). No capture is
  // under way: the server writes the segment only while one is.
  shmdt(shm_.shmaddr);
  if (Display* d = x_.display()) XShmDetach(d, &shm_);
  shm_image_->data = nullptr;  // not malloc'd: XDestroyImage must not free it
  XDestroyImage(shm_image_);
  shm_image_ = nullptr;
  shm_ = {};
}

// Gives 0xRRGGBB for each pixel value, or an empty palette on failure, which ConvertImage then
// refuses for an indexed image.
std::vector<uint32_t> Screen::ReadPalette() {
  // Indexed visuals only; their colour map may change between captures, so it is read anew.
  std::vector<uint32_t> palette;
  const int entries = std::min(visual_->map_entries, 4096);
  if (entries <= 0) return palette;
  std::vector<XColor> colours(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) colours[size_t(i)].pixel = unsigned(i);
  Display* d = x_.display();
  ErrorTrap trap(d);
  XQueryColors(d, DefaultColormap(d, x_.screen()), colours.data(), entries);
  if (trap.Failed()) return palette;
  palette.resize(size_t(entries));
  for (int i = 0; i < entries; ++i) {
    const XColor& c = colours[size_t(i)];
    // XColor channels have 16 bits, of which the high 8 are kept: red 0x8080, green 0x4000 and
    // blue 0xFFFF give 0x8040FF.
    palette[size_t(i)] = (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
  }
  return palette;
}

// Reads the pixels into plain_data_ and describes them with an XImage that is kept between
// captures while size and depth stay the same. The result is valid until the next read.
const XImage* Screen::ReadPlainImage(int width, int height) {
  Display* d = x_.display();
  ReadImage read;
  if (!ReadZPixmap(d, x_.root(), width, height, &plain_data_, &read)) return nullptr;
  if (plain_image_ == nullptr || plain_image_->width != width || plain_image_->height != height ||
      plain_image_->depth != read.depth) {
    if (plain_image_) {
      // The pixels belong to plain_data_; XDestroyImage would otherwise free them.
      plain_image_->data = nullptr;
      XDestroyImage(plain_image_);
    }
    plain_image_ = XCreateImage(d, read.visual ? read.visual : visual_, unsigned(read.depth),
                                ZPixmap, 0, nullptr, unsigned(width), unsigned(height),
                                read.scanline_pad, 0);
    if (plain_image_ == nullptr) return nullptr;
  }
  // Xlib worked out the row length itself, so it is checked against the bytes that were read
  // before anyone walks the rows.
  if (size_t(plain_image_->bytes_per_line) * size_t(height) > plain_data_.size()) return nullptr;
  // Set again on each read, since the vector may have moved its storage.
  plain_image_->data = plain_data_.data();
  return plain_image_;
}

bool Screen::ReadSharedImage() {
  Display* d = x_.display();
  ReplyTrap trap(d);
  if (!XShmGetImage(d, x_.root(), shm_image_, 0, 0, AllPlanes) || trap.error_code() != 0) return false;
  if (fresh_) {
    // The server has just filled a fresh segment: this process maps its pages in one call
    // rather than in a fault each (2,025 at 1920 x 1080) as the search reads them.
    fresh_ = false;
    madvise(shm_.shmaddr, size_t(shm_image_->bytes_per_line) * size_t(shm_image_->height),
            MADV_POPULATE_READ);
  }
  return true;
}

void Screen::WarmUp() {
  if (captured_ || !use_shm_ || x_.display() == nullptr) return;
  captured_ = true;
  int width = 0, height = 0;
  if (RootSize(&width, &height) && EnsureSharedImage(width, height)) ReadSharedImage();
}

ScreenImage Screen::CaptureScreen() {
  Display* d = x_.display();
  captured_ = true;
  int width = 0, height = 0;
  if (d == nullptr || !RootSize(&width, &height)) return ScreenImage{0, 0, bits_, nullptr};
  const XImage* image = nullptr;
  // The screen may have changed its size since it was last heard of: the reply to the capture
  // comes after the ConfigureNotify of every change made before it, so a size in the queue that
  // differs from the one captured calls for another capture at the new size.
  for (int attempt = 0; attempt < 3; ++attempt) {
    image = nullptr;
    if (use_shm_ && EnsureSharedImage(width, height) && ReadSharedImage()) image = shm_image_;
    if (image == nullptr) {
      ReplyTrap trap(d);
      image = ReadPlainImage(width, height);
      if (trap.error_code() != 0) image = nullptr;
    }
    if (!NoteQueuedResize()) break;
    width = width_;
    height = height_;
    image = nullptr;
  }
  if (image == nullptr) return ScreenImage{0, 0, bits_, nullptr};
  if (IsCaptureForm(*image, bits_)) {
    return ScreenImage{image->width, image->height, bits_, reinterpret_cast<const uint8_t*>(image->data)};
  }
  const bool indexed = !(image->red_mask && image->green_mask && image->blue_mask);
  if (!ConvertImage(*image, bits_, indexed ? ReadPalette() : std::vector<uint32_t>{}, &buffer_)) {
    return ScreenImage{0, 0, bits_, nullptr};
  }
  return ScreenImage{image->width, image->height, bits_, buffer_.data()};
}

}  // namespace runvex::platform::x11
