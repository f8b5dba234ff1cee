// A window that receives typed text as Xlib programs (xterm, FLTK, Motif) do: a key is looked up
// with XLookupString, Xlib's XKB on, when the event is handled, and a MappingNotify refreshes
// Xlib's keymap when it is handled. So a keycode whose mapping has changed between the key event
// and its handling comes out as the new mapping says, as it does for those programs.
//   x11_lookup_target [--no-ping] [--stop-after N] [--busy-after N MS] TITLE OUTFILE
//   x11_lookup_target --unbound
// Opens a window titled TITLE and writes every text it has received, UTF-8, to OUTFILE (through
// OUTFILE.tmp and a rename, so a reader never sees half a text); the empty text once the window
// is mapped. It answers _NET_WM_PING when it handles the ping, after the events queued before
// it, unless --no-ping leaves the protocol out; it names its process in _NET_WM_PID, as GTK and
// Qt programs do. --stop-after N stops the process (SIGSTOP) right after it has handled the Nth
// character, for a test to resume it; --busy-after N MS keeps it busy on the CPU for MS
// milliseconds then, handling nothing, and writes OUTFILE.busy when done. Exits 0 when the window manager closes the window or on
// SIGTERM. --unbound prints how many keycodes have no keysym.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string g_out;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

void Save(const std::string& text, const std::string& out = g_out) {
  const std::string tmp = out + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror("x11_lookup_target: open");
    return;
  }
  bool ok = WriteAll(fd, text.data(), text.size());
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), out.c_str()) != 0) std::perror("x11_lookup_target: write");
}

void AppendUtf8(std::string& out, unsigned long c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The character of a keysym the tests type (Latin-1, Unicode keysyms, Return and Tab); 0 for
// the rest (modifiers, NoSymbol).
unsigned long KeysymChar(KeySym sym) {
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return sym;
  if ((sym & 0xFF000000) == 0x01000000) return sym & 0x00FFFFFF;
  if (sym == XK_Return || sym == XK_KP_Enter) return '\n';
  if (sym == XK_Tab) return '\t';
  return 0;
}

int CountUnbound(Display* d) {
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* syms = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &per);
  if (!syms) return 0;
  int unbound = 0;
  for (int k = 0; k <= max - min; ++k) {
    bool bound = false;
    for (int j = 0; j < per; ++j) bound = bound || syms[k * per + j] != NoSymbol;
    if (!bound) ++unbound;
  }
  XFree(syms);
  return unbound;
}

void OnTerm(int) { _exit(0); }

void SpinFor(long ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  volatile unsigned long sink = 0;
  while (std::chrono::steady_clock::now() < end) sink = sink + 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool ping = true;
  long stop_after = 0, busy_after = 0, busy_ms = 0;
  int arg = 1;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x11_lookup_target: no display\n");
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--unbound") == 0) {
    std::printf("%d\n", CountUnbound(d));
    return 0;
  }
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--no-ping") == 0) {
      ping = false;
    } else if (std::strcmp(argv[arg], "--stop-after") == 0 && arg + 1 < argc) {
      stop_after = std::strtol(argv[++arg], nullptr, 10);
    } else if (std::strcmp(argv[arg], "--busy-after") == 0 && arg + 2 < argc) {
      busy_after = std::strtol(argv[++arg], nullptr, 10);
      busy_ms = std::strtol(argv[++arg], nullptr, 10);
    } else {
      break;
    }
  }
  if (argc - arg != 2) {
    std::fprintf(stderr,
                 "usage: x11_lookup_target [--no-ping] [--stop-after N] [--busy-after N MS]\n"
                 "                         TITLE OUTFILE\n"
                 "       x11_lookup_target --unbound\n");
    return 2;
  }
  const char* title = argv[arg];
  g_out = argv[arg + 1];
  // Xlib looks keys up through XKB whenever the server has it; the tests rely on that.
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbLibraryVersion(&major, &minor) ||
      !XkbQueryExtension(d, &opcode, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "x11_lookup_target: no XKB\n");
    return 1;
  }
  signal(SIGTERM, OnTerm);

  const Window root = DefaultRootWindow(d);
  XSetWindowAttributes attributes{};
  attributes.event_mask = KeyPressMask | StructureNotifyMask;
  attributes.background_pixel = WhitePixel(d, DefaultScreen(d));
  Window window = XCreateWindow(d, root, 0, 0, 500, 150, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWEventMask | CWBackPixel, &attributes);
  XStoreName(d, window, title);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  XChangeProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(d, window, &hints);
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
  const Atom net_wm_ping = XInternAtom(d, "_NET_WM_PING", False);
  Atom listed[2] = {delete_window, net_wm_ping};
  XSetWMProtocols(d, window, listed, ping ? 2 : 1);
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  char* host_list[1] = {host};
  XTextProperty machine{};
  if (XStringListToTextProperty(host_list, 1, &machine)) {
    XSetWMClientMachine(d, window, &machine);
    XFree(machine.value);
  }
  const long pid = getpid();
  XChangeProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapWindow(d, window);

  std::string text;
  long characters = 0;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case MapNotify:
        if (e.xmap.window == window) Save(text);
        break;
      case MappingNotify:
        XRefreshKeyboardMapping(&e.xmapping);
        break;
      case KeyPress: {
        char buffer[32];
        KeySym sym = NoSymbol;
        XLookupString(&e.xkey, buffer, sizeof buffer, &sym, nullptr);
        const unsigned long c = KeysymChar(sym);
        if (c == 0) break;
        AppendUtf8(text, c);
        Save(text);
        ++characters;
        if (characters == stop_after) raise(SIGSTOP);
        if (characters == busy_after) {
          SpinFor(busy_ms);
          // Says it is done, for a test to tell an answer given after the work from one before.
          Save(text, g_out + ".busy");
        }
        break;
      }
      case ClientMessage:
        if (e.xclient.message_type != protocols) break;
        if (Atom(e.xclient.data.l[0]) == delete_window) return 0;
        if (Atom(e.xclient.data.l[0]) == net_wm_ping && ping) {
          e.xclient.window = root;
          XSendEvent(d, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
          XFlush(d);
        }
        break;
      default:
        break;
    }
  }
}
