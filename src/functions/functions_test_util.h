// Shared helpers of the function-library tests: the layer's state fresh per test with the
// built-in library loaded, calls built as scripts build them, a fixed time zone, a desktop that
// offers only a clock, the program's folder and dynamic libraries, and progress lines that
// record what they show.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/installation.h"
#include "desktop/desktop_test_util.h"
#include "expr/expr_test_util.h"
#include "expr/value_obj.h"
#include "functions/host.h"
#include "functions/library.h"
#include "platform/desktop.h"
#include "platform/posix/files.h"
#include "platform/posix/services.h"
#include "run/run_state.h"

namespace runvex::functions::testing {

using expr::ItemRef;
using expr::testing::Bool;
using expr::testing::Date;
using expr::testing::Num;
using expr::testing::Shown;
using expr::testing::Text;
using expr::testing::U8;

/// Local time in a zone with daylight saving time for the life of the object, whatever the
/// machine's zone (a POSIX rule, so no zone database is needed): the C library's clock in that
/// zone is the clock of a test without a desktop.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz = "CET-1CEST,M3.5.0,M10.5.0/3") {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", tz, 1);
  }
  ~ScopedTimeZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }

 private:
  std::optional<std::string> previous_;
  platform::posix::LocalClock clock_;
  platform::ScopedServices installed_{platform::Services{&clock_, nullptr, nullptr}};
};

/// A desktop with a settable clock (local time through the C library, as the process shows
/// date-times), a program path, a folder listing and real dynamic libraries; every other
/// operation answers with the platform's failure value. Counts what the library asks of it.
class FakeDesktop : public platform::Desktop {
 public:
  int64_t now = 1700000000;
  std::u16string program_path;
  int local_time_calls = 0;
  int loads = 0;
  int unloads = 0;
  int64_t slept_ms = 0;

  uint32_t TickCount() override { return 0; }
  uint32_t StepTickCount() override { return 0; }
  uint32_t RefreshPauseMs() override { return 0; }
  int64_t CalendarTime() override { return now; }
  platform::LocalTime ToLocalTime(int64_t calendar_time) override {
    ++local_time_calls;
    return local_clock_.ToLocalTime(calendar_time);
  }
  int64_t FromLocalTime(const platform::LocalTime& local) override {
    ++local_time_calls;
    return local_clock_.FromLocalTime(local);
  }
  void Sleep(uint32_t ms) override { slept_ms += ms; }
  uint32_t SleepUntilStop(uint32_t ms) override {
    slept_ms += ms;
    return 0;
  }
  void PumpMessages() override {}
  std::u16string ProgramPath() override { return program_path; }
  std::vector<std::u16string> ListFiles(const std::u16string& folder, const std::u16string& pattern) override {
    // Only the "*.ext" patterns the library asks for.
    std::string suffix = U8(pattern).substr(1);
    std::vector<std::u16string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(U8(folder), ec)) {
      std::string name = entry.path().filename().string();
      if (entry.is_directory() || name.size() < suffix.size()) continue;
      if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        names.push_back(base::Utf8ToUtf16(name));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void* LoadLibrary(const std::u16string& path) override {
    // Plug-ins are trusted from the program folder this desktop reports, as a player trusts its own.
    void* library = nullptr;
    if (path.find(u'/') == std::u16string::npos) {
      library = platform::posix::LoadLibrary(path);
    } else {
      std::string refusal;
      library = platform::posix::LoadTrustedLibrary(
          base::Utf16ToUtf8(path), base::Utf16ToUtf8(program_path.substr(0, program_path.rfind(u'/'))), &refusal);
    }
    if (library) ++loads;
    return library;
  }
  void* LibrarySymbol(void* library, const char* name) override {
    return platform::posix::LibrarySymbol(library, name);
  }
  void FreeLibrary(void* library) override {
    ++unloads;
    platform::posix::FreeLibrary(library);
  }

  void SetMessageSink(platform::MessageSink*) override {}
  void PostHostMessage(uint32_t) override {}
  void RunHostLoop(void (*)(void*, uint32_t), void*) override {}
  bool RegisterHotkey(int32_t, uint32_t, uint32_t) override { return false; }
  void UnregisterHotkey(int32_t) override {}
  void StartTimer(int32_t, uint32_t) override {}
  void StopTimer(int32_t) override {}
  void KeyboardEvent(uint8_t, uint8_t, uint32_t) override {}
  void TypeUnicode(const std::u16string&) override {}
  void BeginTyping(const std::u16string&) override {}
  void EndTyping() override {}
  uint32_t VirtualKeyToScanCode(uint32_t) override { return 0; }
  std::u16string KeyNameText(int32_t) override { return {}; }
  void MouseEvent(uint32_t, int32_t, int32_t, int32_t) override {}
  bool GetCursorPos(platform::Point*) override { return false; }
  bool SetCursorPos(int32_t, int32_t) override { return false; }
  int32_t ScreenWidth() override { return 0; }
  int32_t ScreenHeight() override { return 0; }
  bool GetWorkArea(platform::Rect*) override { return false; }
  bool MouseButtonsSwapped() override { return false; }
  void OsVersion(int32_t*, int32_t*) override {}
  int32_t ScreenBitsPerPixel() override { return 32; }
  platform::ScreenImage CaptureScreen() override { return {}; }
  std::vector<platform::WindowHandle> TopLevelWindows() override { return {}; }
  std::u16string WindowTitle(platform::WindowHandle) override { return {}; }
  std::u16string WindowClassName(platform::WindowHandle) override { return {}; }
  bool IsWindowVisible(platform::WindowHandle) override { return false; }
  bool IsWindowMinimized(platform::WindowHandle) override { return false; }
  bool GetWindowRect(platform::WindowHandle, platform::Rect*) override { return false; }
  void ShowWindow(platform::WindowHandle, int32_t) override {}
  void SetForegroundWindow(platform::WindowHandle) override {}
  void PostCloseWindow(platform::WindowHandle) override {}
  bool SetClipboardText(const std::u16string&) override { return false; }
  bool GetClipboardText(std::u16string*) override { return false; }
  intptr_t ShellOpen(const std::u16string&, const std::u16string&, const std::u16string&, int32_t) override {
    return 0;
  }
  bool PathExists(const std::u16string&) override { return false; }
  bool CopyFile(const std::u16string&, const std::u16string&, bool, uint32_t*) override { return false; }
  bool DeleteFile(const std::u16string&, uint32_t*) override { return false; }
  void EndProcesses(const std::u16string&) override {}
  std::u16string AppDataFolder() override { return {}; }
  bool EnableShutdownPrivilege() override { return false; }
  bool ExitWindows(uint32_t, uint32_t) override { return false; }
  int32_t MessageBox(const std::u16string&, const std::u16string&, uint32_t) override { return platform::kIdOk; }
  bool InputBox(const std::u16string&, const std::u16string&, std::u16string*) override { return false; }
  void RunShutdownDialog(const std::u16string&, int32_t, platform::ShutdownDialogController&) override {}
  void CreateProgressWindow() override {}
  void DestroyProgressWindow() override {}
  void SetProgressLine(int32_t, const std::u16string&) override {}
  void ShowProgressWindow(bool) override {}
  bool IsProgressWindowVisible() override { return false; }
  platform::Rect ProgressWindowRect() override { return {}; }
  void MoveProgressWindow(int32_t, int32_t) override {}

 private:
  platform::posix::LocalClock local_clock_;
};

/// Progress lines that keep every status text shown, in order, and the last step text.
class RecordingLines : public run::ProgressLines {
 public:
  void SetStepAndStatus(const std::u16string* step, const std::u16string* status) override {
    if (step) step_ = *step;
    if (status) statuses.push_back(U8(*status));
  }
  std::u16string StepText() const override { return step_; }
  std::u16string StatusText() const override {
    return statuses.empty() ? std::u16string() : base::Utf8ToUtf16(statuses.back());
  }
  void SetTitle(const std::u16string&) override {}
  std::u16string Title() const override { return {}; }
  void SetRepeatLine(const std::u16string&) override {}
  void SetVisible(bool) override {}

  std::vector<std::string> statuses;

 private:
  std::u16string step_;
};

/// The result as a kind and display text: "num 3", "text \"ab\"", "<nothing>".
inline std::string Describe(const ItemRef& item) {
  if (!item) return "<nothing>";
  const char* kind = item->kind() == expr::kKindNum      ? "num"
                     : item->kind() == expr::kKindText   ? "text"
                     : item->kind() == expr::kKindBool   ? "bool"
                     : item->kind() == expr::kKindDateTime ? "date"
                                                         : "other";
  // Texts as their exact value: the display form shortens and quotes them.
  if (item->kind() == expr::kKindText) return "text \"" + U8(item->TextValue()) + "\"";
  return std::string(kind) + " " + Shown(item);
}

/// The function layer's state as a player session installs it, fresh: the desktop given (or
/// none), a run state and desktop state, a library over that desktop and the expression layer
/// over the library. Application messages go to the handler given, or into messages().
class FunctionsLayer {
 public:
  explicit FunctionsLayer(platform::Desktop* desktop = nullptr, base::AppMessageHandler messages = {})
      : desktop_(desktop), library_(desktop), expr_(library_.sources(), std::move(messages)) {}

  run::RunState& run_state() { return desktop_.state(); }
  Library& library() { return library_; }
  expr::FunctionRegistry& functions() { return expr_.functions(); }
  expr::VariableStore& variables() { return expr_.variables(); }
  std::vector<std::u16string>& messages() { return expr_.messages(); }

 private:
  desktop::testing::DesktopLayer desktop_;
  Library library_;
  base::Installation<&Library::SetCurrent> library_installed_{&library_};
  expr::testing::ExprLayer expr_;
};

/// A fresh function layer per test with the built-in library loaded: without a desktop (so
/// without plug-ins) unless the fixture opens it over one (OpenLayer). The layer ends before
/// the fixture's members do.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!layer_) OpenLayer(nullptr);
  }
  void TearDown() override { layer_.reset(); }

  /// Opens the layer again, fresh, over the desktop; messages go to the handler, or into
  /// messages_.
  void OpenLayer(platform::Desktop* desktop, base::AppMessageHandler messages = {}) {
    layer_.reset();
    if (!messages) messages = [this](std::u16string_view t) { messages_.emplace_back(t); };
    layer_.emplace(desktop, std::move(messages));
    expr::LoadModules();
  }

  FunctionsLayer& layer() { return *layer_; }
  run::RunState& run_state() { return layer_->run_state(); }

  /// Calls the function as a stored call node does, with exactly these arguments.
  static ItemRef Call(std::u16string_view name, std::vector<ItemRef> args = {}) {
    auto call = MakeRef<expr::ExprItem_Fun>(name, std::move(args));
    return call->Evaluate();
  }

  ScopedTimeZone zone_;
  std::vector<std::u16string> messages_;
  std::optional<FunctionsLayer> layer_;
};

}  // namespace runvex::functions::testing
