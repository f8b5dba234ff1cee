#include "loader/script_loader.h"

#include "base/app_message.h"
#include "base/format.h"
#include "base/installation.h"
#include "base/text.h"
#include "events/flow_events.h"
#include "events/walk.h"

namespace runvex::loader {
namespace {

constexpr uint32_t kTagVer = format::Tag("VER");

ScriptLoader* g_current = nullptr;

}  // namespace

bool HasScriptMagic(const uint8_t* data, size_t length) {
  return data && length >= 4 && data[0] == 0x52 && data[1] == 0x4B && data[2] == 0x56 && data[3] == 0x00;
}

namespace {

// `keep` holds the bytes (or is null): see ParseEventList.
int LoadScriptBytes(const uint8_t* data, size_t length, events::EventList& list, std::shared_ptr<const void> keep) {
  if (!data || length < 8) return kLoadInvalid;
  const int32_t version = format::GetInt(data, length, kTagVer, 0);
  if (version == 0) return kLoadInvalid;
  if (version > kNewestScriptVersion) {
    base::ShowAppMessage(kVersionMessage);
    return kLoadNewerVersion;
  }
  events::ParseEventList(data, length, list, std::move(keep));
  return kLoadDone;
}

}  // namespace

int LoadScriptData(const uint8_t* data, size_t length, events::EventList& list) {
  // Bytes of the installed loader's package that a mapping holds are read step by step as the
  // steps are looked at; any other bytes (the caller's) are read now.
  std::shared_ptr<const void> keep;
  if (g_current != nullptr && g_current->package().Holds(data, length)) keep = g_current->package().keeper();
  return LoadScriptBytes(data, length, list, std::move(keep));
}

ScriptLoader& ScriptLoader::Current() { return base::InstalledOrStop(g_current, "script loader"); }

ScriptLoader* ScriptLoader::SetCurrent(ScriptLoader* loader) { return std::exchange(g_current, loader); }

std::u16string ScriptLoader::LongPath(std::u16string_view path) { return std::u16string(path); }

const std::u16string* ScriptLoader::PathOf(const events::EventList* list) const {
  auto it = paths_.find(list);
  return it == paths_.end() ? nullptr : &it->second;
}

bool ScriptLoader::LoadScriptByName(std::u16string_view name, events::EventList& list) {
  list.Clear();
  auto script = package_.FindPackagedScript(name);
  if (!script) {
    base::ShowAppMessage(base::Format(kCannotOpenMessage, {name}));
    return false;
  }
  if (script->length > 4 && HasScriptMagic(script->data, script->length)) {
    switch (LoadScriptBytes(script->data, script->length, list, package_.keeper())) {
      case kLoadDone:
        return true;
      case kLoadNewerVersion:
        return false;
      default:
        break;
    }
  }
  base::ShowAppMessage(base::Format(kInvalidFormatMessage, {name}));
  return false;
}

ScriptLoader::Resolved ScriptLoader::Resolve(std::u16string_view path) {
  std::u16string long_path = LongPath(path);
  std::u16string key = base::ToLowerAscii(long_path);
  auto it = cache_.find(key);
  if (it != cache_.end()) return {it->second.get(), false};
  // The entry exists before the script is read, so a script that plays itself, or scripts that
  // play each other, find their lists here and the loading ends.
  auto owned = std::make_unique<events::EventList>();
  events::EventList* list = owned.get();
  cache_.emplace(std::move(key), std::move(owned));
  paths_.emplace(list, std::move(long_path));
  order_.push_back(list);
  return {list, true};
}

bool ScriptLoader::ResolveSubScripts(events::EventList& root) {
  // One frame per script being walked. The chain of scripts that play each other is as long as
  // the package makes it, so the frames live on the heap, not on the call stack.
  struct Frame {
    events::EventWalk walk;
    size_t next_entry = 0;  // the random-play entry to resolve next at the current event
  };
  std::vector<Frame> frames;
  frames.push_back({events::EventWalk(root)});

  // Enters a fresh list's script: reads it, then walks it before the current walk goes on.
  auto load = [&](events::EventList* list) {
    const std::u16string& long_path = paths_.at(list);
    if (on_script_entered) on_script_entered(*list, long_path);
    const bool loaded = LoadScriptByName(long_path, *list);
    if (on_script_loaded) on_script_loaded(*list, long_path, loaded);
    if (loaded) frames.push_back({events::EventWalk(*list)});
    return loaded;
  };

  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.walk.done()) {
      frames.pop_back();
      continue;
    }
    // Every event class is made with its own type id and no other, so the id names the class:
    // no cast that tests the class on every step of a large script, and a step that waits in
    // its stored bytes is not read to know it.
    const int32_t type = top.walk.type();
    if (type == events::kPlayScript) {
      auto* play = static_cast<events::PlayScriptEvent*>(top.walk.event());
      Resolved r = Resolve(play->FILE);
      play->subScript = r.list;
      top.walk.Next();
      if (r.fresh && !load(r.list)) return false;
      continue;
    }
    if (type == events::kPlayRandom) {
      auto* random = static_cast<events::PlayRandomEvent*>(top.walk.event());
      if (top.next_entry == 0) {
        // Summed as the stored 32-bit weights add up, wrapping rather than overflowing.
        uint32_t total = 0;
        for (const auto& entry : random->entries) total += static_cast<uint32_t>(entry.weight);
        random->total_weight = static_cast<int32_t>(total);
      }
      bool descended = false;
      while (top.next_entry < random->entries.size()) {
        auto& entry = random->entries[top.next_entry++];
        Resolved r = Resolve(entry.path);
        entry.list = r.list;
        if (r.fresh) {
          // `top` may move when the new frame is pushed; nothing below uses it again.
          if (!load(r.list)) return false;
          descended = true;
          break;
        }
      }
      if (descended) continue;
      top.next_entry = 0;
      top.walk.Next();
      continue;
    }
    top.walk.Next();
  }
  return true;
}

}  // namespace runvex::loader
