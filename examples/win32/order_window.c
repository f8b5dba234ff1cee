/* The window the Windows demonstration's player works in: a small "order entry" program, the
 * Win32 twin of examples/demo_window.cc.
 *
 *   order_window FIELD.bmp BUTTON.bmp OUTFILE
 *
 * "Orders - Runvex demo" holds an order field with a marker picture at its left and a Confirm
 * button drawn from a picture. A click on the button opens "Order confirmed", showing the order,
 * and writes the field's text (UTF-8) and "confirmed" to OUTFILE. It knows nothing of the
 * player: it is what the player drives. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#define ID_FIELD 10
static HBITMAP marker, button;
static SIZE marker_size, button_size;
static HWND main_window, field, confirmation, confirmation_text;
static const wchar_t *outfile;
static HBRUSH background;
static HFONT text_font, heading_font;

static HBITMAP load_bmp(const wchar_t *path, SIZE *size) {
  HBITMAP bitmap = (HBITMAP)LoadImageW(NULL, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  BITMAP info;
  if (bitmap && GetObjectW(bitmap, sizeof info, &info)) {
    size->cx = info.bmWidth;
    size->cy = info.bmHeight;
  }
  return bitmap;
}

static void draw(HDC dc, HBITMAP bitmap, SIZE size, int x, int y) {
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

static void confirm(HWND window) {
  int n = GetWindowTextLengthW(field);
  wchar_t *text = calloc((size_t)n + 1, sizeof(wchar_t));
  GetWindowTextW(field, text, n + 1);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, n, NULL, 0, NULL, NULL);
  char *utf8 = calloc((size_t)bytes + 1, 1);
  WideCharToMultiByte(CP_UTF8, 0, text, n, utf8, bytes, NULL, NULL);
  FILE *f = _wfopen(outfile, L"wb");
  if (f) {
    fprintf(f, "%s\nconfirmed\n", utf8);
    fclose(f);
  }
  wchar_t *shown = calloc((size_t)n + 32, sizeof(wchar_t));
  wcscpy(shown, L"Order received:\r\n");
  wcscat(shown, text);
  if (!confirmation) {
    confirmation = CreateWindowExW(0, L"RunvexOrderWindow", L"Order confirmed", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE,
                                   CW_USEDEFAULT, CW_USEDEFAULT, 380, 130, window, NULL, GetModuleHandleW(NULL), NULL);
    confirmation_text = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_CENTER, 10, 10, 350, 80,
                                        confirmation, NULL, GetModuleHandleW(NULL), NULL);
    SendMessageW(confirmation_text, WM_SETFONT, (WPARAM)text_font, TRUE);
  }
  SetWindowTextW(confirmation_text, shown);
  free(shown);
  free(utf8);
  free(text);
}

static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      if (main_window) return 0;  /* the confirmation window shares the class */
      main_window = window;
      HWND heading = CreateWindowExW(0, L"STATIC", L"New order", WS_CHILD | WS_VISIBLE, 20, 10, 500, 30, window, NULL,
                                     GetModuleHandleW(NULL), NULL);
      SendMessageW(heading, WM_SETFONT, (WPARAM)heading_font, TRUE);
      field = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 60, 55,
                              460, 32, window, (HMENU)ID_FIELD, GetModuleHandleW(NULL), NULL);
      SendMessageW(field, WM_SETFONT, (WPARAM)text_font, TRUE);
      HWND hint = CreateWindowExW(0, L"STATIC", L"Type the order, then press Confirm.", WS_CHILD | WS_VISIBLE, 20, 100,
                                  500, 24, window, NULL, GetModuleHandleW(NULL), NULL);
      SendMessageW(hint, WM_SETFONT, (WPARAM)text_font, TRUE);
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      SetBkMode((HDC)wparam, TRANSPARENT);
      return (LRESULT)background;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (window == main_window) {
        draw(dc, marker, marker_size, 20, 60);
        draw(dc, button, button_size, 20, 150);
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_LBUTTONUP: {
      int x = (short)LOWORD(lparam), y = (short)HIWORD(lparam);
      if (window == main_window && x >= 20 && x < 20 + button_size.cx && y >= 150 && y < 150 + button_size.cy) confirm(window);
      return 0;
    }
    case WM_DESTROY:
      if (window == main_window) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE prev, PWSTR cmdline, int show) {
  int argc = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  (void)prev;
  (void)cmdline;
  if (argc != 4) return 2;
  marker = load_bmp(argv[1], &marker_size);
  button = load_bmp(argv[2], &button_size);
  if (!marker || !button) return 2;
  outfile = argv[3];
  background = CreateSolidBrush(RGB(236, 240, 246));
  text_font = CreateFontW(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
  heading_font = CreateFontW(-18, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
  WNDCLASSW wc = {0};
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = L"RunvexOrderWindow";
  RegisterClassW(&wc);
  RECT r = {0, 0, 540, 220};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Orders - Runvex demo", WS_OVERLAPPEDWINDOW, 200, 150,
                                r.right - r.left, r.bottom - r.top, NULL, NULL, instance, NULL);
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    if (IsDialogMessageW(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
