// The script loader: turns the bytes of an action script into an EventList, and loads, once
// each, every script that a play step of a loaded script refers to, all from the player package.
// After loading, every play step points at the list it plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "events/event.h"
#include "format/package.h"

namespace runvex::loader {

/// Results of LoadScriptData.
enum LoadResult : int {
  kLoadInvalid = 0,
  kLoadDone = 1,
  kLoadNewerVersion = 2,  // the version message has been shown
};

/// The newest script format version this loader reads.
constexpr int32_t kNewestScriptVersion = 51;

/// The first four bytes of a script file: the 'VKR' chunk's tag, stored little-endian.
bool HasScriptMagic(const uint8_t* data, size_t length);

inline constexpr std::u16string_view kVersionMessage =
    u"Can not load this version of Script File.\r\nYou may need to update Korvane to the latest version.";
inline constexpr std::u16string_view kCannotOpenMessage = u"Can not open file: '%s'";
inline constexpr std::u16string_view kInvalidFormatMessage = u"Invalid Action Script File Format: '%s'";

/// Reads a script's events and appends them to the list. Refuses data shorter than 8 bytes or
/// without 'VER' (kLoadInvalid) and versions above 51 (kLoadNewerVersion, after the message).
/// The magic is not tested. Bytes inside the installed loader's package, when a mapping holds
/// them, keep their plain steps unread until they are looked at (see events::EventList).
int LoadScriptData(const uint8_t* data, size_t length, events::EventList& list);

/// The loader's state in one player session: the package scripts come from, the script cache
/// (lower-cased long path to the list loaded for it, owned here) and the script path map (list
/// to long path). The player uses the current instance.
class ScriptLoader {
 public:
  ScriptLoader() = default;
  explicit ScriptLoader(format::Package package) : package_(std::move(package)) {}
  ScriptLoader(const ScriptLoader&) = delete;
  ScriptLoader& operator=(const ScriptLoader&) = delete;

  /// The installed loader (the player session's).
  static ScriptLoader& Current();
  /// Installs a loader and gives back the previous one.
  static ScriptLoader* SetCurrent(ScriptLoader* loader);

  void SetPackage(format::Package package) { package_ = std::move(package); }
  const format::Package& package() const { return package_; }

  /// Empties the list, then loads the packaged script of that name into it. Every failure
  /// shows its message (cannot open, invalid format, newer version) and gives false.
  bool LoadScriptByName(std::u16string_view name, events::EventList& list);

  /// Gives every play step reachable from the list its script, loading each script not yet in
  /// the cache, and the scripts those play, in turn. False at the first script that cannot be
  /// loaded; the steps after it stay unresolved.
  bool ResolveSubScripts(events::EventList& list);

  /// The long form of a path. Paths name packaged scripts here, so this is the path as given.
  static std::u16string LongPath(std::u16string_view path);

  using ScriptCache = std::map<std::u16string, std::unique_ptr<events::EventList>>;
  using ScriptPathMap = std::map<const events::EventList*, std::u16string>;
  const ScriptCache& script_cache() const { return cache_; }
  const ScriptPathMap& script_path_map() const { return paths_; }
  /// The cached lists in the order they entered the cache.
  const std::vector<const events::EventList*>& load_order() const { return order_; }
  /// The long path of a cached list, or null.
  const std::u16string* PathOf(const events::EventList* list) const;

  /// Called when a script enters the cache (before it is read) and after it has been read
  /// (whether or not that succeeded). The describe tool prints its sections from them.
  std::function<void(const events::EventList& list, std::u16string_view long_path)> on_script_entered;
  std::function<void(const events::EventList& list, std::u16string_view long_path, bool loaded)> on_script_loaded;

 private:
  struct Resolved {
    events::EventList* list;
    bool fresh;  // entered the cache just now: still to be read and walked
  };
  Resolved Resolve(std::u16string_view path);

  format::Package package_;
  ScriptCache cache_;
  ScriptPathMap paths_;
  std::vector<const events::EventList*> order_;
};

}  // namespace runvex::loader
