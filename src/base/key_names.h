// The fixed English names of virtual-key codes, used in step descriptions.
#pragma once

#include <cstdint>
#include <string>

namespace runvex::base {

/// The English name of a virtual-key code ("Enter", "F1", "A", "NUMPAD0"), or the empty text
/// for a code without one. Unlike the system's key names these never depend on the keyboard
/// layout or language, so descriptions read the same everywhere.
std::u16string KeyName(int32_t vk);

}  // namespace runvex::base
