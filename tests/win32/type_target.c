/* The Win32 window the Wine tests type into: TITLE with one edit control that has the focus.
 * Every 100 ms the control's text is written to FILE as UTF-8 when it changed (through a
 * temporary file and a rename, so the test never reads half a text).
 *
 *   type_target TITLE FILE */
#include "test_window.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HWND edit;
static const wchar_t *out_path;
static char *last;

static void save_text(void) {
  int n = GetWindowTextLengthW(edit);
  wchar_t *wide = calloc((size_t)n + 1, sizeof(wchar_t));
  GetWindowTextW(edit, wide, n + 1);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, n, NULL, 0, NULL, NULL);
  char *utf8 = calloc((size_t)bytes + 1, 1);
  WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, bytes, NULL, NULL);
  free(wide);
  if (last && strcmp(last, utf8) == 0) {
    free(utf8);
    return;
  }
  size_t len = wcslen(out_path);
  wchar_t *tmp = calloc(len + 5, sizeof(wchar_t));
  wcscpy(tmp, out_path);
  wcscat(tmp, L".tmp");
  HANDLE f = CreateFileW(tmp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(f, utf8, (DWORD)bytes, &written, NULL);
    CloseHandle(f);
    MoveFileExW(tmp, out_path, MOVEFILE_REPLACE_EXISTING);
  }
  free(tmp);
  free(last);
  last = utf8;
}

static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                             10, 10, 560, 30, window, (HMENU)1, GetModuleHandleW(NULL), NULL);
      SetTimer(window, 1, 100, NULL);
      return 0;
    case WM_SETFOCUS:
      SetFocus(edit);
      return 0;
    case WM_TIMER:
      save_text();
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_WINDOW_MAIN(L"RunvexTypeTarget", proc, 200, 300, 600, 100, &out_path)
