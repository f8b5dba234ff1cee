/* What the Wine tests' Win32 windows share: their two arguments (TITLE FILE) and one top-level
 * window of a class of their own, with its message loop. */
#pragma once

#include <windows.h>

/* Shows the window `proc` serves, titled by the first argument, at x, y with the client size w x h,
 * and runs its messages until it is destroyed (closing it ends the program). The second argument, FILE, is put in *file.
 * Gives the exit status: 2 when the arguments are not TITLE FILE. */
static int run_test_window(const wchar_t *class_name, WNDPROC proc, int x, int y, int w, int h,
                           const wchar_t **file) {
  int argc = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 3) return 2;
  *file = argv[2];
  HINSTANCE instance = GetModuleHandleW(NULL);
  WNDCLASSW wc = {0};
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = class_name;
  RegisterClassW(&wc);
  RECT r = {0, 0, w, h};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowExW(0, class_name, argv[1], WS_OVERLAPPEDWINDOW, x, y, r.right - r.left,
                                r.bottom - r.top, NULL, NULL, instance, NULL);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetForegroundWindow(window);
  MSG msg;
  while (IsWindow(window) && GetMessageW(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

/* The program's entry point: run_test_window with these arguments. */
#define TEST_WINDOW_MAIN(class_name, proc, x, y, w, h, file)                                  \
  int WINAPI wWinMain(HINSTANCE instance, HINSTANCE prev, PWSTR cmdline, int show) {        \
    (void)instance;                                                                          \
    (void)prev;                                                                              \
    (void)cmdline;                                                                           \
    (void)show;                                                                              \
    return run_test_window(class_name, proc, x, y, w, h, file);                              \
  }
