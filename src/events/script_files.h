// Writing out what the script builders make: the sample writers of the end-to-end tests and the
// demonstration put their scripts, pictures and expected texts into a folder with these.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "events/event.h"
#include "events/script_builder.h"

namespace runvex::events::script_builder {

/// Replaces the file's contents with the bytes; false when they cannot all be written.
inline bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

/// A script by its file name without ".rvs", and what makes its events.
using NamedScript = std::pair<const char*, std::function<EventList()>>;

/// Writes DIR/<name>.rvs for every script; false when any of them cannot be written (the others
/// are written all the same).
inline bool WriteScripts(const std::string& dir, const std::vector<NamedScript>& scripts) {
  bool ok = true;
  for (const auto& [name, make] : scripts) {
    ok = WriteFileBytes(dir + "/" + name + ".rvs", ScriptFile(make())) && ok;
  }
  return ok;
}

}  // namespace runvex::events::script_builder
