#include "platform/posix/files.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "platform/services.h"

namespace runvex::platform::posix {
namespace {

std::string U8(const std::u16string& s) { return base::Utf16ToUtf8(s); }

bool SetError(uint32_t* error, uint32_t code) {
  if (error) *error = code;
  return false;
}

// A descriptor closed at the end of its scope unless released.
struct Descriptor {
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  int Release() { return std::exchange(fd, -1); }
  int fd;
};

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The descriptors through which plug-ins were loaded, by library. The dynamic linker knows a
// plug-in by the name /proc/self/fd/N and hands out the library it knows by a name again, so a
// descriptor stays open while its library is loaded: its number cannot then name another file.
std::map<void*, std::vector<int>>& LoadedDescriptors() {
  static auto* loaded = new std::map<void*, std::vector<int>>;
  return *loaded;
}

// Why a file or folder is not the user's own to trust, or empty: code planted by anyone who can
// write there would run with the user's rights.
std::string Untrusted(const struct stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return "owned by another user (uid " + std::to_string(st.st_uid) + ")";
  if (st.st_mode & S_IWOTH) return "writable by others";
  if (st.st_mode & S_IWGRP) return "writable by its group";
  return {};
}

std::string ProgramFolder() {
  const std::string program = U8(ProgramPath());
  if (program.empty()) return {};
  return base::FolderToOpen(program);
}

// One line on stderr per refused file and process. Control codes in the path are written as
// \xHH so that a file's name can neither break the line nor drive the terminal.
void ReportRefusal(const std::string& path, const std::string& refusal) {
  static auto* reported = new std::set<std::string>;
  if (!reported->insert(path).second) return;
  std::string shown;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    const bool c1 = c == 0xC2 && i + 1 < path.size() && (static_cast<unsigned char>(path[i + 1]) & 0xE0) == 0x80;
    if (c < 0x20 || c == 0x7F || c1) {
      const unsigned code = c1 ? static_cast<unsigned char>(path[++i]) : c;
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", code);
      shown += hex;
    } else {
      shown.push_back(static_cast<char>(c));
    }
  }
  std::fprintf(stderr, "runvex: plug-in %s not loaded: %s\n", shown.c_str(), refusal.c_str());
}

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

bool FolderOfExists(const std::string& path) {
  if (base::LastPathSeparator(std::string_view(path)) == std::string_view::npos) return true;
  const std::string folder = base::FolderToOpen(path);
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t WindowsError(int e, const std::string& path) {
  switch (e) {
    case ENOENT: return FolderOfExists(path) ? kErrorFileNotFound : kErrorPathNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case EEXIST: return kErrorFileExists;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    default: return kErrorAccessDenied;  // EACCES, EPERM, EROFS, EISDIR and the rest
  }
}

bool PathExists(const std::u16string& path) {
  if (path.empty()) return false;
  struct stat st;
  return ::stat(U8(path).c_str(), &st) == 0;
}

bool CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
              uint32_t* error) {
  const std::string src = U8(from);
  const std::string dst = U8(to);
  // Non-blocking, so that opening a FIFO nobody writes returns; only regular files are copied,
  // as a device such as /dev/zero would never end and would fill the disk.
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return SetError(error, WindowsError(errno, src));
  struct stat src_st;
  if (::fstat(in, &src_st) != 0 || !S_ISREG(src_st.st_mode)) {
    ::close(in);
    return SetError(error, kErrorAccessDenied);
  }
  struct stat dst_st;
  if (::stat(dst.c_str(), &dst_st) == 0) {
    // Opening a file onto itself with truncation would destroy it; Windows refuses the copy.
    if (dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino) {
      ::close(in);
      return SetError(error, kErrorSharingViolation);
    }
    if (S_ISDIR(dst_st.st_mode)) {
      ::close(in);
      return SetError(error, kErrorAccessDenied);
    }
    if (!overwrite) {
      ::close(in);
      return SetError(error, kErrorFileExists);
    }
  }
  const int out = ::open(dst.c_str(),
                         O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL),
                         src_st.st_mode & 0777);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    // The destination's folder missing is a missing path, whatever the file's own state.
    return SetError(error, e == ENOENT ? kErrorPathNotFound : WindowsError(e, dst));
  }
  char buffer[1 << 16];
  int failure = 0;
  for (;;) {
    const ssize_t r = ::read(in, buffer, sizeof buffer);
    if (r < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    if (r == 0) break;
    if (!WriteAll(out, buffer, size_t(r))) {
      failure = errno;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    // A half-written copy is not left behind, as CopyFile leaves none.
    ::unlink(dst.c_str());
    return SetError(error, WindowsError(failure, dst));
  }
  return true;
}

bool DeleteFile(const std::u16string& path, uint32_t* error) {
  const std::string p = U8(path);
  if (::unlink(p.c_str()) != 0) return SetError(error, WindowsError(errno, p));
  return true;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::u16string ProgramPath() {
  std::string buffer(256, '\0');
  for (int i = 0; i < 8; ++i) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (size_t(n) < buffer.size()) {
      buffer.resize(size_t(n));
      return base::Utf8ToUtf16(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

std::u16string AppDataFolder() {
  // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and would move with the
  // current folder: it is ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    return base::Utf8ToUtf16(xdg);
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || !*home) return {};
  return base::Utf8ToUtf16(std::string(home) + "/.config");
}

std::vector<std::u16string> ListFiles(const std::u16string& folder,
                                      const std::u16string& pattern) {
  std::vector<std::u16string> names;
  const std::string dir = folder.empty() ? std::string(".") : U8(folder);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* entry = ::readdir(d)) {
    const std::u16string name = base::Utf8ToUtf16(entry->d_name);
    if (!MatchFilePattern(pattern, name)) continue;
    struct stat st;
    const std::string full = dir + "/" + entry->d_name;
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void* LoadLibrary(const std::u16string& path) {
  // dlopen of no name would give the program itself.
  if (path.empty()) return nullptr;
  const std::string p = U8(path);
  if (p.find('/') == std::string::npos) return ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::string refusal;
  void* library = LoadTrustedLibrary(p, ProgramFolder(), &refusal);
  if (!refusal.empty()) ReportRefusal(p, refusal);
  return library;
}

void* LibrarySymbol(void* library, const char* name) {
  // dlsym with a null handle searches every loaded object; a missing library finds nothing.
  if (!library || !name) return nullptr;
  return ::dlsym(library, name);
}

void FreeLibrary(void* library) {
  if (!library) return;
  ::dlclose(library);
  auto& loaded = LoadedDescriptors();
  auto it = loaded.find(library);
  if (it == loaded.end()) return;
  // Another load of the same file may keep the library; its names must keep naming it.
  for (int fd : it->second) {
    if (void* still = ::dlopen(DescriptorPath(fd).c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      ::dlclose(still);
      return;
    }
  }
  for (int fd : it->second) ::close(fd);
  loaded.erase(it);
}

void* LoadTrustedLibrary(const std::string& path, const std::string& trusted_root, std::string* refusal) {
  std::string ignored;
  if (!refusal) refusal = &ignored;
  refusal->clear();
  if (path.empty()) return nullptr;

  // Where the walk starts: the trusted root when the path lies inside it.
  std::string root = trusted_root;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string start, rest;
  if (root == "/" ? path[0] == '/'
                  : !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                        path[root.size()] == '/') {
    start = root;
    rest = path.substr(root.size());
  } else {
    start = path[0] == '/' ? "/" : ".";
    rest = path;
  }
  std::vector<std::string> steps;
  for (size_t pos = 0; pos <= rest.size();) {
    size_t slash = rest.find('/', pos);
    if (slash == std::string::npos) slash = rest.size();
    std::string step = rest.substr(pos, slash - pos);
    if (step == "..") {
      // It would leave the folders already checked.
      *refusal = "its path goes up a folder (\"..\")";
      return nullptr;
    }
    if (!step.empty() && step != ".") steps.push_back(std::move(step));
    pos = slash + 1;
  }
  if (steps.empty()) return nullptr;

  Descriptor folder(::open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (folder.fd < 0 || ::fstat(folder.fd, &st) != 0) return nullptr;
  std::string shown = start;
  if (std::string why = Untrusted(st); !why.empty()) {
    *refusal = "folder " + shown + " is " + why;
    return nullptr;
  }
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    shown = (shown == "/" ? shown : shown + "/") + steps[i];
    Descriptor next(::openat(folder.fd, steps[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0 || ::fstat(next.fd, &st) != 0) return nullptr;
    if (S_ISLNK(st.st_mode)) {
      *refusal = "folder " + shown + " is a symbolic link";
      return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) return nullptr;
    if (std::string why = Untrusted(st); !why.empty()) {
      *refusal = "folder " + shown + " is " + why;
      return nullptr;
    }
    folder = std::move(next);
  }
  // O_PATH opens nothing that reacts to being opened (a FIFO, a device) before it is checked.
  Descriptor file(::openat(folder.fd, steps.back().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) return nullptr;
  if (S_ISLNK(st.st_mode)) {
    *refusal = "a symbolic link";
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    *refusal = "not a regular file";
    return nullptr;
  }
  if (std::string why = Untrusted(st); !why.empty()) {
    *refusal = why;
    return nullptr;
  }
  void* library = ::dlopen(DescriptorPath(file.fd).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  LoadedDescriptors()[library].push_back(file.Release());
  return library;
}

}  // namespace runvex::platform::posix
