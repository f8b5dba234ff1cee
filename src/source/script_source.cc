#include "source/script_source.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "base/picture.h"
#include "base/text.h"
#include "events/action_events.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/input_events.h"
#include "expr/expr_text.h"
#include "format/chunk.h"
#include "loader/script_loader.h"
#include "source/json.h"

namespace runvex::source {
namespace {

using events::Event;
using events::EventList;

constexpr int32_t kScriptVersion = loader::kNewestScriptVersion;

// A mistake in the source: where, in which field, what.
struct Bad {
  Position at;
  std::string path;
  std::string message;
};

struct In {
  std::string_view document;
  const PictureReader* pictures;
};

struct Out {
  std::string stem;
  std::vector<PictureFile>* pictures;
  std::map<std::vector<uint8_t>, std::string> names;
};

struct Field {
  FieldInfo info;
  std::function<Json(const Event&, Out&)> get;
  std::function<void(Event&, const Json&, In&, const std::string& path)> set;
};

struct StepClass {
  int32_t id;
  const char* name;
  std::vector<Field> fields;
};

[[noreturn]] void Fail(const Json& v, const std::string& path, std::string message) {
  throw Bad{v.at, path, std::move(message)};
}

const char* KindName(Json::Type t) {
  switch (t) {
    case Json::kNull: return "null";
    case Json::kBool: return "a boolean";
    case Json::kNumber: return "a number";
    case Json::kString: return "a text";
    case Json::kArray: return "a list";
    case Json::kObject: return "an object";
  }
  return "a value";
}

void Want(const Json& v, Json::Type type, const std::string& path, const char* wanted) {
  if (v.type != type) Fail(v, path, std::string("wanted ") + wanted + ", found " + KindName(v.type));
}

int64_t Whole(const Json& v, int64_t lo, int64_t hi, const std::string& path) {
  const std::string range = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  if (v.type != Json::kNumber) Fail(v, path, "wanted " + range + ", found " + KindName(v.type));
  int64_t n = 0;
  auto [end, ec] = std::from_chars(v.number.data(), v.number.data() + v.number.size(), n);
  if (ec != std::errc() || end != v.number.data() + v.number.size() || n < lo || n > hi)
    Fail(v, path, "wanted " + range + ", found " + v.number);
  return n;
}

int64_t FlagValue(const Json& v, int64_t lo, int64_t hi, const std::string& path) {
  if (v.type == Json::kBool) return v.boolean ? 1 : 0;
  if (v.type != Json::kNumber) Fail(v, path, std::string("wanted true, false or a whole number, found ") + KindName(v.type));
  return Whole(v, lo, hi, path);
}

Json FlagJson(int64_t value) { return value == 0 || value == 1 ? Json::Bool(value == 1) : Json::Int(value); }

Json DoubleJson(double d) {
  if (std::isnan(d)) return Json::String(u"nan");
  if (std::isinf(d)) return Json::String(d < 0 ? u"-inf" : u"inf");
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  return Json::Number(std::string(buffer, end));
}

double DoubleValue(const Json& v, const std::string& path) {
  if (v.type == Json::kString) {
    if (v.text == u"nan") return std::numeric_limits<double>::quiet_NaN();
    if (v.text == u"inf") return std::numeric_limits<double>::infinity();
    if (v.text == u"-inf") return -std::numeric_limits<double>::infinity();
  }
  if (v.type != Json::kNumber) Fail(v, path, std::string("wanted a number, found ") + KindName(v.type));
  double d = 0;
  auto [end, ec] = std::from_chars(v.number.data(), v.number.data() + v.number.size(), d);
  if (ec != std::errc() || end != v.number.data() + v.number.size()) Fail(v, path, "not a number this program reads: " + v.number);
  return d;
}

expr::ItemRef ExpressionValue(const Json& v, In& in, const std::string& path) {
  Want(v, Json::kString, path, "expression text");
  expr::ExprTextError error;
  bool ok = false;
  expr::ItemRef tree = expr::ParseExprText(v.text, error, ok);
  if (!ok) throw Bad{PositionInString(in.document, v, error.offset), path, "expression: " + error.message};
  return tree;
}

Json ExpressionJson(const expr::ExprItem* tree) {
  return tree ? Json::String(expr::ExactText(tree)) : Json::Null();
}

base::StoredPicture PictureValue(const Json& v, In& in, const std::string& path) {
  Want(v, Json::kString, path, "the name of a BMP file");
  std::vector<uint8_t> bytes;
  std::string why;
  if (!in.pictures || !*in.pictures || !(*in.pictures)(v.text, bytes, why))
    Fail(v, path, "cannot read the picture " + base::Utf16ToUtf8(v.text) + (why.empty() ? "" : ": " + why));
  base::StoredPicture p = base::StoredPicture::FromBytes(bytes.data(), bytes.size());
  if (p.bitmap().empty()) Fail(v, path, "the picture " + base::Utf16ToUtf8(v.text) + " is not a BMP image this program reads");
  return p;
}

Json PictureJson(const base::StoredPicture& p, Out& out) {
  if (!p.has_bytes()) return Json::Null();
  auto [it, fresh] = out.names.try_emplace(p.bytes(), std::string());
  if (fresh) {
    it->second = out.stem + "-" + std::to_string(out.names.size()) + ".bmp";
    out.pictures->push_back({it->second, p.bytes()});
  }
  return Json::String(base::Utf8ToUtf16(it->second));
}

// ---- Rows

template <class C>
const C& As(const Event& e) {
  return static_cast<const C&>(e);
}
template <class C>
C& As(Event& e) {
  return static_cast<C&>(e);
}

template <class C, class M>
Field Int(const char* name, const char* tag, M C::*m, const char* doc) {
  return {{name, tag, FieldKind::kInt, doc}, [m](const Event& e, Out&) { return Json::Int(As<C>(e).*m); },
          [m](Event& e, const Json& v, In&, const std::string& path) {
            As<C>(e).*m = static_cast<M>(Whole(v, INT32_MIN, INT32_MAX, path));
          }};
}

template <class C>
Field Int64(const char* name, const char* tag, int64_t C::*m, const char* doc) {
  return {{name, tag, FieldKind::kInt64, doc}, [m](const Event& e, Out&) { return Json::Int(As<C>(e).*m); },
          [m](Event& e, const Json& v, In&, const std::string& path) {
            As<C>(e).*m = Whole(v, INT64_MIN, INT64_MAX, path);
          }};
}

template <class C, class M>
Field Flag(const char* name, const char* tag, M C::*m, const char* doc) {
  constexpr bool byte = sizeof(M) == 1;
  return {{name, tag, byte ? FieldKind::kByteFlag : FieldKind::kFlag, doc},
          [m](const Event& e, Out&) { return FlagJson(As<C>(e).*m); },
          [m](Event& e, const Json& v, In&, const std::string& path) {
            As<C>(e).*m = static_cast<M>(byte ? FlagValue(v, 0, 255, path) : FlagValue(v, INT32_MIN, INT32_MAX, path));
          }};
}

template <class C>
Field Text(const char* name, const char* tag, std::u16string C::*m, const char* doc) {
  return {{name, tag, FieldKind::kText, doc}, [m](const Event& e, Out&) { return Json::String(As<C>(e).*m); },
          [m](Event& e, const Json& v, In&, const std::string& path) {
            Want(v, Json::kString, path, "a text");
            As<C>(e).*m = v.text;
          }};
}

template <class C>
Field Expression(const char* name, const char* tag, expr::ItemRef C::*m, const char* doc) {
  return {{name, tag, FieldKind::kExpression, doc},
          [m](const Event& e, Out&) { return ExpressionJson((As<C>(e).*m).get()); },
          [m](Event& e, const Json& v, In& in, const std::string& path) { As<C>(e).*m = ExpressionValue(v, in, path); }};
}

template <class C>
Field Picture(const char* name, const char* tag, base::StoredPicture C::*m, const char* doc) {
  return {{name, tag, FieldKind::kPicture, doc}, [m](const Event& e, Out& out) { return PictureJson(As<C>(e).*m, out); },
          [m](Event& e, const Json& v, In& in, const std::string& path) { As<C>(e).*m = PictureValue(v, in, path); }};
}

Json StepsJson(const EventList& list, Out& out);
void ReadSteps(const Json& v, EventList& list, In& in, const std::string& path);

template <class C>
Field Steps(EventList C::*m, const char* doc) {
  return {{"steps", "SUB", FieldKind::kSteps, doc}, [m](const Event& e, Out& out) { return StepsJson(As<C>(e).*m, out); },
          [m](Event& e, const Json& v, In& in, const std::string& path) { ReadSteps(v, As<C>(e).*m, in, path); }};
}

std::string Item(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }
std::string Member(const std::string& path, const char* name) { return path + "." + name; }

// The members of an object item of a list, each known.
void KnownMembers(const Json& v, const std::string& path, std::initializer_list<const char16_t*> names) {
  Want(v, Json::kObject, path, "an object");
  for (const JsonMember& m : v.members) {
    bool known = false;
    for (const char16_t* n : names) known = known || m.key == n;
    if (!known) throw Bad{m.key_at, path, "unknown field '" + base::Utf16ToUtf8(m.key) + "'"};
  }
}

Field Alternatives() {
  using events::SearchPicEvent;
  return {{"alternatives", "BMPk SMLk CMTk", FieldKind::kAlternatives,
           "further pictures (at most 4) tried in order when the main one is not found: each {\"picture\", "
           "\"similarity\" (default 95), \"note\"}"},
          [](const Event& e, Out& out) {
            Json list = Json::Array();
            for (const auto& a : As<SearchPicEvent>(e).alternatives) {
              Json o = Json::Object();
              o.Add(u"picture", PictureJson(a.BMP, out));
              if (a.SML != 95) o.Add(u"similarity", Json::Int(a.SML));
              if (!a.CMT.empty()) o.Add(u"note", Json::String(a.CMT));
              list.Push(std::move(o));
            }
            return list;
          },
          [](Event& e, const Json& v, In& in, const std::string& path) {
            Want(v, Json::kArray, path, "a list of pictures");
            if (v.items.size() > SearchPicEvent::kMaxAlternatives) Fail(v, path, "at most 4 alternative pictures");
            auto& alternatives = As<SearchPicEvent>(e).alternatives;
            alternatives.clear();
            for (size_t i = 0; i < v.items.size(); ++i) {
              const Json& item = v.items[i];
              const std::string p = Item(path, i);
              KnownMembers(item, p, {u"picture", u"similarity", u"note"});
              SearchPicEvent::Alternative a;
              const Json* picture = item.Find(u"picture");
              if (!picture) Fail(item, p, "an alternative needs its \"picture\"");
              a.BMP = PictureValue(*picture, in, Member(p, "picture"));
              if (const Json* s = item.Find(u"similarity")) a.SML = static_cast<int32_t>(Whole(*s, INT32_MIN, INT32_MAX, Member(p, "similarity")));
              if (const Json* n = item.Find(u"note")) {
                Want(*n, Json::kString, Member(p, "note"), "a text");
                a.CMT = n->text;
              }
              alternatives.push_back(std::move(a));
            }
          }};
}

Field Records() {
  using events::PlayRecordEvent;
  return {{"records", "REC", FieldKind::kRecords,
           "the recorded input: a list of [kind, x, y, wheel, delay] (kind 0 move, 1/2 left down/up, 3/4 middle, "
           "5/6 right, 7 wheel, 8/9 key down/up with the key code in x, 10 pause; x and y -1: where the pointer is; "
           "delay in ms)"},
          [](const Event& e, Out&) {
            Json list = Json::Array();
            for (const events::InputRecord& r : As<PlayRecordEvent>(e).Records()) {
              Json a = Json::Array();
              a.Push(Json::Int(r.kind));
              a.Push(Json::Int(r.x));
              a.Push(Json::Int(r.y));
              a.Push(Json::Int(r.wheel));
              a.Push(Json::Int(r.delay));
              list.Push(std::move(a));
            }
            return list;
          },
          [](Event& e, const Json& v, In&, const std::string& path) {
            Want(v, Json::kArray, path, "a list of records");
            auto& bytes = As<PlayRecordEvent>(e).REC;
            bytes.clear();
            for (size_t i = 0; i < v.items.size(); ++i) {
              const Json& r = v.items[i];
              const std::string p = Item(path, i);
              Want(r, Json::kArray, p, "a record [kind, x, y, wheel, delay]");
              if (r.items.size() != 5) Fail(r, p, "a record is [kind, x, y, wheel, delay]");
              const int64_t fields[5] = {Whole(r.items[0], 0, 65535, Item(p, 0)), Whole(r.items[1], -32768, 32767, Item(p, 1)),
                                         Whole(r.items[2], -32768, 32767, Item(p, 2)), Whole(r.items[3], -32768, 32767, Item(p, 3)),
                                         Whole(r.items[4], 0, UINT32_MAX, Item(p, 4))};
              for (int k = 0; k < 4; ++k) {
                const uint16_t u = static_cast<uint16_t>(fields[k]);
                bytes.push_back(static_cast<uint8_t>(u));
                bytes.push_back(static_cast<uint8_t>(u >> 8));
              }
              const uint32_t d = static_cast<uint32_t>(fields[4]);
              for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(d >> (8 * k)));
            }
          }};
}

Field Speed() {
  using events::PlayRecordEvent;
  return {{"speed", "SPD", FieldKind::kDouble, "replay speed in percent of the recorded speed (default 100)"},
          [](const Event& e, Out&) { return DoubleJson(As<PlayRecordEvent>(e).SPD); },
          [](Event& e, const Json& v, In&, const std::string& path) { As<PlayRecordEvent>(e).SPD = DoubleValue(v, path); }};
}

Field Keys() {
  using events::KeystrokeEvent;
  return {{"keys", "KEY", FieldKind::kKeys, "the virtual-key codes pressed in order (at most 15), after the modifiers"},
          [](const Event& e, Out&) {
            // Codes of 0 at the end are what an absent code is: "count" keeps their number.
            std::vector<uint8_t> keys = As<KeystrokeEvent>(e).Keys();
            while (!keys.empty() && keys.back() == 0) keys.pop_back();
            Json list = Json::Array();
            for (uint8_t k : keys) list.Push(Json::Int(k));
            return list;
          },
          [](Event& e, const Json& v, In&, const std::string& path) {
            Want(v, Json::kArray, path, "a list of key codes");
            // A stored step keeps its codes only while there are fewer than 16 of them.
            if (v.items.size() >= size_t(KeystrokeEvent::kMaxKeys)) Fail(v, path, "at most 15 keys");
            auto& k = As<KeystrokeEvent>(e);
            k.KEY.fill(0);
            for (size_t i = 0; i < v.items.size(); ++i) k.KEY[i] = static_cast<uint8_t>(Whole(v.items[i], 0, 255, Item(path, i)));
            k.NKEY = static_cast<int32_t>(v.items.size());
          }};
}

Field KeyCount() {
  using events::KeystrokeEvent;
  return {{"count", "NKEY", FieldKind::kInt, "the number of key codes stored; given only when it is not the length of \"keys\""},
          [](const Event& e, Out&) {
            const auto& k = As<KeystrokeEvent>(e);
            std::vector<uint8_t> keys = k.Keys();
            while (!keys.empty() && keys.back() == 0) keys.pop_back();
            return k.NKEY == static_cast<int32_t>(keys.size()) ? Json::Null() : Json::Int(k.NKEY);
          },
          [](Event& e, const Json& v, In&, const std::string& path) {
            As<KeystrokeEvent>(e).NKEY = static_cast<int32_t>(Whole(v, INT32_MIN, INT32_MAX, path));
          }};
}

Field Arguments() {
  using events::PlayScriptEvent;
  return {{"arguments", "A+i", FieldKind::kArguments, "expressions handed to the played script, in order"},
          [](const Event& e, Out&) {
            Json list = Json::Array();
            for (const auto& a : As<PlayScriptEvent>(e).arguments) list.Push(Json::String(expr::ExactText(a.get())));
            return list;
          },
          [](Event& e, const Json& v, In& in, const std::string& path) {
            Want(v, Json::kArray, path, "a list of expressions");
            auto& args = As<PlayScriptEvent>(e).arguments;
            args.clear();
            for (size_t i = 0; i < v.items.size(); ++i) args.push_back(ExpressionValue(v.items[i], in, Item(path, i)));
          }};
}

Field Entries() {
  using events::PlayRandomEvent;
  return {{"scripts", "F+i P+i", FieldKind::kEntries,
           "the scripts to choose from: each {\"file\", \"weight\" (default 1)}"},
          [](const Event& e, Out&) {
            Json list = Json::Array();
            for (const auto& entry : As<PlayRandomEvent>(e).entries) {
              Json o = Json::Object();
              o.Add(u"file", Json::String(entry.path));
              if (entry.weight != 1) o.Add(u"weight", Json::Int(entry.weight));
              list.Push(std::move(o));
            }
            return list;
          },
          [](Event& e, const Json& v, In&, const std::string& path) {
            Want(v, Json::kArray, path, "a list of scripts");
            auto& entries = As<PlayRandomEvent>(e).entries;
            entries.clear();
            for (size_t i = 0; i < v.items.size(); ++i) {
              const Json& item = v.items[i];
              const std::string p = Item(path, i);
              KnownMembers(item, p, {u"file", u"weight"});
              PlayRandomEvent::Entry entry;
              const Json* file = item.Find(u"file");
              if (!file) Fail(item, p, "a script needs its \"file\"");
              Want(*file, Json::kString, Member(p, "file"), "a text");
              // Reading stops at the first empty path, so an empty one would hide those after it.
              if (file->text.empty()) Fail(*file, Member(p, "file"), "the file is empty");
              entry.path = file->text;
              if (const Json* w = item.Find(u"weight")) entry.weight = static_cast<int32_t>(Whole(*w, INT32_MIN, INT32_MAX, Member(p, "weight")));
              entries.push_back(std::move(entry));
            }
          }};
}

// ---- The step classes

std::vector<StepClass> MakeClasses() {
  using namespace events;
  const char* kUnit = "time-out unit: \"ms\", \"sec\", \"minute\" or \"hour\"";
  std::vector<StepClass> c = {
      {kOpenFile, "OpenFile",
       {Text("file", "FILE", &OpenFileEvent::FILE, "the document or program to open"),
        Flag("advanced", "ADV", &OpenFileEvent::ADV, "parameters and style apply"),
        Text("parameters", "PARA", &OpenFileEvent::PARA, "command-line parameters"),
        Text("style", "STYL", &OpenFileEvent::STYL, "window style: \"normal\", \"max\", \"min\" or \"hidden\"")}},
      {kSearchPic, "SearchPic",
       {Picture("picture", "BMP", &SearchPicEvent::BMP, "the BMP file of the picture to find"),
        Int("similarity", "SML", &SearchPicEvent::SML, "similarity in percent (default 95)"),
        Text("note", "CMT", &SearchPicEvent::CMT, "the author's note on the picture"),
        Alternatives(),
        Int("timeout", "TOUT", &SearchPicEvent::TOUT, "time-out amount (default 10)"),
        Text("found", "FDO", &SearchPicEvent::FDO,
             "action when found: \"move click\" (default), \"move\", \"click no move\" or \"null\""),
        Text("onTimeout", "TDO", &SearchPicEvent::TDO,
             "action on time-out: \"stop tip\" (default), \"stop no tip\" or \"continue\""),
        Flag("if", "IF", &SearchPicEvent::IF, "the step is a condition: its steps run when the picture is found"),
        Flag("parkPointer", "ATM", &SearchPicEvent::ATM,
             "the extra search while waiting moves the pointer to the top-left corner (default true)"),
        Text("timeoutUnit", "TUNT", &SearchPicEvent::TUNT, kUnit),
        Text("area", "WHER", &SearchPicEvent::WHER,
             "where to search: \"\" the whole screen, \"cur\" after the pointer, \"rg\" the region"),
        Int("left", "RGNL", &SearchPicEvent::RGNL, "region left"),
        Int("top", "RGNT", &SearchPicEvent::RGNT, "region top"),
        Int("right", "RGNR", &SearchPicEvent::RGNR, "region right"),
        Int("bottom", "RGNB", &SearchPicEvent::RGNB, "region bottom"),
        Steps(&SearchPicEvent::body, "the steps run when the picture is found (with \"if\")")}},
      {kDragMouse, "DragMouse",
       {Int("dx", "OFSX", &DragMouseEvent::OFSX, "horizontal offset in pixels"),
        Int("dy", "OFSY", &DragMouseEvent::OFSY, "vertical offset in pixels")}},
      {kMoveMouse, "MoveMouse",
       {Int("dx", "OFSX", &MoveMouseEvent::OFSX, "horizontal offset in pixels"),
        Int("dy", "OFSY", &MoveMouseEvent::OFSY, "vertical offset in pixels")}},
      {kMouseClick, "MouseClick",
       {Int("button", "MBTN", &MouseClickEvent::MBTN, "0 left, 1 middle, 2 right"),
        Flag("double", "CLKT", &MouseClickEvent::CLKT, "a double click")}},
      {kElse, "Else", {Steps(&ElseEvent::body, "the steps run when the condition before did not hold")}},
      {kEndIf, "EndIf", {}},
      {kForLoop, "ForLoop",
       {Int("kind", "LPTP", &ForLoopEvent::LPTP,
            "0 count, 1 for a time, 3 while, 4 variable from-to, 5 variable from-to minus 1, other: endless"),
        Int("count", "TO", &ForLoopEvent::TO, "passes of a counted loop (default 3)"),
        Text("time", "TIME", &ForLoopEvent::TIME, "duration of a timed loop: a number, a blank and a unit"),
        Expression("while", "CODE", &ForLoopEvent::CODE, "the condition of a while loop"),
        Text("variable", "VAR", &ForLoopEvent::VAR, "the loop variable's stored name, such as $i"),
        Expression("from", "VAL1", &ForLoopEvent::VAL1, "start value of a variable loop"),
        Expression("to", "VAL2", &ForLoopEvent::VAL2, "end value of a variable loop"),
        Steps(&ForLoopEvent::body, "the repeated steps")}},
      {kNext, "Next", {}},
      {kContinue, "ContinueFor", {}},
      {kExitFor, "ExitFor", {}},
      {kMousePos, "MousePos",
       {Int("x", "X", &MousePosEvent::X, "screen position x"), Int("y", "Y", &MousePosEvent::Y, "screen position y")}},
      {kMsgBox, "MsgBox", {Text("message", "MSG", &MsgBoxEvent::MSG, "the message to show")}},
      {kMouseEvent, "MouseEvent",
       {Int("action", "EVT", &MouseEvent::EVT,
            "1/2 left down/up, 3/4 right down/up, 5/6 middle down/up, 7 scroll down, 8 scroll up"),
        Int("amount", "SCRL", &MouseEvent::SCRL, "wheel amount of a scroll (default 100)")}},
      {kKeystroke, "Keystroke",
       {Flag("ctrl", "CTRL", &KeystrokeEvent::CTRL, "Ctrl is held"),
        Flag("shift", "SHFT", &KeystrokeEvent::SHFT, "Shift is held"),
        Flag("alt", "ALT", &KeystrokeEvent::ALT, "Alt is held"),
        Flag("win", "WIN", &KeystrokeEvent::WIN, "the Windows key is held"), Keys(), KeyCount()}},
      {kInputText, "InputText",
       {Text("text", "TEXT", &InputTextEvent::TEXT, "the text to enter"),
        Flag("paste", "PST", &InputTextEvent::PST, "paste through the clipboard (default true) rather than type")}},
      {kKeyDown, "KeyDown", {Int("key", "KEY", &KeyDownEvent::KEY, "the virtual-key code to press")}},
      {kKeyUp, "KeyUp", {Int("key", "KEY", &KeyUpEvent::KEY, "the virtual-key code to release")}},
      {kPlayRecord, "PlayRecord",
       {Records(), Flag("relative", "REL", &PlayRecordEvent::REL, "positions start at the current pointer"), Speed()}},
      {kShutdown, "Shutdown",
       {Text("action", "DO", &ShutdownEvent::DO, "\"Shutdown\" (default), \"Logoff\" or \"Reboot\""),
        Flag("countdown", "TIP", &ShutdownEvent::TIP, "show the countdown dialog first (default true)"),
        Int("seconds", "WAIT", &ShutdownEvent::WAIT, "length of the countdown (default 60)")}},
      {kPlayScript, "PlayScript",
       {Text("file", "FILE", &PlayScriptEvent::FILE, "the script to play: its name in the player package"),
        Arguments()}},
      {kWait, "Wait",
       {Int64("ms", "WAIT", &WaitEvent::WAIT, "the wait in milliseconds (default 1000)"),
        Flag("random", "RAND", &WaitEvent::RAND, "wait a random time from 0 to ms")}},
      {kCloseWindow, "CloseWin", {Text("title", "TITL", &CloseWindowEvent::TITL, "title pattern of the window")}},
      {kSwitchWindow, "SwitchWin", {Text("title", "TITL", &SwitchWindowEvent::TITL, "title pattern of the window")}},
      {kWaitWindow, "WaitWin",
       {Flag("appear", "APPR", &WaitWindowEvent::APPR, "wait for the window to appear (default true) or to go"),
        Text("title", "TITL", &WaitWindowEvent::TITL, "title pattern of the window"),
        Int("timeout", "TOUT", &WaitWindowEvent::TOUT, "time-out amount (default 10)"),
        Text("timeoutUnit", "TUNT", &WaitWindowEvent::TUNT, kUnit),
        Flag("switch", "SWIT", &WaitWindowEvent::SWIT, "switch to the window once it has appeared (default true)"),
        Flag("if", "IF", &WaitWindowEvent::IF, "the step is a condition: its steps run when the change happened"),
        Steps(&WaitWindowEvent::body, "the steps run when the change happened (with \"if\")")}},
      {kResetScript, "ResetScript", {}},
      {kPlayRandom, "PlayRandom", {Entries()}},
      {kPosRandom, "PosRandom",
       {Int("left", "RGNL", &PosRandomEvent::RGNL, "region left"), Int("top", "RGNT", &PosRandomEvent::RGNT, "region top"),
        Int("right", "RGNR", &PosRandomEvent::RGNR, "region right"),
        Int("bottom", "RGNB", &PosRandomEvent::RGNB, "region bottom")}},
      {kSetVar, "SetVar", {Expression("code", "CODE", &SetVarEvent::CODE, "the assignment, such as Set $a = 1")}},
      {kCallFun, "CallFun", {Expression("code", "CODE", &CallFunEvent::CODE, "the call, such as Call MessageBox(\"hi\")")}},
      {kAddValue, "AddValue", {Expression("code", "CODE", &AddValueEvent::CODE, "the addition, such as Add 1 to $a")}},
      {kIfVar, "IfVar",
       {Expression("condition", "CODE", &IfVarEvent::CODE, "the condition"),
        Steps(&IfVarEvent::body, "the steps run when the condition holds")}},
      {kOpenWeb, "OpenWeb", {Text("url", "URL", &OpenWebEvent::URL, "the address to open")}},
      {kCopyFile, "CopyFile",
       {Text("from", "SRC", &CopyFileEvent::SRC, "the file to copy"),
        Text("to", "DEST", &CopyFileEvent::DEST, "where to copy it")}},
      {kDelFile, "DelFile", {Text("file", "FILE", &DelFileEvent::FILE, "the file to delete")}},
      {kIfFileExist, "IfFileExist",
       {Text("file", "FILE", &IfFileExistEvent::FILE, "the file whose existence is tested"),
        Steps(&IfFileExistEvent::body, "the steps run when the file exists")}},
      {kStopScript, "StopScript", {}},
      {kExitScript, "ExitScript", {}},
      {kComment, "Comment", {Text("text", "CMT", &CommentEvent::CMT, "the comment")}},
      {kRemoveVar, "RemoveVar", {Expression("code", "CODE", &RemoveVarEvent::CODE, "the removal, such as Remove $a")}},
  };
  return c;
}

const std::vector<StepClass>& Classes() {
  static const std::vector<StepClass> classes = MakeClasses();
  return classes;
}

const StepClass* ClassById(int32_t id) {
  for (const StepClass& c : Classes())
    if (c.id == id) return &c;
  return nullptr;
}

std::vector<Field> MakeCommon() {
  return {Text("name", "NAME", &Event::NAME, "the step's label, shown instead of its description while it runs"),
          Int("delay", "DLY", &Event::DLY, "delay after the step in milliseconds (default 1000)"),
          Flag("disabled", "DIS", &Event::DIS, "the step is passed over")};
}

const std::vector<Field>& Common() {
  static const std::vector<Field> common = MakeCommon();
  return common;
}

// The UTF-16 names of the tables, converted once: every step read compares its keys with them.
struct Names {
  std::unordered_map<std::u16string, size_t> classes;  // index in Classes()
  std::vector<std::vector<std::u16string>> fields;     // of each class, in its order
  std::vector<std::u16string> common;
};

const Names& TableNames() {
  static const Names names = [] {
    Names n;
    const std::vector<StepClass>& classes = Classes();
    for (size_t i = 0; i < classes.size(); ++i) {
      // The last class of a name is the one a name finds.
      n.classes[base::Utf8ToUtf16(classes[i].name)] = i;
      n.fields.emplace_back();
      for (const Field& f : classes[i].fields) n.fields.back().push_back(base::Utf8ToUtf16(f.info.name));
    }
    for (const Field& f : Common()) n.common.push_back(base::Utf8ToUtf16(f.info.name));
    return n;
  }();
  return names;
}

// ---- Reading

void ReadStep(const Json& v, EventList& list, In& in, const std::string& path) {
  Want(v, Json::kObject, path, "a step (an object with a \"type\")");
  const Json* type = v.Find(u"type");
  if (!type) Fail(v, path, "the step has no \"type\"");
  Want(*type, Json::kString, Member(path, "type"), "the name of a step type");
  const Names& names = TableNames();
  const auto found = names.classes.find(type->text);
  if (found == names.classes.end())
    Fail(*type, Member(path, "type"), "unknown step type '" + base::Utf16ToUtf8(type->text) + "'");
  const StepClass* cls = &Classes()[found->second];
  const std::vector<std::u16string>& keys = names.fields[found->second];
  for (const JsonMember& m : v.members) {
    if (m.key == u"type") continue;
    const bool known = std::find(names.common.begin(), names.common.end(), m.key) != names.common.end() ||
                       std::find(keys.begin(), keys.end(), m.key) != keys.end();
    if (!known)
      throw Bad{m.key_at, path, "unknown field '" + base::Utf16ToUtf8(m.key) + "' of a " + cls->name + " step"};
  }
  events::EventRef e = events::CreateEvent(cls->id);
  for (size_t i = 0; i < Common().size(); ++i)
    if (const Json* value = v.Find(names.common[i])) Common()[i].set(*e, *value, in, Member(path, Common()[i].info.name));
  for (size_t i = 0; i < cls->fields.size(); ++i)
    if (const Json* value = v.Find(keys[i])) cls->fields[i].set(*e, *value, in, Member(path, cls->fields[i].info.name));
  if (cls->id == events::kKeystroke) {
    const auto& k = static_cast<const events::KeystrokeEvent&>(*e);
    const Json* keys = v.Find(u"keys");
    const Json* count = v.Find(u"count");
    // The stored form keeps NKEY codes, and none once there are 16 or more: codes it would drop
    // are refused rather than lost.
    if (keys && count && !keys->items.empty() &&
        (k.NKEY < static_cast<int32_t>(keys->items.size()) || k.KeyCount() >= events::KeystrokeEvent::kMaxKeys))
      Fail(*count, Member(path, "count"), "a keystroke with keys counts as many as it has, up to 15");
  }
  if (cls->id == events::kForLoop) {
    const auto& loop = static_cast<const events::ForLoopEvent&>(*e);
    // The bounds are stored only with a variable: without one they would be lost unseen.
    if (loop.VAR.empty())
      for (const char16_t* bound : {u"from", u"to"})
        if (const Json* b = v.Find(bound); b && !b->is_null() && (loop.VAL1 || loop.VAL2))
          Fail(*b, Member(path, bound == std::u16string_view(u"from") ? "from" : "to"),
               "the bounds of a loop belong to its \"variable\", which is empty");
  }
  // What is written must read back as itself, or the script played (and decoded again) would
  // not be the one written. A random-position step's empty rectangle is stored as the one the
  // player reads it as; any other step that reading would change is refused.
  auto written = [](const Event& step) {
    format::ChunkWriter w;
    events::WriteEventBody(w, step);
    return w.bytes();
  };
  auto read_back = [](const std::string& bytes) {
    EventList back;
    events::ReadOneEvent(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), back);
    return back.empty() ? nullptr : events::EventRef(back.at(0));
  };
  const std::string bytes = written(*e);
  events::EventRef back = read_back(bytes);
  if (back && cls->id == events::kPosRandom) {
    e = back;
  } else if (!back || written(*back) != bytes) {
    const EventList* body = e->GetBody();
    if (cls->id == events::kIfVar && !static_cast<const events::IfVarEvent&>(*e).CODE && body && !body->empty())
      Fail(v, path, "an IfVar step without a condition keeps no steps");
    Fail(v, path, std::string("a ") + cls->name + " step in this form does not read back as written");
  }
  list.Append(std::move(e));
}

void ReadSteps(const Json& v, EventList& list, In& in, const std::string& path) {
  Want(v, Json::kArray, path, "a list of steps");
  list.Clear();
  for (size_t i = 0; i < v.items.size(); ++i) ReadStep(v.items[i], list, in, Item(path, i));
}

// ---- Writing

Json StepJson(const Event& e, Out& out) {
  const StepClass* cls = ClassById(e.TYPE);
  Json o = Json::Object();
  o.Add(u"type", Json::String(base::Utf8ToUtf16(cls ? cls->name : "")));
  events::EventRef fresh = events::CreateEvent(e.TYPE);
  for (const std::vector<Field>* fields : {&Common(), cls ? &cls->fields : nullptr}) {
    if (!fields) continue;
    for (const Field& f : *fields) {
      Json value = f.get(e, out);
      if (value.is_null() || value == f.get(*fresh, out)) continue;
      o.Add(base::Utf8ToUtf16(f.info.name), std::move(value));
    }
  }
  return o;
}

Json StepsJson(const EventList& list, Out& out) {
  Json a = Json::Array();
  for (const auto& e : list.events())
    if (ClassById(e->TYPE)) a.Push(StepJson(*e, out));
  return a;
}

const char* KindSchemaNote(FieldKind k) {
  switch (k) {
    case FieldKind::kExpression: return " (expression text)";
    case FieldKind::kPicture: return " (a BMP file, relative to this file)";
    default: return "";
  }
}

Json SchemaOf(const Field& f) {
  Json s = Json::Object();
  auto add_type = [&](const char16_t* t) { s.Add(u"type", Json::String(t)); };
  auto int_range = [&](int64_t lo, int64_t hi) {
    add_type(u"integer");
    s.Add(u"minimum", Json::Int(lo));
    s.Add(u"maximum", Json::Int(hi));
  };
  auto ref = [&](const char16_t* to) { s.Add(u"$ref", Json::String(to)); };
  switch (f.info.kind) {
    case FieldKind::kInt: int_range(INT32_MIN, INT32_MAX); break;
    case FieldKind::kInt64: add_type(u"integer"); break;
    case FieldKind::kFlag:
    case FieldKind::kByteFlag: {
      Json any = Json::Array();
      Json b = Json::Object();
      b.Add(u"type", Json::String(u"boolean"));
      Json n = Json::Object();
      n.Add(u"type", Json::String(u"integer"));
      n.Add(u"minimum", Json::Int(f.info.kind == FieldKind::kByteFlag ? 0 : INT32_MIN));
      n.Add(u"maximum", Json::Int(f.info.kind == FieldKind::kByteFlag ? 255 : INT32_MAX));
      any.Push(std::move(b));
      any.Push(std::move(n));
      s.Add(u"anyOf", std::move(any));
      break;
    }
    case FieldKind::kDouble: {
      Json any = Json::Array();
      Json n = Json::Object();
      n.Add(u"type", Json::String(u"number"));
      Json e = Json::Object();
      Json values = Json::Array();
      for (const char16_t* v : {u"nan", u"inf", u"-inf"}) values.Push(Json::String(v));
      e.Add(u"enum", std::move(values));
      any.Push(std::move(n));
      any.Push(std::move(e));
      s.Add(u"anyOf", std::move(any));
      break;
    }
    case FieldKind::kText:
    case FieldKind::kExpression:
    case FieldKind::kPicture: add_type(u"string"); break;
    case FieldKind::kAlternatives: ref(u"#/definitions/alternatives"); break;
    case FieldKind::kRecords: ref(u"#/definitions/records"); break;
    case FieldKind::kKeys: ref(u"#/definitions/keys"); break;
    case FieldKind::kArguments: ref(u"#/definitions/arguments"); break;
    case FieldKind::kEntries: ref(u"#/definitions/entries"); break;
    case FieldKind::kSteps: ref(u"#/definitions/steps"); break;
  }
  s.Add(u"description",
        Json::String(base::Utf8ToUtf16(std::string(f.info.tag) + ": " + f.info.doc + KindSchemaNote(f.info.kind))));
  return s;
}

Json Parse(const char* text) {
  Json v;
  JsonError error;
  ParseJson(text, v, error);
  return v;
}

}  // namespace

const std::vector<FieldInfo>& CommonFields() {
  static const std::vector<FieldInfo> infos = [] {
    std::vector<FieldInfo> v;
    for (const Field& f : Common()) v.push_back(f.info);
    return v;
  }();
  return infos;
}

std::vector<StepTypeInfo> StepTypes() {
  std::vector<StepTypeInfo> out;
  for (const StepClass& c : Classes()) {
    StepTypeInfo t{c.id, c.name, {}};
    for (const Field& f : c.fields) t.fields.push_back(f.info);
    out.push_back(std::move(t));
  }
  return out;
}

bool EncodeScript(std::string_view document, const std::string& file_name, const PictureReader& pictures,
                  std::string& script, std::string& error) {
  auto message = [&](const Position& at, const std::string& path, const std::string& what) {
    error = file_name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
            (path.empty() ? "" : path + ": ") + what;
    return false;
  };
  Json doc;
  JsonError json_error;
  if (!ParseJson(document, doc, json_error)) return message(json_error.at, "", json_error.message);
  In in{document, &pictures};
  EventList list;
  int32_t version = kScriptVersion;
  try {
    Want(doc, Json::kObject, "", "a script: an object with \"steps\"");
    for (const JsonMember& m : doc.members)
      if (m.key != u"steps" && m.key != u"version" && m.key != u"$schema")
        throw Bad{m.key_at, "", "unknown field '" + base::Utf16ToUtf8(m.key) + "' of a script"};
    if (const Json* v = doc.Find(u"version")) version = static_cast<int32_t>(Whole(*v, 0, kScriptVersion, "version"));
    if (const Json* s = doc.Find(u"$schema")) Want(*s, Json::kString, "$schema", "a text");
    if (const Json* steps = doc.Find(u"steps")) ReadSteps(*steps, list, in, "steps");
  } catch (const Bad& bad) {
    return message(bad.at, bad.path, bad.message);
  }
  format::ChunkWriter w;
  w.PutRaw(format::Tag("VKR"), "\x01", 1);
  w.PutInt(format::Tag("VER"), version);
  events::WriteEventList(w, list);
  script = w.bytes();
  return true;
}

bool DecodeScript(const uint8_t* data, size_t length, const std::string& stem, std::string& document,
                  std::vector<PictureFile>& pictures, std::string& error) {
  EventList list;
  const int result = loader::LoadScriptData(data, length, list);
  if (result == loader::kLoadNewerVersion) {
    error = "the script's version is newer than this program reads";
    return false;
  }
  if (result != loader::kLoadDone) {
    error = "not an action script";
    return false;
  }
  Out out{stem, &pictures, {}};
  Json doc = Json::Object();
  const int32_t version = format::GetInt(data, length, format::Tag("VER"), kScriptVersion);
  if (version != kScriptVersion) doc.Add(u"version", Json::Int(version));
  doc.Add(u"steps", StepsJson(list, out));
  document = WriteJson(doc);
  return true;
}

bool LooksLikeSource(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  for (char c : bytes) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '{';
  }
  return false;
}

std::string SourceSchema() {
  Json root = Json::Object();
  root.Add(u"$schema", Json::String(u"http://json-schema.org/draft-07/schema#"));
  root.Add(u"title", Json::String(u"Runvex action script source"));
  root.Add(u"type", Json::String(u"object"));
  Json props = Json::Object();
  props.Add(u"$schema", Parse(R"j({"type": "string", "description": "the schema an editor checks this file with"})j"));
  props.Add(u"version", Parse(R"j({"type": "integer", "minimum": 0, "maximum": 51,
      "description": "VER: the script format version (default 51)"})j"));
  props.Add(u"steps", Parse(R"j({"$ref": "#/definitions/steps"})j"));
  root.Add(u"properties", std::move(props));
  root.Add(u"additionalProperties", Json::Bool(false));

  Json defs = Json::Object();
  defs.Add(u"steps", Parse(R"j({"type": "array", "items": {"$ref": "#/definitions/step"}})j"));
  defs.Add(u"keys", Parse(R"j({"type": "array", "maxItems": 15,
      "items": {"type": "integer", "minimum": 0, "maximum": 255}})j"));
  defs.Add(u"arguments", Parse(R"j({"type": "array", "items": {"type": "string"}})j"));
  defs.Add(u"records", Parse(R"j({"type": "array", "items": {"type": "array", "minItems": 5, "maxItems": 5,
      "items": [{"type": "integer", "minimum": 0, "maximum": 65535},
                {"type": "integer", "minimum": -32768, "maximum": 32767},
                {"type": "integer", "minimum": -32768, "maximum": 32767},
                {"type": "integer", "minimum": -32768, "maximum": 32767},
                {"type": "integer", "minimum": 0, "maximum": 4294967295}]}})j"));
  defs.Add(u"alternatives", Parse(R"j({"type": "array", "maxItems": 4, "items": {"type": "object",
      "required": ["picture"], "additionalProperties": false, "properties": {
        "picture": {"type": "string", "description": "BMPk: a BMP file, relative to this file"},
        "similarity": {"type": "integer", "minimum": -2147483648, "maximum": 2147483647,
                       "description": "SMLk: similarity in percent (default 95)"},
        "note": {"type": "string", "description": "CMTk: the author's note"}}}})j"));
  defs.Add(u"entries", Parse(R"j({"type": "array", "items": {"type": "object", "required": ["file"],
      "additionalProperties": false, "properties": {
        "file": {"type": "string", "minLength": 1, "description": "F+i: the script's name in the player package"},
        "weight": {"type": "integer", "minimum": -2147483648, "maximum": 2147483647,
                   "description": "P+i: its weight (default 1)"}}}})j"));
  Json one_of = Json::Array();
  for (const StepClass& c : Classes()) {
    Json step = Json::Object();
    step.Add(u"type", Json::String(u"object"));
    step.Add(u"required", Parse(R"j(["type"])j"));
    Json p = Json::Object();
    Json type = Json::Object();
    type.Add(u"const", Json::String(base::Utf8ToUtf16(c.name)));
    type.Add(u"description", Json::String(base::Utf8ToUtf16("TYPE " + std::to_string(c.id))));
    p.Add(u"type", std::move(type));
    for (const Field& f : Common()) p.Add(base::Utf8ToUtf16(f.info.name), SchemaOf(f));
    for (const Field& f : c.fields) p.Add(base::Utf8ToUtf16(f.info.name), SchemaOf(f));
    step.Add(u"properties", std::move(p));
    step.Add(u"additionalProperties", Json::Bool(false));
    defs.Add(base::Utf8ToUtf16(c.name), std::move(step));
    Json r = Json::Object();
    r.Add(u"$ref", Json::String(base::Utf8ToUtf16(std::string("#/definitions/") + c.name)));
    one_of.Push(std::move(r));
  }
  Json step = Json::Object();
  step.Add(u"oneOf", std::move(one_of));
  defs.Add(u"step", std::move(step));
  root.Add(u"definitions", std::move(defs));
  return WriteJson(root);
}

}  // namespace runvex::source
