/*
 * Keeps a file system in memory: file contents in files_, keyed by path, and folders made
 * explicitly in folders_. Paths go through Normal before either container is searched, so
 * different spellings of one path meet at the same key. A folder need not be recorded to exist,
 * since IsFolder also infers it from any key beneath it. Changing calls test the source, the
 * target and its parent before touching the containers, so a refused call leaves them as they
 * were. Failures are reported as Windows error codes, some with a FileError kind and text.
 */
#include "platform/sim/files.h"

#include <utility>

#include "base/paths.h"

namespace runvex::platform::sim {
namespace {

constexpr uint32_t kErrorSharingViolation = 32;

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// details.
bool Fail(FileError* error, FileError::Kind kind, uint32_t code, const char* text) {
  if (error) *error = FileError{kind, code, text};
  return false;
}

bool SetCode(uint32_t* error, uint32_t code) {
  if (error) *error = code;
  return false;
}

// Expects the output of Normal, whose leading slash means rfind finds one. "/a/b" gives "/a",
// while "/a" and "/" both give "/".
std::u16string ParentOf(const std::u16string& normal) {
  const size_t slash = normal.rfind(u'/');
  return slash == 0 ? std::u16string(u"/") : normal.substr(0, slash);
}

}  // namespace

// Parent folders need no entries of their own. If two scenario paths normalise to the same key,
// the later one in map order wins.
MemoryFiles::MemoryFiles(const std::map<std::u16string, std::string>& files) {
  for (const auto& [path, bytes] : files) files_[Normal(path)] = bytes;
}

// Splits at separators, drops empty and "." parts, and lets ".." remove the part before it, or
// nothing at the root. "C:/a/./b/../c" becomes "/C:/a/c". Letter case is kept. An empty path also
// becomes "/", which is why callers test path.empty() separately.
std::u16string MemoryFiles::Normal(const std::u16string& path) {
  std::vector<std::u16string> parts;
  std::u16string part;
  auto flush = [&] {
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char16_t c : path) {
    if (base::IsPathSeparator(c)) {
      flush();
    } else {
      part.push_back(c);
    }
  }
  // The last part has no separator after it, so it is flushed here.
  flush();
  std::u16string out;
  for (const std::u16string& p : parts) out += u"/" + p;
  return out.empty() ? std::u16string(u"/") : out;
}

bool MemoryFiles::IsFolder(const std::u16string& normal) const {
  if (normal == u"/") return true;
  // A drive's root is always there, as on Windows.
  if (normal.size() == 3 && normal[2] == u':' && ((normal[1] | 0x20) >= u'a' && (normal[1] | 0x20) <= u'z'))
    return true;
  // The trailing slash keeps "/ab" from counting as content of "/a". Keys are sorted, so if any
  // starts with the prefix, the first one not below it does; one lookup is enough. A folder known
  // only through its files is gone once the last of them is.
  const std::u16string prefix = normal + u"/";
  auto it = files_.lower_bound(prefix);
  if (it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0) return true;
  if (folders_.count(normal)) return true;
  auto made = folders_.lower_bound(prefix);
  return made != folders_.end() && made->compare(0, prefix.size(), prefix) == 0;
}

// Tells a missing name in an existing folder from a missing folder, as Windows does.
uint32_t MemoryFiles::MissingCode(const std::u16string& normal) const {
  return IsFolder(ParentOf(normal)) ? kErrorFileNotFound : kErrorPathNotFound;
}

FileStatus MemoryFiles::Stat(const std::u16string& path) {
  if (path.empty()) return {};
  const std::u16string normal = Normal(path);
  if (auto it = files_.find(normal); it != files_.end()) return {FileKind::kRegular, it->second.size()};
  if (IsFolder(normal)) return {FileKind::kDirectory, 0};
  return {};
}

bool MemoryFiles::ReadFile(const std::u16string& path, uint64_t max_bytes, std::string* bytes,
                           FileError* error) {
  const std::u16string normal = Normal(path);
  auto it = files_.find(normal);
  // The output is written on success only. An empty path counts as not found, although its normal
  // form is the root folder.
  if (path.empty() || it == files_.end()) {
    if (!path.empty() && IsFolder(normal))
      return Fail(error, FileError::Kind::kNotRegular, kErrorAccessDenied, "not a regular file");
    return Fail(error, FileError::Kind::kNotFound, MissingCode(normal), "No such file or directory");
  }
  // A file of exactly max_bytes is still read.
  if (it->second.size() > max_bytes) return Fail(error, FileError::Kind::kTooLarge, kErrorAccessDenied, "too large");
  *bytes = it->second;
  return true;
}

// A file shorter than `count` is returned whole, because substr clamps the length.
bool MemoryFiles::ReadFileStart(const std::u16string& path, size_t count, std::string* bytes) {
  auto it = files_.find(Normal(path));
  if (path.empty() || it == files_.end()) return false;
  *bytes = it->second.substr(0, count);
  return true;
}

bool MemoryFiles::WriteFile(const std::u16string& path, std::string_view bytes, WriteMode mode,
                            FileError* error) {
  const std::u16string normal = Normal(path);
  if (path.empty() || normal == u"/" || IsFolder(normal))
    return Fail(error, FileError::Kind::kNotRegular, kErrorAccessDenied, "not a regular file");
  if (!IsFolder(ParentOf(normal)))
    return Fail(error, FileError::Kind::kNotFound, kErrorPathNotFound, "No such file or directory");
  // Has to come before the lookup below, which creates the entry it would be testing for.
  if (mode == WriteMode::kCreateNew && files_.count(normal))
    return Fail(error, FileError::Kind::kSystem, kErrorFileExists, "File exists");
  // Creates an empty file when there is none, so kAppend works on a new path too.
  std::string& file = files_[normal];
  if (mode == WriteMode::kAppend) {
    file.append(bytes);
  } else {
    file.assign(bytes);
  }
  return true;
}

// The order of the tests decides which code is reported: copying a file onto itself is a sharing
// violation even when `overwrite` is false.
bool MemoryFiles::CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                           uint32_t* error) {
  const std::u16string source = Normal(from), target = Normal(to);
  auto it = files_.find(source);
  if (from.empty() || it == files_.end()) return SetCode(error, IsFolder(source) ? kErrorAccessDenied : MissingCode(source));
  if (target == source) return SetCode(error, kErrorSharingViolation);
  if (to.empty() || IsFolder(target)) return SetCode(error, kErrorAccessDenied);
  if (!IsFolder(ParentOf(target))) return SetCode(error, kErrorPathNotFound);
  if (!overwrite && files_.count(target)) return SetCode(error, kErrorFileExists);
  files_[target] = it->second;
  return true;
}

bool MemoryFiles::DeleteFile(const std::u16string& path, uint32_t* error) {
  const std::u16string normal = Normal(path);
  auto it = files_.find(normal);
  if (path.empty() || it == files_.end()) return SetCode(error, IsFolder(normal) ? kErrorAccessDenied : MissingCode(normal));
  files_.erase(it);
  return true;
}

// An existing target file is replaced without an error. The parent test runs while the source is
// still present, so "/a/x" can become "/a/y" even if "/a" exists only through that file.
bool MemoryFiles::RenameFile(const std::u16string& from, const std::u16string& to, FileError* error) {
  const std::u16string source = Normal(from), target = Normal(to);
  auto it = files_.find(source);
  if (from.empty() || it == files_.end())
    return Fail(error, FileError::Kind::kNotFound, MissingCode(source), "No such file or directory");
  if (to.empty() || IsFolder(target)) return Fail(error, FileError::Kind::kNotRegular, kErrorAccessDenied, "not a regular file");
  if (!IsFolder(ParentOf(target)))
    return Fail(error, FileError::Kind::kNotFound, kErrorPathNotFound, "No such file or directory");
  if (target == source) return true;
  // The contents are moved out first, since erasing destroys the entry that holds them.
  std::string bytes = std::move(it->second);
  files_.erase(it);
  files_[target] = std::move(bytes);
  return true;
}

// Makes one level only: the parent must already exist. A file or folder of that name, or an empty
// path, fails with kErrorAlreadyExists.
bool MemoryFiles::MakeFolder(const std::u16string& path, FileError* error) {
  const std::u16string normal = Normal(path);
  if (path.empty() || IsFolder(normal) || files_.count(normal))
    return Fail(error, FileError::Kind::kSystem, kErrorAlreadyExists, "File exists");
  if (!IsFolder(ParentOf(normal)))
    return Fail(error, FileError::Kind::kNotFound, kErrorPathNotFound, "No such file or directory");
  folders_.insert(normal);
  return true;
}

// Removes only folders recorded by MakeFolder, and only when no file or recorded folder lies
// beneath. A folder merely implied by its files gives false, as do the root and bare drives.
bool MemoryFiles::RemoveFolder(const std::u16string& path) {
  const std::u16string normal = Normal(path);
  if (!folders_.count(normal)) return false;
  const std::u16string prefix = normal + u"/";
  auto file = files_.lower_bound(prefix);
  if (file != files_.end() && file->first.compare(0, prefix.size(), prefix) == 0) return false;
  auto inner = folders_.lower_bound(prefix);
  if (inner != folders_.end() && inner->compare(0, prefix.size(), prefix) == 0) return false;
  folders_.erase(normal);
  return true;
}

// On failure `entries` is left untouched; otherwise its old contents are replaced. Names from
// files come first in key order, then the remaining made folders, so the whole list is not sorted.
bool MemoryFiles::ListFolder(const std::u16string& folder, std::vector<FolderEntry>* entries) {
  const std::u16string normal = Normal(folder);
  if (!IsFolder(normal)) return false;
  // The root already ends in a slash; adding another would match no key.
  const std::u16string prefix = normal == u"/" ? normal : normal + u"/";
  entries->clear();
  for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    const std::u16string rest = it->first.substr(prefix.size());
    const size_t slash = rest.find(u'/');
    const std::u16string name = rest.substr(0, slash);
    // Keys below one subfolder are adjacent, so "/a/b/x" and "/a/b/y" yield "b" once by checking
    // just the last entry.
    if (!entries->empty() && entries->back().name == name) continue;
    entries->push_back({name, slash != std::u16string::npos});
  }
  // Folders made and still empty of files.
  for (auto it = folders_.lower_bound(prefix); it != folders_.end() && it->compare(0, prefix.size(), prefix) == 0;
       ++it) {
    // Takes the first component below the folder; without a further slash the count is huge and
    // substr clamps it to the end.
    const std::u16string name = it->substr(prefix.size(), it->find(u'/', prefix.size()) - prefix.size());
    bool listed = false;
    // The whole list is searched here, because a folder already found through its files can be
    // anywhere in it.
    for (const FolderEntry& e : *entries) listed = listed || e.name == name;
    if (!listed) entries->push_back({name, true});
  }
  return true;
}

}  // namespace runvex::platform::sim
