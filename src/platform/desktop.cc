#include "platform/desktop.h"

#include <cstdio>
#include <cstdlib>

namespace runvex::platform {
namespace {
Desktop* g_current = nullptr;

}  // namespace

Desktop& Current() {
  if (g_current == nullptr) {
    // A program that plays without installing its backend is a build error, not bad input.
    std::fputs("runvex: no desktop backend installed\n", stderr);
    std::abort();
  }
  return *g_current;
}

Desktop* TryCurrent() { return g_current; }

Desktop* SetCurrent(Desktop* desktop) {
  Desktop* previous = g_current;
  g_current = desktop;
  return previous;
}

std::u16string SystemKeyName(int32_t vk, bool extended) {
  Desktop& desktop = Current();
  // Scan code 0x1E becomes 0x1E0000, and with the extended flag 0x11E0000.
  uint32_t lparam = desktop.VirtualKeyToScanCode(uint32_t(vk)) << 16;
  if (extended) lparam |= 1u << 24;
  return desktop.KeyNameText(int32_t(lparam));
}

}  // namespace runvex::platform
