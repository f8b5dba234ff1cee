#include "tools/recording.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/key_names.h"
#include "events/script_builder.h"
#include "player/session.h"
#include "source/script_source.h"

namespace runvex::tools {
namespace {

namespace fs = std::filesystem;
using base::ObservedInput;
using events::InputRecord;
using events::script_builder::AddStep;

constexpr uint32_t kVkShift = 16, kVkControl = 17, kVkMenu = 18, kVkLWin = 91, kVkRWin = 92;
constexpr uint32_t kVkNumpad0 = 96;
constexpr int16_t kWheelClick = 120;

// The hotkey flag (1 Shift, 2 Ctrl, 4 Alt) a modifier key stands for, 8 for the Windows keys,
// 0 for any other key.
uint32_t ModifierFlag(uint32_t vk) {
  switch (vk) {
    case kVkShift: case 160: case 161: return 1;
    case kVkControl: case 162: case 163: return 2;
    case kVkMenu: case 164: case 165: return 4;
    case kVkLWin: case kVkRWin: return 8;
    default: return 0;
  }
}

uint32_t HeldFlags(const std::set<uint32_t>& keys) {
  uint32_t flags = 0;
  for (uint32_t vk : keys) flags |= ModifierFlag(vk);
  return flags;
}

bool ParseNumber(const std::string& text, uint32_t max, uint32_t* value) {
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || text[0] == '-' || text[0] == '+' || v > max) return false;
  *value = uint32_t(v);
  return true;
}

std::string Hex(uint32_t v, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", width, v);
  return buffer;
}

// A character a key typed that counts as text: not a control character.
bool Printable(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F) && c <= 0x10FFFF; }

std::u16string Utf16Of(char32_t c) {
  if (c < 0x10000) return std::u16string(1, char16_t(c));
  c -= 0x10000;
  return {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
}

}  // namespace

bool ParseStopKey(const std::string& text, uint32_t* vk, uint32_t* flags) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  uint32_t v = 0, f = 0;
  if (!ParseNumber(text.substr(0, colon), 255, &v) || v == 0) return false;
  if (!ParseNumber(text.substr(colon + 1), 15, &f)) return false;
  *vk = v;
  *flags = f;
  return true;
}

void InputRecording::Note(const std::string& line) {
  if (said_.insert(line).second) notes_.push_back(line);
}

bool InputRecording::Add(const ObservedInput& input) {
  if (stopped_ || finished_) return false;
  switch (input.kind) {
    case ObservedInput::kKeyDown:
      if (input.vk != 0 && input.vk == options_.stop_vk &&
          (HeldFlags(keys_down_) & 7) == (options_.stop_flags & 7)) {
        // The stop key's own modifiers, pressed just before it, are part of the stop key and
        // are not recorded either.
        while (!kept_.empty() && kept_.back().kind == ObservedInput::kKeyDown &&
               (ModifierFlag(kept_.back().vk) & options_.stop_flags & 7) != 0) {
          keys_down_.erase(kept_.back().vk);
          kept_.pop_back();
        }
        stopped_ = true;
        ReleaseHeld(input.time_ms);
        finished_ = true;
        return false;
      }
      if (input.vk != 0) keys_down_.insert(input.vk);
      break;
    case ObservedInput::kKeyUp:
      // A key pressed before the recording began is not released in it either.
      if (input.vk != 0 && !keys_down_.erase(input.vk)) return true;
      break;
    case ObservedInput::kButtonDown:
      if (input.button >= 1 && input.button <= 3) buttons_down_.insert(input.button);
      break;
    case ObservedInput::kButtonUp:
      if (input.button >= 1 && input.button <= 3 && !buttons_down_.erase(input.button)) return true;
      break;
    case ObservedInput::kMotion:
      break;
  }
  kept_.push_back(input);
  return true;
}

void InputRecording::ReleaseHeld(uint32_t time_ms) {
  const int32_t x = kept_.empty() ? 0 : kept_.back().x, y = kept_.empty() ? 0 : kept_.back().y;
  for (uint32_t button : buttons_down_) {
    ObservedInput up;
    up.kind = ObservedInput::kButtonUp;
    up.time_ms = time_ms;
    up.x = x;
    up.y = y;
    up.button = button;
    kept_.push_back(up);
  }
  buttons_down_.clear();
  for (uint32_t vk : keys_down_) {
    ObservedInput up;
    up.kind = ObservedInput::kKeyUp;
    up.time_ms = time_ms;
    up.x = x;
    up.y = y;
    up.vk = vk;
    kept_.push_back(up);
  }
  keys_down_.clear();
}

void InputRecording::Finish(uint32_t time_ms) {
  if (finished_) return;
  ReleaseHeld(time_ms);
  finished_ = true;
}

void InputRecording::AppendRecords(const ObservedInput& in, std::vector<Timed>& out) {
  auto add = [&](uint16_t kind, int32_t x, int32_t y, int16_t wheel = 0) {
    InputRecord r;
    r.kind = kind;
    r.x = int16_t(x);
    r.y = int16_t(y);
    r.wheel = wheel;
    out.push_back({r, in.time_ms});
  };
  switch (in.kind) {
    case ObservedInput::kMotion:
      add(InputRecord::kMove, in.x, in.y);
      return;
    case ObservedInput::kButtonDown:
    case ObservedInput::kButtonUp: {
      const bool down = in.kind == ObservedInput::kButtonDown;
      switch (in.button) {
        case 1: add(down ? InputRecord::kPrimaryDown : InputRecord::kPrimaryUp, in.x, in.y); return;
        case 2: add(down ? InputRecord::kMiddleDown : InputRecord::kMiddleUp, in.x, in.y); return;
        case 3: add(down ? InputRecord::kSecondaryDown : InputRecord::kSecondaryUp, in.x, in.y); return;
        case 4: case 5:
          // A wheel click is a press and a release of its button; the press is the turn.
          if (down) add(InputRecord::kWheel, in.x, in.y, in.button == 4 ? kWheelClick : -kWheelClick);
          return;
        default:
          Note("the horizontal wheel and extra buttons are not recorded");
          return;
      }
    }
    case ObservedInput::kKeyDown:
    case ObservedInput::kKeyUp: {
      const bool down = in.kind == ObservedInput::kKeyDown;
      if (in.vk != 0) {
        if (base::KeyName(int32_t(in.vk)).empty())
          Note("key " + std::to_string(in.key_id) + " has no name in the key table: kept as virtual-key code " +
               std::to_string(in.vk));
        // The scan half (y) stays 0, so the replay maps the virtual key alone to its scan code.
        add(down ? InputRecord::kKeyDown : InputRecord::kKeyUp, int32_t(in.vk), 0);
        return;
      }
      if (!down) return;
      // A character without a key of its own (typed through a keycode bound for the moment)
      // is recorded as Windows types it: an Alt code of its ANSI (Latin-1) value, with the
      // leading 0 that selects the ANSI code page.
      if (in.character >= 0xA0 && in.character <= 0xFF) {
        const std::string digits = "0" + std::to_string(uint32_t(in.character));
        add(InputRecord::kKeyDown, kVkMenu, 0);
        for (char d : digits) {
          add(InputRecord::kKeyDown, int32_t(kVkNumpad0 + uint32_t(d - '0')), 0);
          add(InputRecord::kKeyUp, int32_t(kVkNumpad0 + uint32_t(d - '0')), 0);
        }
        add(InputRecord::kKeyUp, kVkMenu, 0);
        return;
      }
      if (in.character != 0) {
        Note("character U+" + Hex(uint32_t(in.character), 4) +
             " has no key and no Alt code: left out (--keys steps types it)");
      } else {
        Note("key " + std::to_string(in.key_id) + " has no virtual-key code: left out");
      }
      return;
    }
  }
}

std::vector<InputRecord> InputRecording::Records() {
  std::vector<Timed> all;
  for (const ObservedInput& in : kept_) AppendRecords(in, all);
  std::vector<Timed> kept;
  if (options_.clicks_only) {
    // Only the last move before each button or wheel record leads to it.
    const Timed* pending = nullptr;
    for (const Timed& t : all) {
      const uint16_t kind = t.record.kind;
      if (kind == InputRecord::kMove) {
        pending = &t;
        continue;
      }
      if (kind >= InputRecord::kPrimaryDown && kind <= InputRecord::kWheel && pending) {
        kept.push_back(*pending);
        pending = nullptr;
      }
      kept.push_back(t);
    }
  } else {
    kept = std::move(all);
  }
  std::vector<InputRecord> records;
  for (size_t i = 0; i < kept.size(); ++i) {
    InputRecord r = kept[i].record;
    // Unsigned differences: the clock may wrap during a recording.
    r.delay = i + 1 < kept.size() ? kept[i + 1].time - kept[i].time : 0;
    records.push_back(r);
  }
  return records;
}

events::EventList InputRecording::Script() {
  if (options_.keys_as_steps) return Steps();
  events::EventList list;
  auto step = AddStep<events::PlayRecordEvent>(list, 0);
  for (const InputRecord& r : Records()) r.AppendTo(step->REC);
  return list;
}

// Steps: each starts with the time of its first input and waits, after it, until the next
// step's first input. Modifiers become part of what they modify: Shift of the text it types, any
// of them of the key combination that follows; held across a click they are pressed and
// released as steps of their own, and alone they are a key combination of themselves.
events::EventList InputRecording::Steps() {
  struct Pending {
    events::EventRef step;
    uint32_t start, end;
  };
  std::vector<Pending> steps;
  auto push = [&](events::EventRef e, uint32_t start, uint32_t end) { steps.push_back({std::move(e), start, end}); };
  events::EventList scratch;

  std::u16string text;
  uint32_t text_start = 0, text_end = 0;
  auto flush_text = [&] {
    if (text.empty()) return;
    auto e = AddStep<events::InputTextEvent>(scratch);
    e->TEXT = text;
    e->PST = 0;  // typed, as it was: the clipboard is left alone
    push(e, text_start, text_end);
    text.clear();
  };

  struct Modifier {
    uint32_t vk;
    uint32_t time;
    bool used = false;     // part of a text, a combination or a click
    bool pressed = false;  // pressed as a step of its own
  };
  std::vector<Modifier> held;
  auto held_flags = [&] {
    uint32_t flags = 0;
    for (const Modifier& m : held) flags |= ModifierFlag(m.vk);
    return flags;
  };

  bool have_cursor = false;
  int32_t cursor_x = 0, cursor_y = 0;
  const ObservedInput* pending_move = nullptr;
  auto move_to = [&](int32_t x, int32_t y, uint32_t time) {
    pending_move = nullptr;
    if (have_cursor && cursor_x == x && cursor_y == y) return;
    flush_text();
    auto e = AddStep<events::MousePosEvent>(scratch);
    e->X = x;
    e->Y = y;
    push(e, time, time);
    have_cursor = true;
    cursor_x = x;
    cursor_y = y;
  };
  auto press_held_modifiers = [&] {
    for (Modifier& m : held) {
      m.used = true;
      if (m.pressed) continue;
      auto e = AddStep<events::KeyDownEvent>(scratch);
      e->KEY = int32_t(m.vk);
      push(e, m.time, m.time);
      m.pressed = true;
    }
  };

  for (size_t i = 0; i < kept_.size(); ++i) {
    const ObservedInput& in = kept_[i];
    switch (in.kind) {
      case ObservedInput::kMotion:
        if (options_.clicks_only) {
          pending_move = &in;
        } else {
          move_to(in.x, in.y, in.time_ms);
        }
        break;
      case ObservedInput::kButtonDown: {
        if (in.button >= 6) {
          Note("the horizontal wheel and extra buttons are not recorded");
          break;
        }
        flush_text();
        if (pending_move) move_to(pending_move->x, pending_move->y, pending_move->time_ms);
        move_to(in.x, in.y, in.time_ms);
        press_held_modifiers();
        if (in.button == 4 || in.button == 5) {
          auto e = AddStep<events::MouseEvent>(scratch);
          e->EVT = in.button == 4 ? events::MouseEvent::kScrollUp : events::MouseEvent::kScrollDown;
          e->SCRL = kWheelClick;
          push(e, in.time_ms, in.time_ms);
          break;
        }
        // Its release, and whether the pointer moved before it.
        size_t up = i + 1;
        bool moved = false;
        while (up < kept_.size() && !(kept_[up].kind == ObservedInput::kButtonUp && kept_[up].button == in.button)) {
          if (kept_[up].kind != ObservedInput::kMotion) break;
          moved = moved || kept_[up].x != in.x || kept_[up].y != in.y;
          ++up;
        }
        const bool released = up < kept_.size() && kept_[up].kind == ObservedInput::kButtonUp &&
                              kept_[up].button == in.button;
        if (released && !moved) {
          auto e = AddStep<events::MouseClickEvent>(scratch);
          e->MBTN = in.button == 1 ? 0 : in.button == 2 ? 1 : 2;
          push(e, in.time_ms, kept_[up].time_ms);
          i = up;
        } else if (released && in.button == 1) {
          auto e = AddStep<events::DragMouseEvent>(scratch);
          e->OFSX = kept_[up].x - in.x;
          e->OFSY = kept_[up].y - in.y;
          push(e, in.time_ms, kept_[up].time_ms);
          have_cursor = true;
          cursor_x = kept_[up].x;
          cursor_y = kept_[up].y;
          i = up;
        } else {
          auto e = AddStep<events::MouseEvent>(scratch);
          e->EVT = in.button == 1   ? events::MouseEvent::kLeftDown
                   : in.button == 2 ? events::MouseEvent::kMiddleDown
                                    : events::MouseEvent::kRightDown;
          push(e, in.time_ms, in.time_ms);
        }
        break;
      }
      case ObservedInput::kButtonUp: {
        if (in.button < 1 || in.button > 3) break;
        flush_text();
        move_to(in.x, in.y, in.time_ms);
        auto e = AddStep<events::MouseEvent>(scratch);
        e->EVT = in.button == 1   ? events::MouseEvent::kLeftUp
                 : in.button == 2 ? events::MouseEvent::kMiddleUp
                                  : events::MouseEvent::kRightUp;
        push(e, in.time_ms, in.time_ms);
        break;
      }
      case ObservedInput::kKeyDown: {
        if (ModifierFlag(in.vk) != 0) {
          bool repeat = false;
          for (const Modifier& m : held) repeat = repeat || m.vk == in.vk;
          if (!repeat) held.push_back({in.vk, in.time_ms});
          break;
        }
        const uint32_t flags = held_flags();
        if (Printable(in.character) && (flags & ~1u) == 0) {
          if (text.empty()) text_start = in.time_ms;
          text += Utf16Of(in.character);
          text_end = in.time_ms;
          for (Modifier& m : held) m.used = true;
          break;
        }
        if (in.vk == 0) {
          Note("key " + std::to_string(in.key_id) + " has no virtual-key code: left out");
          break;
        }
        if (base::KeyName(int32_t(in.vk)).empty())
          Note("key " + std::to_string(in.key_id) + " has no name in the key table: kept as virtual-key code " +
               std::to_string(in.vk));
        flush_text();
        auto e = AddStep<events::KeystrokeEvent>(scratch);
        // Modifiers already pressed as steps of their own are down; the others are the
        // combination's.
        uint32_t own = 0, start = in.time_ms;
        for (Modifier& m : held) {
          if (!m.pressed) {
            own |= ModifierFlag(m.vk);
            // The combination begins with its first modifier.
            if (int32_t(m.time - start) < 0) start = m.time;
          }
          m.used = true;
        }
        e->SHFT = (own & 1) ? 1 : 0;
        e->CTRL = (own & 2) ? 1 : 0;
        e->ALT = (own & 4) ? 1 : 0;
        e->WIN = (own & 8) ? 1 : 0;
        e->NKEY = 1;
        e->KEY[0] = uint8_t(in.vk);
        push(e, start, in.time_ms);
        break;
      }
      case ObservedInput::kKeyUp: {
        if (ModifierFlag(in.vk) == 0) break;
        for (size_t k = 0; k < held.size(); ++k) {
          if (held[k].vk != in.vk) continue;
          const Modifier m = held[k];
          held.erase(held.begin() + std::ptrdiff_t(k));
          if (m.pressed) {
            flush_text();
            auto e = AddStep<events::KeyUpEvent>(scratch);
            e->KEY = int32_t(m.vk);
            push(e, in.time_ms, in.time_ms);
          } else if (!m.used) {
            flush_text();
            auto e = AddStep<events::KeystrokeEvent>(scratch);
            e->NKEY = 1;
            e->KEY[0] = uint8_t(m.vk);
            push(e, m.time, in.time_ms);
          }
          break;
        }
        break;
      }
    }
  }
  flush_text();

  events::EventList list;
  for (size_t i = 0; i < steps.size(); ++i) {
    const uint32_t next = i + 1 < steps.size() ? steps[i + 1].start : steps[i].end;
    const uint32_t wait = next - steps[i].end;
    // A later step that began before this one ended (a key pressed during a drag) waits 0.
    steps[i].step->DLY = wait > 0x7FFFFFFF ? 0 : int32_t(wait);
    list.Append(steps[i].step);
  }
  return list;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::random_device random;
  std::string temp;
  std::FILE* file = nullptr;
  // "x": a name that exists (another writer's temporary file) is never opened.
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    temp = (folder / ("." + target.filename().string() + "." + Hex(random(), 8) + ".tmp")).string();
    errno = 0;
    file = std::fopen(temp.c_str(), "wbx");
    if (!file && errno != EEXIST) break;
  }
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  int err = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    err = errno;
  }
  std::error_code ec;
  if (ok) fs::rename(temp, target, ec);
  if (!ok || ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    error = "cannot write " + path + ": " + (ec ? ec.message() : std::strerror(err ? err : EIO));
    return false;
  }
  return true;
}

bool WriteScriptOutput(const events::EventList& list, const std::string& out_path, std::string& standard_output,
                       std::string& error) {
  const std::string script = events::script_builder::ScriptFile(list);
  const bool as_source = out_path.empty() || fs::path(out_path).extension() == ".json";
  if (!as_source) return WriteFileAtomically(out_path, script, error);
  std::string document;
  std::vector<source::PictureFile> pictures;
  {
    player::Session session;
    if (!source::DecodeScript(reinterpret_cast<const uint8_t*>(script.data()), script.size(), "recording",
                              document, pictures, error))
      return false;
  }
  if (out_path.empty()) {
    standard_output = document;
    return true;
  }
  return WriteFileAtomically(out_path, document, error);
}

}  // namespace runvex::tools
