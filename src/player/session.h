// The player session: every piece of state the player keeps, made fresh, installed as the
// current one, and taken down again. A fresh session is a fresh process as far as the player
// can tell. The plug-in interface has no context argument, so the state is reached through the
// components' Current() accessors, and at most one session is open at a time.
#pragma once

#include "base/app_message.h"
#include "base/installation.h"
#include "desktop/desktop_state.h"
#include "expr/functions.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "functions/library.h"
#include "loader/script_loader.h"
#include "platform/desktop.h"
#include "platform/services.h"
#include "player/interpreter.h"
#include "player/player_state.h"
#include "run/run_state.h"

namespace runvex::player {

/// What a program hands its session.
struct SessionParts {
  /// The backend's desktop, which must outlive the session; null for tools that only read
  /// scripts.
  platform::Desktop* desktop = nullptr;
  /// The system's services; a null member leaves the one installed before in place.
  platform::Services services;
  /// Where application messages go; without a handler they are dropped.
  base::AppMessageHandler messages;
};

class Session {
 public:
  /// Opens the session: each component is made after those it uses and installed. Opening a
  /// second session while one is open stops the program with a message.
  explicit Session(SessionParts parts = {});
  /// Destroys a progress window that still exists, then every component in the reverse order,
  /// putting back what was installed before.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// The open session, or null.
  static Session* Current();

  /// The components, also reached through their Current() while the session is open.
  platform::Desktop* desktop() const { return desktop_; }
  run::RunState& run_state() { return run_state_; }
  expr::FunctionRegistry& functions() { return functions_; }
  expr::VariableStore& variables() { return variables_; }
  loader::ScriptLoader& loader() { return loader_; }
  Interpreter& interpreter() { return interpreter_; }

 private:
  // Marks the session open for its whole life: made first, ended last.
  class OpenMark {
   public:
    explicit OpenMark(Session* session);
    ~OpenMark();
    OpenMark(const OpenMark&) = delete;
    OpenMark& operator=(const OpenMark&) = delete;
  };

  // In the order they are made. Each member may use those above it while it is made, while it
  // lives and while it is destroyed; one that leaves a pointer in a member above takes it back
  // when it goes (the interpreter its script arguments in the run state).
  OpenMark open_;
  platform::Desktop* desktop_;
  base::Installation<&platform::SetCurrent> desktop_installed_;
  platform::ScopedServices services_installed_;
  base::Installation<&base::SetAppMessageHandler> messages_installed_;
  // Object values are numbered from their birth to their death, which may come late in the
  // teardown.
  expr::IdentityTable identities_;
  base::Installation<&expr::IdentityTable::SetCurrent> identities_installed_{&identities_};
  // Made after the table and gone before it: once every later member is gone, the values that
  // only hold each other are freed.
  struct CycleRelease {
    expr::IdentityTable* table;
    ~CycleRelease() { table->FreeCycles(); }
  } cycles_released_{&identities_};
  run::RunState run_state_;
  base::Installation<&run::RunState::SetCurrent> run_state_installed_{&run_state_};
  desktop::DesktopState desktop_state_;
  base::Installation<&desktop::DesktopState::SetCurrent> desktop_state_installed_{&desktop_state_};
  // The registry holds the library's records; the library unloads the plug-ins after every
  // value below is gone.
  functions::Library library_;
  base::Installation<&functions::Library::SetCurrent> library_installed_{&library_};
  expr::FunctionRegistry functions_;
  base::Installation<&expr::FunctionRegistry::SetCurrent> functions_installed_{&functions_};
  expr::VariableStore variables_;
  base::Installation<&expr::VariableStore::SetCurrent> variables_installed_{&variables_};
  // Its cached trees hold values and point at the registry's descriptors.
  loader::ScriptLoader loader_;
  base::Installation<&loader::ScriptLoader::SetCurrent> loader_installed_{&loader_};
  // Popping what is still pushed empties local scopes of the variable store and sets the run
  // state's script arguments.
  Interpreter interpreter_;
  base::Installation<&Interpreter::SetCurrent> interpreter_installed_{&interpreter_};
  PlayerState player_state_;
  base::Installation<&PlayerState::SetCurrent> player_state_installed_{&player_state_};
};

}  // namespace runvex::player
