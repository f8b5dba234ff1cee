// Start-up and host: the application object that prepares the process, the hidden host dialog
// whose private message runs the player, and the About dialog. Every backend's main hands its
// desktop to the application object, whose player session installs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/services.h"
#include "player/session.h"

namespace runvex::app {

/// The program folder of an executable path: the path cut before its last '/' or '\\' (no
/// trailing separator). Empty when the path is empty, 520 characters or longer, or has neither.
std::u16string ProgramFolderOf(const std::u16string& path);


/// The About dialog. The backends have no system menu to open it from; it is kept for hosts
/// that ask for it and shows its texts as a message box.
class CAboutDlg {
 public:
  static constexpr char16_t kCaption[] = u"About Runvex";
  static constexpr char16_t kVersionLine[] = u"Runvex Version 1.0";
  /// Shows the dialog modally; gives the button chosen.
  int32_t DoModal();
};

/// The hidden host dialog: it posts itself kMsgRunPlayer when its loop starts, so the run begins
/// once the loop is serving messages, and its loop ends when the run driver posts kMsgClose.
class CRunvexDlg {
 public:
  static constexpr char16_t kCaption[] = u"Runvex";
  /// System commands 16 to 31 open the About dialog.
  static constexpr uint32_t kAboutCommandFirst = 16;
  static constexpr uint32_t kAboutCommandLast = 31;

  /// Initialises the dialog and runs its modal loop until it closes.
  void DoModal();
  /// One posted message: kMsgRunPlayer runs the player; others are ignored.
  void OnMessage(uint32_t message);
  /// A system-menu command.
  void OnSysCommand(uint32_t id);

 private:
  void OnInitDialog();
};

/// The application object: one per process, over the backend's desktop and the system's
/// services, which must outlive it.
class CRunvexApp {
 public:
  explicit CRunvexApp(platform::Desktop* desktop, platform::Services services = {})
      : desktop_(desktop), services_(services) {}
  ~CRunvexApp();
  CRunvexApp(const CRunvexApp&) = delete;
  CRunvexApp& operator=(const CRunvexApp&) = delete;

  /// Runs the start-up steps, then the host dialog until it closes, then the exit steps; gives
  /// the process's exit status.
  int Run();

  /// The start-up steps in order: the player session over the desktop (with its built-in
  /// library), program folder, application-data folder, operating-system version, random seed,
  /// and application message boxes captioned with the application name.
  void InitInstance();
  /// Ends the session InitInstance opened.
  void ExitInstance();

  /// The values start-up determined, kept until exit.
  const std::u16string& program_folder() const { return program_folder_; }
  const std::u16string& app_data_folder() const { return app_data_folder_; }
  int32_t os_major() const { return os_major_; }
  int32_t os_minor() const { return os_minor_; }
  const std::u16string& application_name() const { return application_name_; }

  /// The application object between InitInstance and ExitInstance, or null.
  static CRunvexApp* Instance();

 private:
  std::u16string program_folder_;
  std::u16string app_data_folder_;
  std::u16string application_name_;
  int32_t os_major_ = 0;
  int32_t os_minor_ = 0;
  platform::Desktop* desktop_;
  platform::Services services_;
  std::optional<player::Session> session_;
};

}  // namespace runvex::app
