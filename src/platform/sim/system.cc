/*
 * Answers the player's system calls in one of three ways. Clipboard, shell, process and exit
 * requests become trace records and leave the real system alone, apart from the default exit,
 * which ends this process. File operations go through files(), which picks the file system on each
 * call. The program path, the data folder and libraries come from the host functions.
 */
#include "platform/sim/system.h"

#include <cstdlib>
#include <utility>

#include "base/text.h"
#include "platform/services.h"
#include "platform/sim/host_files.h"

namespace runvex::platform::sim {

System::System(TraceWriter& trace, const Scenario& scenario)
    : trace_(trace), clipboard_(scenario.clipboard) {
  if (scenario.files) own_files_.emplace(*scenario.files);
}

// Without scenario files, CurrentFiles() is asked anew each time, so no reference to it is held
// between calls.
Files& System::files() { return own_files_ ? *own_files_ : CurrentFiles(); }

bool System::SetClipboardText(const std::u16string& text) {
  if (trace_.active()) {
    TraceWriter::Record r = trace_.Begin("clipboard");
    r["text"] = base::Utf16ToUtf8(text);
    trace_.Write(r);
  }
  // Stored outside the trace check, so a later read returns the new text even when nothing is
  // traced.
  clipboard_ = text;
  return true;
}

bool System::GetClipboardText(std::u16string* text) const {
  if (text) *text = clipboard_;
  return true;
}

intptr_t System::ShellOpen(const std::u16string& verb, const std::u16string& file,
                           const std::u16string& parameters, int32_t show) {
  if (trace_.active()) {
    TraceWriter::Record r = trace_.Begin("shell");
    r["verb"] = base::Utf16ToUtf8(verb);
    r["file"] = base::Utf16ToUtf8(file);
    r["params"] = base::Utf16ToUtf8(parameters);
    r["show"] = show;
    trace_.Write(r);
  }
  // ShellExecute reports success with a value above 32, so 42 reads as success.
  return 42;
}

void System::EndProcesses(const std::u16string& image_name) {
  if (!trace_.active()) return;
  TraceWriter::Record r = trace_.Begin("taskkill");
  r["name"] = base::Utf16ToUtf8(image_name);
  trace_.Write(r);
}

void System::SetExitHandler(std::function<void()> handler) { exit_handler_ = std::move(handler); }

bool System::ExitWindows(uint32_t flags, uint32_t reason) {
  if (trace_.active()) {
    TraceWriter::Record r = trace_.Begin("exit_system");
    // The force bit is masked out: kExitShutdown | kExitForce is recorded as plain kExitShutdown.
    r["mode"] = flags & ~kExitForce;
    trace_.Write(r);
  }
  // A handler that returns lets the caller carry on with true; an empty one selects the default
  // exit.
  if (exit_handler_) {
    exit_handler_();
  } else {
    trace_.End(0);
    // std::exit does not destroy local objects, so a stream living on the stack would not flush
    // itself.
    trace_.Flush();
    std::exit(0);
  }
  return true;
}

void System::OsVersion(int32_t* major, int32_t* minor) const {
  if (major) *major = 10;
  if (minor) *minor = 0;
}

bool System::PathExists(const std::u16string& path) { return PathExistsIn(files(), path); }

bool System::CopyFile(const std::u16string& from, const std::u16string& to, bool overwrite,
                      uint32_t* error) {
  return files().CopyFile(from, to, overwrite, error);
}

bool System::DeleteFile(const std::u16string& path, uint32_t* error) {
  return files().DeleteFile(path, error);
}

std::u16string System::ProgramPath() { return host::ProgramPath(); }

std::u16string System::AppDataFolder() { return host::AppDataFolder(); }

std::vector<std::u16string> System::ListFiles(const std::u16string& folder,
                                              const std::u16string& pattern) {
  return ListFilesIn(files(), folder, pattern);
}

void* System::LoadLibrary(const std::u16string& path) { return host::LoadLibrary(path); }

void* System::LibrarySymbol(void* library, const char* name) {
  return host::LibrarySymbol(library, name);
}

void System::FreeLibrary(void* library) { host::FreeLibrary(library); }

}  // namespace runvex::platform::sim
