/* The Win32 window of the Wine picture test: TITLE showing a 48 x 32 pattern at (60, 40) of its
 * client area, each pixel RGB(x * 5, y * 7, (x + y) * 3) of its position in the pattern, and
 * writing "click X Y" (client coordinates) to FILE at each left click.
 *
 *   picture_target TITLE FILE */
#include "test_window.h"
#include <stdio.h>

static const wchar_t *out_path;

static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) SetPixel(dc, 60 + x, 40 + y, RGB(x * 5, y * 7, (x + y) * 3));
      EndPaint(window, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      char line[64];
      int n = snprintf(line, sizeof line, "click %d %d\n", (short)LOWORD(lparam), (short)HIWORD(lparam));
      HANDLE f = CreateFileW(out_path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(f, line, (DWORD)n, &written, NULL);
        CloseHandle(f);
      }
      return 0;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_WINDOW_MAIN(L"RunvexPictureTarget", proc, 400, 300, 300, 170, &out_path)
