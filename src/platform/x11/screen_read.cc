/*
 * Sends the GetImage request by hand inside Xlib's display lock and reads the reply's pixels
 * straight into the caller's vector, whose storage is reused while the size stays the same.
 */
#include "platform/x11/screen_read.h"

#include <cstdint>

#include <X11/Xlibint.h>
#include <X11/Xproto.h>

#undef min
#undef max

extern "C" int _XGetScanlinePad(Display* display, int depth);

namespace runvex::platform::x11 {

bool ReadZPixmap(Display* dpy, Drawable drawable, int width, int height, std::vector<char>* data,
                 ReadImage* out) {
  // XGetImage's own request and reply, read into `data` rather than a fresh allocation.
  xGetImageReply reply{};
  LockDisplay(dpy);
  xGetImageReq* request;
  GetReq(GetImage, request);
  request->drawable = drawable;
  request->x = 0;
  request->y = 0;
  request->width = uint16_t(width);
  request->height = uint16_t(height);
  request->planeMask = uint32_t(~0u);
  request->format = ZPixmap;
  // The 0 and xFalse leave the pixel data that follows the reply's header unread, for _XReadPad
  // below.
  if (_XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xFalse) == 0 || reply.length == 0) {
    UnlockDisplay(dpy);
    SyncHandle();
    return false;
  }
  // The length counts 4-byte units: 3 means 12 bytes.
  const size_t bytes = size_t(reply.length) << 2;
  if (data->size() != bytes) data->resize(bytes);
  _XReadPad(dpy, data->data(), long(bytes));
  out->depth = reply.depth;
  out->visual = _XVIDtoVisual(dpy, reply.visual);
  out->scanline_pad = _XGetScanlinePad(dpy, reply.depth);
  UnlockDisplay(dpy);
  SyncHandle();
  return true;
}

}  // namespace runvex::platform::x11
