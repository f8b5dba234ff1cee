#include "format/package.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "base/text.h"

namespace runvex::format {
namespace {

constexpr uint32_t kTagRoot = Tag("ROOT");

// Every store goes through a volatile array, one byte at a time, so the compiler can neither
// fold the marker into a 16-byte constant nor keep the bytes side by side in the code.
void AssembleMarker(volatile uint8_t* m) {
  m[0] = 0xEE;
  m[1] = 0xEE;
  m[2] = 0xDE;
  m[3] = 0x27;
  m[4] = 0x3A;
  m[5] = 0xAB;
  m[6] = 0x0B;
  m[7] = 0xC2;
  m[8] = 0x4E;
  m[9] = 0x05;
  m[10] = 0x7F;
  m[11] = 0x25;
  m[12] = 0x26;
  m[13] = 0xBB;
  m[14] = 0xEE;
  m[15] = 0xEE;
}

}  // namespace

std::array<uint8_t, kPackageMarkerSize> PackageMarker() {
  volatile uint8_t assembled[kPackageMarkerSize];
  AssembleMarker(assembled);
  std::array<uint8_t, kPackageMarkerSize> marker;
  for (size_t i = 0; i < kPackageMarkerSize; ++i) marker[i] = assembled[i];
  return marker;
}

std::optional<size_t> FindPackageStart(const uint8_t* data, size_t length, size_t from) {
  if (!data || length <= kPackageMarkerSize) return std::nullopt;
  const auto marker = PackageMarker();
  const size_t end = length - kPackageMarkerSize;  // positions p < end are tried
  for (size_t p = from; p < end;) {
    // memchr finds the candidates' first byte many bytes at a time.
    const void* hit = std::memchr(data + p, marker[0], end - p);
    if (hit == nullptr) break;
    p = size_t(static_cast<const uint8_t*>(hit) - data);
    if (std::memcmp(data + p, marker.data(), kPackageMarkerSize) == 0) return p + kPackageMarkerSize;
    ++p;
  }
  return std::nullopt;
}

namespace {

// The end of an executable's parts, each of which must lie within the file: a part beyond it (a
// damaged header, or one that would wrap) makes the whole file a search from its start.
struct ImageExtent {
  uint64_t end;
  uint64_t length;
  bool inside = true;
  void Add(uint64_t offset, uint64_t size) {
    if (offset > length || size > length - offset) {
      inside = false;
      return;
    }
    end = std::max(end, offset + size);
  }
  // The end, or 0 when a part lay outside the file.
  size_t Result() const { return inside && end <= length ? size_t(end) : 0; }
};

// A PE executable (a DOS header whose e_lfanew leads to "PE\0\0"): its headers, the raw data
// of its sections, the COFF symbols with their string table, and the certificate table, which
// is named by file offset. What follows the last of them is the overlay.
size_t PeImageEnd(const uint8_t* data, size_t length) {
  if (length < 0x40) return 0;
  const uint64_t pe = ReadU32(data + 0x3C);
  if (pe > length || length - pe < 24 || std::memcmp(data + pe, "PE\0\0", 4) != 0) return 0;
  const uint64_t sections = ReadU16(data + pe + 6);
  const uint64_t symbols_at = ReadU32(data + pe + 12), symbols = ReadU32(data + pe + 16);
  const uint64_t optional_size = ReadU16(data + pe + 20);
  const uint64_t optional = pe + 24;
  if (optional_size < 64 || length - optional < optional_size) return 0;
  const uint16_t magic = ReadU16(data + optional);
  if (magic != 0x10B && magic != 0x20B) return 0;
  ImageExtent image{ReadU32(data + optional + 60), length};  // from SizeOfHeaders on
  image.Add(optional, optional_size + sections * 40);
  for (uint64_t i = 0; image.inside && i < sections; ++i) {
    const uint8_t* section = data + optional + optional_size + i * 40;
    const uint64_t raw_size = ReadU32(section + 16), raw_at = ReadU32(section + 20);
    if (raw_size) image.Add(raw_at, raw_size);
  }
  if (image.inside && symbols_at && symbols) {
    image.Add(symbols_at, symbols * 18 + 4);
    if (image.inside) image.Add(symbols_at + symbols * 18, ReadU32(data + symbols_at + symbols * 18));
  }
  // The certificate table: data directory 4, present when the header counts five or more.
  const uint64_t directories_at = optional + (magic == 0x20B ? 112 : 96);
  const uint64_t directories = ReadU32(data + optional + (magic == 0x20B ? 108 : 92));
  if (image.inside && directories > 4 && directories_at + 5 * 8 <= optional + optional_size) {
    const uint64_t cert_at = ReadU32(data + directories_at + 32), cert_size = ReadU32(data + directories_at + 36);
    if (cert_at && cert_size) image.Add(cert_at, cert_size);
  }
  return image.Result();
}

}  // namespace

size_t ProgramImageEnd(const uint8_t* data, size_t length) {
  if (data && length >= 2 && data[0] == 'M' && data[1] == 'Z') return PeImageEnd(data, length);
  // e_ident: the magic, the class (1: 32 bits, 2: 64 bits), little-endian data, version 1.
  if (!data || length < 52 || std::memcmp(data, "\x7F" "ELF", 4) != 0) return 0;
  const uint8_t elf_class = data[4];
  if ((elf_class != 1 && elf_class != 2) || data[5] != 1 || data[6] != 1) return 0;
  const bool wide = elf_class == 2;
  if (wide && length < 64) return 0;
  auto word = [&](size_t at) -> uint64_t {
    return wide ? uint64_t(ReadU32(data + at)) | (uint64_t(ReadU32(data + at + 4)) << 32) : ReadU32(data + at);
  };
  auto half = [&](size_t at) -> uint64_t { return uint64_t(data[at]) | (uint64_t(data[at + 1]) << 8); };
  const uint64_t phoff = word(wide ? 32 : 28), shoff = word(wide ? 40 : 32);
  const uint64_t ehsize = half(wide ? 52 : 40), phentsize = half(wide ? 54 : 42), phnum = half(wide ? 56 : 44);
  const uint64_t shentsize = half(wide ? 58 : 46), shnum = half(wide ? 60 : 48);
  // A table whose entries are too short to hold what is read from them is no ELF table.
  if ((phnum && phentsize < (wide ? 56u : 32u)) || (shnum && shentsize < (wide ? 64u : 40u))) return 0;
  ImageExtent image{ehsize, length};
  image.Add(phoff, phnum * phentsize);
  image.Add(shoff, shnum * shentsize);
  for (uint64_t i = 0; image.inside && i < phnum; ++i) {
    const uint8_t* ph = data + phoff + i * phentsize;
    const uint64_t offset = wide ? word(size_t(ph - data) + 8) : ReadU32(ph + 4);
    const uint64_t size = wide ? word(size_t(ph - data) + 32) : ReadU32(ph + 16);
    image.Add(offset, size);
  }
  constexpr uint32_t kNoBits = 8;  // SHT_NOBITS: a section that takes no room in the file
  for (uint64_t i = 0; image.inside && i < shnum; ++i) {
    const uint8_t* sh = data + shoff + i * shentsize;
    if (ReadU32(sh + 4) == kNoBits) continue;
    const uint64_t offset = wide ? word(size_t(sh - data) + 24) : ReadU32(sh + 16);
    const uint64_t size = wide ? word(size_t(sh - data) + 32) : ReadU32(sh + 20);
    image.Add(offset, size);
  }
  return image.Result();
}

// The answers of the name search, gathered in one pass. A name is found at the lowest index i
// whose name equals it, counting i = 0, 1, 2, ... and stopping at the first i > 0 without a
// name; its bytes are then the first chunk 0x53000000 + i that the lookup walk meets.
struct Package::NameIndex {
  std::map<std::u16string, uint32_t> first_index;
  std::unordered_map<uint32_t, Body> scripts;
};

Package::Package(const uint8_t* data, size_t length) : data_(data), length_(length) {
  auto index = std::make_shared<NameIndex>();
  std::unordered_map<uint32_t, Body> names;
  // The same walk as FindChunk, keeping the first chunk of each indexed tag it passes.
  size_t pos = 0;
  while (data && pos < length && length - pos >= 9) {
    const uint32_t tag = ReadU32(data + pos);
    const int32_t len = static_cast<int32_t>(ReadU32(data + pos + 4));
    if (len <= 0 || static_cast<uint64_t>(len) > length - pos - 8) break;
    const Body body{data + pos + 8, static_cast<size_t>(len)};
    if ((tag & 0xFF000000u) == kEventTagBase) names.emplace(tag & 0x00FFFFFFu, body);
    if ((tag & 0xFF000000u) == kScriptTagBase) index->scripts.emplace(tag & 0x00FFFFFFu, body);
    pos += 8 + static_cast<size_t>(len);
  }
  for (uint32_t i = 0; i <= 0x00FFFFFFu; ++i) {
    auto it = names.find(i);
    std::u16string name = it == names.end() ? std::u16string() : base::FromUtf16LeBytes(it->second.data, it->second.length);
    if (name.empty()) {
      if (i > 0) break;
      continue;
    }
    index->first_index.emplace(std::move(name), i);
  }
  names_ = std::move(index);
}

Package::Package(const uint8_t* data, size_t length, std::shared_ptr<const void> keeper) : Package(data, length) {
  keeper_ = std::move(keeper);
}

PackageSettings Package::ReadSettings() const {
  PackageSettings s;
  const uint8_t* d = data_;
  const size_t n = length_;
  s.ROOT = GetString(d, n, kTagRoot, s.ROOT);
  s.NOSK = GetInt(d, n, Tag("NOSK"), s.NOSK);
  s.NOPK = GetInt(d, n, Tag("NOPK"), s.NOPK);
  s.HKSK = GetInt(d, n, Tag("HKSK"), s.HKSK);
  s.HKSM = GetInt(d, n, Tag("HKSM"), s.HKSM);
  s.HKPK = GetInt(d, n, Tag("HKPK"), s.HKPK);
  s.HKPM = GetInt(d, n, Tag("HKPM"), s.HKPM);
  s.NSTS = GetInt(d, n, Tag("NSTS"), s.NSTS);
  s.SHWP = GetInt(d, n, Tag("SHWP"), s.SHWP);
  s.RTM = GetInt64(d, n, Tag("RTM"), s.RTM);
  s.REP = GetInt(d, n, Tag("REP"), s.REP);
  return s;
}

std::optional<Body> Package::RootScript() const { return FindChunk(data_, length_, kScriptTagBase); }

std::optional<Body> Package::FindPackagedScript(std::u16string_view name) const {
  if (name.empty() || !names_) return std::nullopt;
  auto it = names_->first_index.find(std::u16string(name));
  if (it == names_->first_index.end()) return std::nullopt;
  auto body = names_->scripts.find(it->second);
  if (body == names_->scripts.end()) return std::nullopt;
  return body->second;
}

std::optional<Package> FileImage::FindPackage() const {
  const uint8_t* d = data();
  const size_t n = size();
  // A marker that begins in the program's last bytes and runs past its end is found too.
  const size_t program_end = ProgramImageEnd(d, n);
  const size_t from = program_end > kPackageMarkerSize ? program_end - (kPackageMarkerSize - 1) : 0;
  auto start = FindPackageStart(d, n, from);
  if (!start && from > 0) start = FindPackageStart(d, n);
  if (!start) return std::nullopt;
  // A mapped file stays as it is while it is mapped: the package keeps the mapping.
  if (file) return Package(d + *start, n - *start, file);
  return Package(d + *start, n - *start);
}

std::optional<FileImage> ReadFileImage(const std::string& path) {
  // Only a regular file has a length to read; a folder or a device gives nothing.
  std::string bytes;
  if (!platform::CurrentFiles().ReadFile(base::Utf8ToUtf16(path), UINT64_MAX, &bytes, nullptr) || bytes.empty())
    return std::nullopt;
  FileImage image;
  image.bytes.assign(bytes.begin(), bytes.end());
  return image;
}

std::optional<FileImage> MapFileImage(const std::string& path) {
  std::unique_ptr<platform::FileBytes> file = platform::CurrentFileMapper().MapWholeFile(path);
  if (!file || file->size() == 0) return std::nullopt;
  FileImage image;
  image.file = std::move(file);
  return image;
}

void PackageWriter::SetInt(uint32_t tag, int32_t value) { settings_.push_back({tag, false, value}); }

void PackageWriter::SetInt64(uint32_t tag, int64_t value) { settings_.push_back({tag, true, value}); }

void PackageWriter::SetRootName(std::u16string_view name) { root_name_ = std::u16string(name); }

void PackageWriter::AddScript(std::u16string_view name, std::string bytes) {
  scripts_.emplace_back(std::u16string(name), std::move(bytes));
}

std::string PackageWriter::BuildContainer() const {
  ChunkWriter w;
  if (root_name_) {
    w.PutText(kTagRoot, *root_name_);
    w.PutText(kEventTagBase, *root_name_);
  }
  for (const Setting& s : settings_) {
    if (s.wide)
      w.PutInt64(s.tag, s.value);
    else
      w.PutInt(s.tag, static_cast<int32_t>(s.value));
  }
  if (root_) w.PutRaw(kScriptTagBase, root_->data(), static_cast<uint32_t>(root_->size()));
  for (size_t i = 0; i < scripts_.size(); ++i) {
    const uint32_t index = static_cast<uint32_t>(i + 1);
    w.PutText(kEventTagBase + index, scripts_[i].first);
    w.PutRaw(kScriptTagBase + index, scripts_[i].second.data(), static_cast<uint32_t>(scripts_[i].second.size()));
  }
  return w.bytes();
}

std::string PackageWriter::Build() const {
  const auto marker = PackageMarker();
  std::string out(reinterpret_cast<const char*>(marker.data()), marker.size());
  out += BuildContainer();
  return out;
}

std::string PlayerSignature() {
  // Written backwards here, so that a program holding this code (runvex-pack) holds no
  // signature.
  std::string text = "1 mrof egakcap eht fo margorp reyalp xevnuR";
  return std::string(text.rbegin(), text.rend());
}

bool HoldsPlayerSignature(std::string_view program) {
  return program.find(PlayerSignature()) != std::string_view::npos;
}

}  // namespace runvex::format
