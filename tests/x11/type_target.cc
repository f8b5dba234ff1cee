// A window that receives typed text, for tests that type into it and check what arrived.
//   x11_type_target TITLE OUTFILE
// Opens a window titled TITLE whose multi-line text field has the keyboard focus. After every
// change it writes the whole text, UTF-8, to OUTFILE (through OUTFILE.tmp and a rename, so a
// reader never sees half a text); it writes the empty text once at start, so its presence says
// the window is up. Exits 0 when the window manager closes the window or on SIGTERM.
//
// It receives text through FLTK's own X input handling only (nothing of the player), so that
// it is an independent witness of what the player typed. It answers _NET_WM_PING as GTK and Qt
// programs do (FLTK 1.3 does not), when it handles the ping, after the keys queued before it.
#include <FL/Fl.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_out;
int g_signal_pipe[2] = {-1, -1};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

void Save(const char* text) {
  const std::string tmp = g_out + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror("x11_type_target: open");
    return;
  }
  bool ok = WriteAll(fd, text, std::strlen(text));
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), g_out.c_str()) != 0) std::perror("x11_type_target: write");
}

void OnChange(Fl_Widget* widget, void*) { Save(static_cast<Fl_Multiline_Input*>(widget)->value()); }

void OnClose(Fl_Widget* window, void*) { window->hide(); }

void OnSignal(int) {
  char c = 1;
  // Nothing to do when the pipe is full: one byte is enough to end the loop.
  [[maybe_unused]] ssize_t n = write(g_signal_pipe[1], &c, 1);
}

void OnSignalPipe(int, void* window) { static_cast<Fl_Window*>(window)->hide(); }

// FLTK calls this for each X event as it handles it, in the order they came.
int AnswerPing(void* event, void*) {
  static const Atom protocols = XInternAtom(fl_display, "WM_PROTOCOLS", False);
  static const Atom ping = XInternAtom(fl_display, "_NET_WM_PING", False);
  XEvent* e = static_cast<XEvent*>(event);
  if (e->type != ClientMessage || e->xclient.format != 32 ||
      e->xclient.message_type != protocols || Atom(e->xclient.data.l[0]) != ping)
    return 0;
  XEvent answer = *e;
  answer.xclient.window = RootWindow(fl_display, fl_screen);
  XSendEvent(fl_display, answer.xclient.window, False,
             SubstructureNotifyMask | SubstructureRedirectMask, &answer);
  XFlush(fl_display);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11_type_target TITLE OUTFILE\n");
    return 2;
  }
  g_out = argv[2];
  if (pipe(g_signal_pipe) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);

  Fl_Window window(600, 200);
  window.label(argv[1]);
  Fl_Multiline_Input text(5, 5, 590, 190);
  // Tabs are text here, not focus moves.
  text.tab_nav(0);
  text.when(FL_WHEN_CHANGED);
  text.callback(OnChange);
  window.end();
  window.resizable(text);
  window.callback(OnClose);
  Fl::add_fd(g_signal_pipe[0], OnSignalPipe, &window);
  Save("");
  window.show();
  Atom ping = XInternAtom(fl_display, "_NET_WM_PING", False);
  XChangeProperty(fl_display, fl_xid(&window), XInternAtom(fl_display, "WM_PROTOCOLS", False),
                  XA_ATOM, 32, PropModeAppend, reinterpret_cast<unsigned char*>(&ping), 1);
  Fl::add_system_handler(AnswerPing, nullptr);
  text.take_focus();
  Fl::run();
  return 0;
}
