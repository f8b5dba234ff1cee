// The player package: a 16-byte marker appended to the program's own executable, followed by a
// chunk container with the playback settings, the root script and every packaged sub-script.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/chunk.h"
#include "platform/services.h"

namespace runvex::format {

constexpr size_t kPackageMarkerSize = 16;

/// The marker that introduces the package. It is assembled byte by byte on every call so that
/// no executable we build holds it as one run before its own package.
std::array<uint8_t, kPackageMarkerSize> PackageMarker();

/// Offset of the first byte after the first marker at or after `from`, or nothing. Positions
/// p < length - 16 are tried, so at least one byte must follow the marker.
std::optional<size_t> FindPackageStart(const uint8_t* data, size_t length, size_t from = 0);

/// Where the program at the start of a file ends, so that what was appended to it begins there:
/// for an ELF executable the end of the last of its headers, segments and sections; for a PE
/// executable the end of its headers, section data, symbols and certificates (where its overlay
/// starts); 0 for anything else, or for headers whose parts lie beyond the file.
size_t ProgramImageEnd(const uint8_t* data, size_t length);

/// The settings of a player, with the defaults of a package that stores none.
struct PackageSettings {
  std::u16string ROOT;
  int32_t NOSK = 0;
  int32_t NOPK = 0;
  int32_t HKSK = 113;  // F2
  int32_t HKSM = 1;    // Shift
  int32_t HKPK = 80;   // P
  int32_t HKPM = 2;    // Ctrl
  int32_t NSTS = 0;
  int32_t SHWP = 1;
  int64_t RTM = 0;
  int32_t REP = 1;
};

/// A package: a view of the bytes after the marker. It does not own them.
class Package {
 public:
  Package() = default;
  Package(const uint8_t* data, size_t length);
  /// A package whose bytes `keeper` holds, unchanged, for as long as it lives (a mapped file).
  Package(const uint8_t* data, size_t length, std::shared_ptr<const void> keeper);

  const uint8_t* data() const { return data_; }
  size_t length() const { return length_; }

  /// The settings in force: stored values, defaults for the missing ones.
  PackageSettings ReadSettings() const;
  /// The root script's bytes (chunk 0x53000000), or nothing.
  std::optional<Body> RootScript() const;
  /// The bytes of the packaged script named exactly so. Names are numbered from 1 without gaps:
  /// the first index without a name ends the search. An empty name finds nothing.
  std::optional<Body> FindPackagedScript(std::u16string_view name) const;

  /// What holds the bytes, or null when the package only views them. Bytes it holds may be
  /// viewed beyond the package's own life (steps read when first looked at).
  const std::shared_ptr<const void>& keeper() const { return keeper_; }
  /// Whether the bytes lie inside the package's.
  bool Holds(const uint8_t* bytes, size_t length) const {
    return data_ != nullptr && bytes >= data_ && bytes <= data_ + length_ && length <= size_t(data_ + length_ - bytes);
  }

 private:
  struct NameIndex;
  const uint8_t* data_ = nullptr;
  size_t length_ = 0;
  // Built once: a package may hold very many names, and every lookup would otherwise walk
  // the container once per index.
  std::shared_ptr<const NameIndex> names_;
  std::shared_ptr<const void> keeper_;
};

/// A whole file (the executable image that holds the package): bytes held in memory, or the
/// file's bytes as the platform's file mapper holds them.
struct FileImage {
  FileImage() = default;
  explicit FileImage(std::vector<uint8_t> held) : bytes(std::move(held)) {}

  std::vector<uint8_t> bytes;
  std::shared_ptr<const platform::FileBytes> file;

  const uint8_t* data() const { return file ? file->data() : bytes.data(); }
  size_t size() const { return file ? file->size() : bytes.size(); }
  /// The package after the first marker, or nothing when the image has none. The search
  /// starts where an executable's program ends (a player's program never holds the marker),
  /// and looks from the start only when nothing follows it.
  std::optional<Package> FindPackage() const;
};

/// Reads a file whole into memory. Nothing when it cannot be opened or read, or is empty.
std::optional<FileImage> ReadFileImage(const std::string& path);
/// The file through the installed file mapper, so that only the pages read are brought in; for
/// the program's own executable, which does not change while it runs.
std::optional<FileImage> MapFileImage(const std::string& path);

/// Builds a package: the marker, then a container with the settings, the root script and the
/// named sub-scripts. Used by the packing tool and by tests.
class PackageWriter {
 public:
  /// Settings are written only where set; unset ones take the reader's defaults.
  void SetInt(uint32_t tag, int32_t value);
  void SetInt64(uint32_t tag, int64_t value);
  void SetRootName(std::u16string_view name);
  void SetRootScript(std::string bytes) { root_ = std::move(bytes); }
  /// Adds sub-script i = 1, 2, ... in the order of the calls.
  void AddScript(std::u16string_view name, std::string bytes);

  /// The container without the marker.
  std::string BuildContainer() const;
  /// The marker followed by the container: what is appended to the program's executable.
  std::string Build() const;

 private:
  struct Setting {
    uint32_t tag;
    bool wide;
    int64_t value;
  };
  std::vector<Setting> settings_;
  std::optional<std::u16string> root_name_;
  std::optional<std::string> root_;
  std::vector<std::pair<std::u16string, std::string>> scripts_;
};

/// The text every player program holds (the players' mains link it in), by which runvex-pack
/// knows a player from any other program. Made at run time so that only players hold it whole.
std::string PlayerSignature();

/// Whether the program's bytes hold the player signature.
bool HoldsPlayerSignature(std::string_view program);

}  // namespace runvex::format
