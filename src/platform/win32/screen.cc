#include "platform/win32/screen.h"

#include "platform/winsys/windows_api.h"

namespace runvex::platform::win32 {

int32_t Screen::ScreenWidth() { return ::GetSystemMetrics(SM_CXSCREEN); }
int32_t Screen::ScreenHeight() { return ::GetSystemMetrics(SM_CYSCREEN); }

bool Screen::GetWorkArea(Rect* area) {
  RECT r{};
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return false;
  *area = {int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
  return true;
}

int32_t Screen::ScreenBitsPerPixel() { return 32; }

ScreenImage Screen::CaptureScreen() {
  ScreenImage image;
  const int w = ScreenWidth(), h = ScreenHeight();
  const int bits = 32;
  if (w <= 0 || h <= 0) return image;
  HDC screen = ::GetDC(nullptr);
  if (!screen) return image;
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, w, h);
  pixels_.assign(size_t(w) * size_t(h) * 4, 0);
  if (memory && bitmap) {
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY | CAPTUREBLT);
    ::SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(bits);
    info.bmiHeader.biCompression = BI_RGB;
    ::GetDIBits(memory, bitmap, 0, UINT(h), pixels_.data(), &info, DIB_RGB_COLORS);
  }
  if (bitmap) ::DeleteObject(bitmap);
  if (memory) ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  image.width = w;
  image.height = h;
  image.bits_per_pixel = bits;
  image.bytes = pixels_.data();
  return image;
}

}  // namespace runvex::platform::win32
