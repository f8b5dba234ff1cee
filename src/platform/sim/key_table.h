// The keyboard of the sim: set-1 scan codes of a US keyboard and the names Windows gives them.
#pragma once

#include <cstdint>
#include <string>

namespace runvex::platform::sim {

/// MapVirtualKey type 0 on a US layout; 0 for a virtual key without a scan code. Like Windows it
/// gives the scan code without the extended flag, so the arrows share the keypad's codes.
uint32_t ScanCodeOfVirtualKey(uint32_t vk);

/// GetKeyNameText on a US layout: the name of a scan code, the extended key's name when
/// `extended` is set and there is one; empty for an unnamed code.
std::u16string NameOfScanCode(uint32_t scan, bool extended);

}  // namespace runvex::platform::sim
