// The screen: metrics, the work area, the bit depth and capture (XShm, XGetImage without it).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "platform/x11/connection.h"

namespace runvex::platform::x11 {

class Screen {
 public:
  explicit Screen(Connection& x);
  /// `use_shared_memory` false always reads the screen with plain XGetImage (tests compare the
  /// two paths).
  Screen(Connection& x, bool use_shared_memory);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  /// The root window's size: the whole X screen, every monitor it spans.
  int32_t ScreenWidth();
  int32_t ScreenHeight();
  /// _NET_WORKAREA of the current desktop; false without a window manager that sets it.
  bool GetWorkArea(Rect* area);
  /// What CaptureScreen gives: 16 for a 5-6-5 screen, 32 (blue, green, red, 0) otherwise.
  int32_t ScreenBitsPerPixel();
  /// The whole root window, override-redirect windows included. An empty image (width 0, no
  /// bytes) when the screen cannot be read.
  ScreenImage CaptureScreen();

  /// True when captures go through a shared-memory segment (known after the first capture).
  bool using_shared_memory() const { return shm_image_ != nullptr; }

  /// A fresh segment's first capture pays for its pages on both sides (the server's writes, the
  /// search's reads, some 4 and 2 ms at 1920 x 1080): WarmUp, for the idle time of a wait, makes
  /// the segment and has it filled once. Nothing when a capture has been taken already.
  void WarmUp();
  /// True once a capture (or WarmUp) has been taken.
  bool captured() const { return captured_; }

 private:
  /// The root window's size: read once, then kept up to date by its ConfigureNotify events,
  /// those already read included.
  bool RootSize(int* width, int* height);
  bool ReadRootSize();
  /// Takes the size of the last root ConfigureNotify waiting in the queue (nothing is taken
  /// out of it); true when the size changed.
  bool NoteQueuedResize();
  bool EnsureSharedImage(int width, int height);
  /// XShmGetImage of the whole root into the segment; false when the server refused it.
  bool ReadSharedImage();

  void DropSharedImage();
  /// A plain GetImage into the image kept from the last one when the size is the same.
  const XImage* ReadPlainImage(int width, int height);
  std::vector<uint32_t> ReadPalette();

  Connection& x_;
  bool use_shm_ = true;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  int32_t bits_ = 32;
  int width_ = 0;  // 0 until the root's size has been read
  int height_ = 0;
  int filter_id_ = 0;
  XShmSegmentInfo shm_{};
  XImage* shm_image_ = nullptr;
  bool captured_ = false;
  bool fresh_ = false;  // the segment has not been read into yet
  XImage* plain_image_ = nullptr;  // the last plain capture, its data in plain_data_
  std::vector<char> plain_data_;
  std::vector<uint8_t> buffer_;    // rows compacted or converted into the capture's form
};

/// True when the image's bytes already are the capture's form for `bits` (32: blue, green,
/// red, x little-endian; 16: 5-6-5 little-endian) with rows of exactly width * bits / 8 bytes,
/// so they can be handed out without a copy.
bool IsCaptureForm(const XImage& image, int32_t bits);

/// Copies a ZPixmap image into `out` in the capture's form for `bits` (32, or 16 for an image
/// with 5-6-5 masks). Colours come from the image's masks; an image without masks (an indexed
/// visual) looks its pixel values up in `palette` (0xRRGGBB, values past its end read black).
/// False for layouts it cannot read (fewer than 8 bits per pixel, masks missing without a
/// palette).
bool ConvertImage(const XImage& image, int32_t bits, const std::vector<uint32_t>& palette,
                  std::vector<uint8_t>* out);

}  // namespace runvex::platform::x11
