/*
 * Turns a JSON script source into the player's binary script and back, and writes the JSON schema
 * for such sources. Encoding goes from EncodeTree through ReadSteps and ReadStep to SetField,
 * which fills a new event field by field; decoding goes the other way through StepsJson, StepJson
 * and FieldJson, then encodes its own result as a test. SetField, FieldJson and SchemaOf each
 * switch on the field kind, so a new kind needs a case in all three. A mistake travels as a thrown
 * Bad up to EncodeTree, and EncodeScript makes the message from it.
 */
#include "source/script_source.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "base/app_message.h"
#include "base/picture.h"
#include "base/text.h"
#include "events/event.h"
#include "events/flow_events.h"
#include "events/input_events.h"
#include "events/step_types.h"
#include "expr/expr_text.h"
#include "format/chunk.h"
#include "loader/script_loader.h"
#include "source/json.h"
#include "source/script_check.h"

namespace runvex::source {
namespace {

using events::Event;
using events::EventList;
using events::FieldKind;
using events::SourceField;
using events::StepType;

// Written when a source names no version, left out again by decoding, and the highest version a
// source may ask for. SourceSchema spells the limit as a number in its text, which has to follow a
// change here.
constexpr int32_t kScriptVersion = loader::kNewestScriptVersion;

// A value as a message quotes it: a long one is cut (at a whole character) and its length
// given, so that a huge number or name makes a line that can still be read.
std::string Quoted(std::string_view utf8) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character starts at
  // byte 63, byte 64 is such a byte and the cut moves back to 63.
  constexpr size_t kShown = 64;
  if (utf8.size() <= kShown) return std::string(utf8);
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
  return std::string(utf8.substr(0, cut)) + "... (" + std::to_string(utf8.size()) + " bytes)";
}
std::string Quoted(std::u16string_view text) { return Quoted(base::Utf16ToUtf8(text)); }

// A mistake in the source: where, in which field, what.
struct Bad {
  // The path is held as text because the Where chain lives in stack frames that are gone once this
  // has been thrown.
  Position at;
  std::string path;
  std::string message;
};

// Where a value stands in the source ("steps[3].keys[1]"): a chain of parts on the stack, made
// into text only when a message needs it, so that reading a field builds no text.
class Where {
 public:
  Where(std::string_view text) : text_(text) {}  // NOLINT: a whole path, as text
  Where(const std::string& text) : text_(text) {}  // NOLINT
  Where(const char* text) : text_(text) {}  // NOLINT
  // Keeps pointers, not copies, so the parent and the member name must outlive this object. A
  // temporary Where passed straight into a call is fine, as it lives until the call is over.
  Where(const Where& parent, const char* member) : parent_(&parent), member_(member) {}
  Where(const Where& parent, size_t item) : parent_(&parent), item_(item) {}
  // Needed for literals: the 0 in Where(p, 0) would otherwise fit both size_t and a null `const
  // char*`, and the call would be ambiguous.
  Where(const Where& parent, int item) : parent_(&parent), item_(size_t(item)) {}

  // Goes up to the root first and appends on the way back: "steps", then "steps[3]", then
  // "steps[3].keys".
  std::string Text() const {
    if (!parent_) return std::string(text_);
    if (member_) return parent_->Text() + "." + member_;
    return parent_->Text() + "[" + std::to_string(item_) + "]";
  }

 private:
  std::string_view text_;
  const Where* parent_ = nullptr;
  const char* member_ = nullptr;
  size_t item_ = 0;
};

// What reading needs besides the tree. `document` is used to place mistakes inside a text and is
// empty when DecodeScript checks its own tree.
struct In {
  std::string_view document;
  const PictureReader* pictures;
};

// State of one decoding. `names` is keyed by a picture's full bytes, so steps that share a picture
// share one file.
struct Out {
  std::string stem;
  std::vector<PictureFile>* pictures;
  std::map<std::vector<uint8_t>, std::string> names;
  std::map<int32_t, std::vector<Json>> fresh;  // FreshFields
};

[[noreturn]] void Fail(const Json& v, const Where& path, std::string message) {
  throw Bad{v.at, path.Text(), std::move(message)};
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

void Want(const Json& v, Json::Type type, const Where& path, const char* wanted) {
  if (v.type != type) Fail(v, path, std::string("wanted ") + wanted + ", found " + KindName(v.type));
}

// Numbers are still source text here, so 64-bit values arrive exact. from_chars stops at a point
// or an exponent, and the comparison of `end` then refuses 1.0 and 1e3 even though they are whole
// in value.
int64_t Whole(const Json& v, int64_t lo, int64_t hi, const Where& path) {
  auto range = [&] { return "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi); };
  if (v.type != Json::kNumber) Fail(v, path, "wanted " + range() + ", found " + KindName(v.type));
  int64_t n = 0;
  auto [end, ec] = std::from_chars(v.number.data(), v.number.data() + v.number.size(), n);
  if (ec != std::errc() || end != v.number.data() + v.number.size() || n < lo || n > hi)
    Fail(v, path, "wanted " + range() + ", found " + Quoted(v.number));
  return n;
}

// Booleans become 1 and 0, and other whole numbers pass within the range given.
int64_t FlagValue(const Json& v, int64_t lo, int64_t hi, const Where& path) {
  if (v.type == Json::kBool) return v.boolean ? 1 : 0;
  if (v.type != Json::kNumber) Fail(v, path, std::string("wanted true, false or a whole number, found ") + KindName(v.type));
  return Whole(v, lo, hi, path);
}

// The reverse of FlagValue: 0 and 1 become false and true, while a stored 2 stays the number 2, so
// no value is lost on the way back.
Json FlagJson(int64_t value) { return value == 0 || value == 1 ? Json::Bool(value == 1) : Json::Int(value); }

// JSON has no numbers for these values, so they become the texts DoubleValue knows.
Json DoubleJson(double d) {
  if (std::isnan(d)) return Json::String(u"nan");
  if (std::isinf(d)) return Json::String(d < 0 ? u"-inf" : u"inf");
  char buffer[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double, such
  // as 0.1, and it does not depend on the locale.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  return Json::Number(std::string(buffer, end));
}

// A text other than the three special ones falls through to the type check and is reported as a
// text where a number was wanted. A number too large for a double, such as 1e999, is refused by
// the `ec` test.
double DoubleValue(const Json& v, const Where& path) {
  if (v.type == Json::kString) {
    if (v.text == u"nan") return std::numeric_limits<double>::quiet_NaN();
    if (v.text == u"inf") return std::numeric_limits<double>::infinity();
    if (v.text == u"-inf") return -std::numeric_limits<double>::infinity();
  }
  if (v.type != Json::kNumber) Fail(v, path, std::string("wanted a number, found ") + KindName(v.type));
  double d = 0;
  auto [end, ec] = std::from_chars(v.number.data(), v.number.data() + v.number.size(), d);
  if (ec != std::errc() || end != v.number.data() + v.number.size()) Fail(v, path, "not a number this program reads: " + Quoted(v.number));
  return d;
}

// The parser's offset counts within the decoded text, where an escape in the source may be one
// character. PositionInString turns it into a line and column, so the message points into the
// expression and not at its opening quote.
expr::ItemRef ExpressionValue(const Json& v, In& in, const Where& path) {
  Want(v, Json::kString, path, "expression text");
  expr::ExprTextError error;
  bool ok = false;
  expr::ItemRef tree = expr::ParseExprText(v.text, error, ok);
  if (!ok) throw Bad{PositionInString(in.document, v, error.offset), path.Text(), "expression: " + error.message};
  return tree;
}

// A field without an expression gives null, which StepJson leaves out.
Json ExpressionJson(const expr::ExprItem* tree) {
  return tree ? Json::String(expr::ExactText(tree)) : Json::Null();
}

base::StoredPicture PictureValue(const Json& v, In& in, const Where& path) {
  Want(v, Json::kString, path, "the name of a BMP file");
  std::vector<uint8_t> bytes;
  std::string why;
  // A missing reader, an empty function and a failed read all end in the same message, with the
  // reader's reason added if it gave one.
  if (!in.pictures || !*in.pictures || !(*in.pictures)(v.text, bytes, why))
    Fail(v, path, "cannot read the picture " + Quoted(v.text) + (why.empty() ? "" : ": " + Quoted(why)));
  base::StoredPicture p = base::StoredPicture::FromBytes(bytes.data(), bytes.size());
  // An empty bitmap marks bytes that could not be read as an image. They are converted a second
  // time just to get the reason into `why`.
  if (p.bitmap().empty()) {
    base::BmpBytesToBitmap(bytes.data(), bytes.size(), &why);
    Fail(v, path, "the picture " + Quoted(v.text) + " is not a BMP image this program reads: " + why);
  }
  return p;
}

Json PictureJson(const base::StoredPicture& p, Out& out) {
  if (!p.has_bytes()) return Json::Null();
  // The size is taken after the new entry is in, so numbering starts at 1: with stem "a" the first
  // picture is "a-1.bmp" and the next different one "a-2.bmp". A repeated picture finds its entry,
  // keeps that name and adds no file.
  auto [it, fresh] = out.names.try_emplace(p.bytes(), std::string());
  if (fresh) {
    it->second = out.stem + "-" + std::to_string(out.names.size()) + ".bmp";
    out.pictures->push_back({it->second, p.bytes()});
  }
  return Json::String(base::Utf8ToUtf16(it->second));
}

// ---- Fields, by kind

Json StepsJson(const EventList& list, Out& out);
// Declared ahead because a step's fields can hold steps: FieldJson and SetField call these two,
// which lead back to them.
void ReadSteps(const Json& v, EventList& list, In& in, const Where& path);

// The members of an object item of a list, each known.
void KnownMembers(const Json& v, const Where& path, std::initializer_list<const char16_t*> names) {
  // Reports the position of the key itself rather than that of its value, since the name is what
  // is wrong.
  Want(v, Json::kObject, path, "an object");
  for (const JsonMember& m : v.members) {
    bool known = false;
    for (const char16_t* n : names) known = known || m.key == n;
    if (!known) throw Bad{m.key_at, path.Text(), "unknown field '" + Quoted(m.key) + "'"};
  }
}

// A keystroke's codes as the source lists them: codes of 0 at the end are what an absent code
// is, so "count" keeps their number.
std::vector<uint8_t> ListedKeys(const events::KeystrokeEvent& k) {
  std::vector<uint8_t> keys = k.Keys();
  while (!keys.empty() && keys.back() == 0) keys.pop_back();
  return keys;
}

// The field's value in the source.
Json FieldJson(const SourceField& f, const Event& e, Out& out) {
  using K = FieldKind;
  switch (f.kind) {
    case K::kInt: return Json::Int(f.Of<K::kInt>(e));
    case K::kFlag: return FlagJson(f.Of<K::kFlag>(e));
    case K::kByteFlag: return FlagJson(f.Of<K::kByteFlag>(e));
    case K::kInt64: return Json::Int(f.Of<K::kInt64>(e));
    case K::kDouble: return DoubleJson(f.Of<K::kDouble>(e));
    case K::kText: return Json::String(f.Of<K::kText>(e));
    case K::kExpression: return ExpressionJson(f.Of<K::kExpression>(e).get());
    case K::kPicture: return PictureJson(f.Of<K::kPicture>(e), out);
    case K::kSteps: return StepsJson(f.Of<K::kSteps>(e), out);
    case K::kAlternatives: {
      Json list = Json::Array();
      for (const auto& a : f.Of<K::kAlternatives>(e)) {
        Json o = Json::Object();
        o.Add(u"picture", PictureJson(a.BMP, out));
        // The value left out has to be the one a new Alternative starts with, because reading sets
        // no similarity when the member is absent. The weight of an entry below follows the same
        // rule with 1.
        if (a.SML != 95) o.Add(u"similarity", Json::Int(a.SML));
        if (!a.CMT.empty()) o.Add(u"note", Json::String(a.CMT));
        list.Push(std::move(o));
      }
      return list;
    }
    case K::kRecords: {
      Json list = Json::Array();
      const std::vector<uint8_t>& bytes = f.Of<K::kRecords>(e);
      // Takes whole records only; leftover bytes too few for one are not written.
      for (size_t i = 0; i + events::InputRecord::kSize <= bytes.size(); i += events::InputRecord::kSize) {
        const events::InputRecord r = events::InputRecord::Decode(bytes.data() + i);
        Json a = Json::Array();
        // The order of these five numbers is the format: SetField reads them by index.
        a.Push(Json::Int(r.kind));
        a.Push(Json::Int(r.x));
        a.Push(Json::Int(r.y));
        a.Push(Json::Int(r.wheel));
        a.Push(Json::Int(r.delay));
        list.Push(std::move(a));
      }
      return list;
    }
    case K::kKeys: {
      Json list = Json::Array();
      for (uint8_t k : ListedKeys(f.Of<K::kKeys>(e))) list.Push(Json::Int(k));
      return list;
    }
    case K::kKeyCount: {
      // Null means the count follows from the list. Codes 65, 66, 0 with NKEY 3 are listed as [65,
      // 66] and need "count": 3.
      const auto& k = f.Of<K::kKeyCount>(e);
      return k.NKEY == static_cast<int32_t>(ListedKeys(k).size()) ? Json::Null() : Json::Int(k.NKEY);
    }
    case K::kArguments: {
      Json list = Json::Array();
      for (const auto& a : f.Of<K::kArguments>(e)) list.Push(Json::String(expr::ExactText(a.get())));
      return list;
    }
    case K::kEntries: {
      Json list = Json::Array();
      for (const auto& entry : f.Of<K::kEntries>(e)) {
        Json o = Json::Object();
        o.Add(u"file", Json::String(entry.path));
        if (entry.weight != 1) o.Add(u"weight", Json::Int(entry.weight));
        list.Push(std::move(o));
      }
      return list;
    }
  }
  return Json::Null();
}

// Sets the field from its value in the source.
void SetField(const SourceField& f, Event& e, const Json& v, In& in, const Where& path) {
  using K = FieldKind;
  // The narrowing casts lose nothing, because Whole and FlagValue have already held the value to
  // the range of the target type. List kinds clear the field first, so the source replaces what a
  // new event holds instead of adding to it.
  switch (f.kind) {
    case K::kInt: f.Of<K::kInt>(e) = static_cast<int32_t>(Whole(v, INT32_MIN, INT32_MAX, path)); return;
    case K::kFlag: f.Of<K::kFlag>(e) = static_cast<int32_t>(FlagValue(v, INT32_MIN, INT32_MAX, path)); return;
    case K::kByteFlag: f.Of<K::kByteFlag>(e) = static_cast<uint8_t>(FlagValue(v, 0, 255, path)); return;
    case K::kInt64: f.Of<K::kInt64>(e) = Whole(v, INT64_MIN, INT64_MAX, path); return;
    case K::kDouble: f.Of<K::kDouble>(e) = DoubleValue(v, path); return;
    case K::kText:
      Want(v, Json::kString, path, "a text");
      f.Of<K::kText>(e) = v.text;
      return;
    case K::kExpression: f.Of<K::kExpression>(e) = ExpressionValue(v, in, path); return;
    case K::kPicture: f.Of<K::kPicture>(e) = PictureValue(v, in, path); return;
    case K::kSteps: ReadSteps(v, f.Of<K::kSteps>(e), in, path); return;
    case K::kAlternatives: {
      Want(v, Json::kArray, path, "a list of pictures");
      if (v.items.size() > events::SearchPicEvent::kMaxAlternatives) Fail(v, path, "at most 4 alternative pictures");
      auto& alternatives = f.Of<K::kAlternatives>(e);
      alternatives.clear();
      for (size_t i = 0; i < v.items.size(); ++i) {
        const Json& item = v.items[i];
        const Where p(path, i);
        KnownMembers(item, p, {u"picture", u"similarity", u"note"});
        // Made anew for each item, so an absent similarity or note keeps its starting value and
        // takes nothing from the item before.
        events::SearchPicEvent::Alternative a;
        const Json* picture = item.Find(u"picture");
        if (!picture) Fail(item, p, "an alternative needs its \"picture\"");
        a.BMP = PictureValue(*picture, in, Where(p, "picture"));
        if (const Json* s = item.Find(u"similarity"))
          a.SML = static_cast<int32_t>(Whole(*s, INT32_MIN, INT32_MAX, Where(p, "similarity")));
        if (const Json* n = item.Find(u"note")) {
          Want(*n, Json::kString, Where(p, "note"), "a text");
          a.CMT = n->text;
        }
        alternatives.push_back(std::move(a));
      }
      return;
    }
    case K::kRecords: {
      Want(v, Json::kArray, path, "a list of records");
      auto& bytes = f.Of<K::kRecords>(e);
      bytes.clear();
      for (size_t i = 0; i < v.items.size(); ++i) {
        const Json& r = v.items[i];
        const Where p(path, i);
        Want(r, Json::kArray, p, "a record [kind, x, y, wheel, delay]");
        // The five reads below use fixed indexes and depend on this test.
        if (r.items.size() != 5) Fail(r, p, "a record is [kind, x, y, wheel, delay]");
        events::InputRecord record;
        record.kind = static_cast<uint16_t>(Whole(r.items[0], 0, 65535, Where(p, 0)));
        record.x = static_cast<int16_t>(Whole(r.items[1], -32768, 32767, Where(p, 1)));
        record.y = static_cast<int16_t>(Whole(r.items[2], -32768, 32767, Where(p, 2)));
        record.wheel = static_cast<int16_t>(Whole(r.items[3], -32768, 32767, Where(p, 3)));
        record.delay = static_cast<uint32_t>(Whole(r.items[4], 0, UINT32_MAX, Where(p, 4)));
        record.AppendTo(bytes);
      }
      return;
    }
    case K::kKeys: {
      Want(v, Json::kArray, path, "a list of key codes");
      // A stored step keeps its codes only while there are fewer than 16 of them.
      if (v.items.size() >= size_t(events::KeystrokeEvent::kMaxKeys)) Fail(v, path, "at most 15 keys");
      auto& k = f.Of<K::kKeys>(e);
      // Positions behind the listed codes must be 0, as that is how an absent code is stored.
      k.KEY.fill(0);
      for (size_t i = 0; i < v.items.size(); ++i)
        k.KEY[i] = static_cast<uint8_t>(Whole(v.items[i], 0, 255, Where(path, i)));
      // "keys" and "count" both set NKEY, so whichever the step type's table lists later has the
      // last word.
      k.NKEY = static_cast<int32_t>(v.items.size());
      return;
    }
    case K::kKeyCount: f.Of<K::kKeyCount>(e).NKEY = static_cast<int32_t>(Whole(v, INT32_MIN, INT32_MAX, path)); return;
    case K::kArguments: {
      Want(v, Json::kArray, path, "a list of expressions");
      auto& args = f.Of<K::kArguments>(e);
      args.clear();
      for (size_t i = 0; i < v.items.size(); ++i) args.push_back(ExpressionValue(v.items[i], in, Where(path, i)));
      return;
    }
    case K::kEntries: {
      Want(v, Json::kArray, path, "a list of scripts");
      auto& entries = f.Of<K::kEntries>(e);
      entries.clear();
      for (size_t i = 0; i < v.items.size(); ++i) {
        const Json& item = v.items[i];
        const Where p(path, i);
        KnownMembers(item, p, {u"file", u"weight"});
        events::PlayRandomEvent::Entry entry;
        const Json* file = item.Find(u"file");
        if (!file) Fail(item, p, "a script needs its \"file\"");
        Want(*file, Json::kString, Where(p, "file"), "a text");
        // Reading stops at the first empty path, so an empty one would hide those after it.
        if (file->text.empty()) Fail(*file, Where(p, "file"), "the file is empty");
        entry.path = file->text;
        if (const Json* w = item.Find(u"weight"))
          entry.weight = static_cast<int32_t>(Whole(*w, INT32_MIN, INT32_MAX, Where(p, "weight")));
        entries.push_back(std::move(entry));
      }
      return;
    }
  }
}

// The UTF-16 source names of a list of fields, converted once per list: every step read
// compares its keys with them. The lists are the step-type table's, which live as long as the
// program; the tools that read sources are single-threaded.
const std::vector<std::u16string>& FieldKeys(const std::vector<SourceField>& fields) {
  // The key is the address of the list, so this must not be given a temporary: another list at the
  // same address would get the wrong names.
  static std::unordered_map<const std::vector<SourceField>*, std::vector<std::u16string>> keys;
  auto [it, added] = keys.try_emplace(&fields);
  if (added)
    for (const SourceField& f : fields) it->second.push_back(base::Utf8ToUtf16(f.name));
  // References to the values of an unordered_map survive later insertions. ReadStep relies on
  // that, as it holds the common names while asking for those of the class.
  return it->second;
}

// ---- Reading

void ReadStep(const Json& v, EventList& list, In& in, const Where& path) {
  // Checks the names of all members, makes a new event, sets its fields, and appends it to `list`
  // after a trial write and read. Any mistake throws, so a step that is refused is never appended.
  Want(v, Json::kObject, path, "a step (an object with a \"type\")");
  const Json* type = v.Find(u"type");
  if (!type) Fail(v, path, "the step has no \"type\"");
  Want(*type, Json::kString, Where(path, "type"), "the name of a step type");
  const StepType* cls = events::FindStepType(type->text);
  if (!cls) Fail(*type, Where(path, "type"), "unknown step type '" + Quoted(type->text) + "'");
  const std::vector<SourceField>& common = events::CommonSourceFields();
  const std::vector<std::u16string>& common_keys = FieldKeys(common);
  const std::vector<std::u16string>& keys = FieldKeys(cls->fields);
  // Unknown names are looked for before any field is read, because the loops below go through the
  // table and would pass over a misspelt name without a word.
  for (const JsonMember& m : v.members) {
    if (m.key == u"type") continue;
    const bool known = std::find(common_keys.begin(), common_keys.end(), m.key) != common_keys.end() ||
                       std::find(keys.begin(), keys.end(), m.key) != keys.end();
    if (!known)
      throw Bad{m.key_at, path.Text(), "unknown field '" + Quoted(m.key) + "' of a " + cls->name + " step"};
  }
  events::EventRef e = cls->create();
  // Fields are set in table order, whatever their order in the source. An absent field keeps what
  // create() gave it, which is why StepJson can leave such values out.
  for (size_t i = 0; i < common.size(); ++i)
    if (const Json* value = v.Find(common_keys[i])) SetField(common[i], *e, *value, in, Where(path, common[i].name));
  for (size_t i = 0; i < cls->fields.size(); ++i)
    if (const Json* value = v.Find(keys[i])) SetField(cls->fields[i], *e, *value, in, Where(path, cls->fields[i].name));
  // With keys [65, 66] a count of 1 would drop the 66 and is refused; a count of 3 stands for one
  // more code of 0 at the end.
  if (cls->id == events::kKeystroke) {
    const auto& k = static_cast<const events::KeystrokeEvent&>(*e);
    const Json* keys = v.Find(u"keys");
    const Json* count = v.Find(u"count");
    // The stored form keeps NKEY codes, and none once there are 16 or more: codes it would drop
    // are refused rather than lost.
    if (keys && count && !keys->items.empty() &&
        (k.NKEY < static_cast<int32_t>(keys->items.size()) || k.KeyCount() >= events::KeystrokeEvent::kMaxKeys))
      Fail(*count, Where(path, "count"), "a keystroke with keys counts as many as it has, up to 15");
  }
  // A bound that is null, or whose text gave no expression tree, has nothing to lose and is let
  // through.
  if (cls->id == events::kForLoop) {
    const auto& loop = static_cast<const events::ForLoopEvent&>(*e);
    // The bounds are stored only with a variable: without one they would be lost unseen.
    if (loop.VAR.empty())
      for (const char16_t* bound : {u"from", u"to"})
        if (const Json* b = v.Find(bound); b && !b->is_null() && (loop.VAL1 || loop.VAL2))
          Fail(*b, Where(path, bound == std::u16string_view(u"from") ? "from" : "to"),
               "the bounds of a loop belong to its \"variable\", which is empty");
  }
  // What is written must read back as itself, or the script played (and decoded again) would
  // not be the one written. A random-position step's empty rectangle is stored as the one the
  // player reads it as; any other step that reading would change is refused.
  // The two writers are kept from step to step (a step's body is read before its check).
  static thread_local format::ChunkWriter bytes, again;
  bytes.Clear();
  events::WriteEventBody(bytes, *e);
  EventList back_list;
  events::ReadOneEvent(bytes.data(), bytes.size(), back_list);
  events::EventRef back = back_list.empty() ? nullptr : events::EventRef(back_list.at(0));
  // Compares the stored bytes instead of the fields, so a difference in anything that is written
  // counts. It uses `back` unchecked and may be called only once that is known to be set.
  auto same = [&] {
    again.Clear();
    events::WriteEventBody(again, *back);
    return again.size() == bytes.size() && std::equal(bytes.data(), bytes.data() + bytes.size(), again.data());
  };
  if (back && cls->id == events::kPosRandom) {
    // The event as read takes the place of the one built, so that the script holds the form the
    // player will see.
    e = back;
  } else if (!back || !same()) {
    // A common cause gets its own message; the body was set on this event but did not survive the
    // trial. Other differences share the general text below.
    const EventList* body = e->GetBody();
    if (cls->id == events::kIfVar && !static_cast<const events::IfVarEvent&>(*e).CODE && body && !body->empty())
      Fail(v, path, "an IfVar step without a condition keeps no steps");
    Fail(v, path, std::string("a ") + cls->name + " step in this form does not read back as written");
  }
  list.Append(std::move(e));
}

void ReadSteps(const Json& v, EventList& list, In& in, const Where& path) {
  Want(v, Json::kArray, path, "a list of steps");
  // Starts from an empty list, so the steps given are the whole content. The first step with a
  // mistake ends the reading through its exception.
  list.Clear();
  for (size_t i = 0; i < v.items.size(); ++i) ReadStep(v.items[i], list, in, Where(path, i));
}

// ---- Writing

// What a new step of a class writes for each of its fields, common ones first: a field that
// writes the same is left out. Made once per class and decoding.
const std::vector<Json>& FreshFields(const StepType& cls, Out& out) {
  // The values stand in one row, common fields first and then those of the class, and StepJson
  // counts through them in the same order. Changing one order means changing the other.
  auto [it, added] = out.fresh.try_emplace(cls.id);
  if (added) {
    events::EventRef fresh = cls.create();
    for (const SourceField& f : events::CommonSourceFields()) it->second.push_back(FieldJson(f, *fresh, out));
    for (const SourceField& f : cls.fields) it->second.push_back(FieldJson(f, *fresh, out));
  }
  // The reference stays good while nested steps of other classes add entries, because a std::map
  // does not move its elements. StepJson holds it across such calls.
  return it->second;
}

Json StepJson(const Event& e, Out& out) {
  const StepType* cls = events::FindStepType(e.TYPE);
  Json o = Json::Object();
  o.Add(u"type", Json::String(base::Utf8ToUtf16(cls ? cls->name : "")));
  if (!cls) return o;
  const std::vector<Json>& fresh = FreshFields(*cls, out);
  // The members are gathered first, so that the step's own list is made once at its size. A
  // step's body is written inside FieldJson, so each depth has its own list.
  static thread_local std::vector<std::vector<JsonMember>> gathered;
  // The step being written gathers in gathered[depth]. For an outer step that is list 0; while its
  // body is written `depth` is 1, so the inner steps use list 1 and leave the outer one alone.
  static thread_local size_t depth = 0;
  // A nested step may enlarge the outer vector and so move the lists in it. That is why the loop
  // below indexes it anew each time and holds no reference over a call of FieldJson.
  if (gathered.size() <= depth) gathered.resize(depth + 1);
  gathered[depth].clear();
  // Runs on from the common fields into those of the class without a reset, to match the single
  // row in `fresh`.
  size_t k = 0;
  for (const std::vector<SourceField>* fields : {&events::CommonSourceFields(), &cls->fields}) {
    const std::vector<std::u16string>& keys = FieldKeys(*fields);
    for (size_t i = 0; i < fields->size(); ++i, ++k) {
      ++depth;
      Json value = FieldJson((*fields)[i], e, out);
      --depth;
      // Null stands for nothing to write, and a value equal to that of a new step comes back by
      // itself when the source is read.
      if (value.is_null() || value == fresh[k]) continue;
      gathered[depth].push_back({keys[i], {}, std::move(value)});
    }
  }
  // A reference is possible from here on, since no more nested steps are written.
  std::vector<JsonMember>& members = gathered[depth];
  o.members.reserve(1 + members.size());
  for (JsonMember& m : members) o.members.push_back(std::move(m));
  // Clearing keeps the memory for the next step at this depth.
  members.clear();
  return o;
}

Json StepsJson(const EventList& list, Out& out) {
  Json a = Json::Array();
  // An event whose TYPE is not in the step table gets no entry in the list.
  for (const auto& e : list.events())
    if (events::FindStepType(e->TYPE)) a.Push(StepJson(*e, out));
  return a;
}

const char* KindSchemaNote(FieldKind k) {
  switch (k) {
    case FieldKind::kExpression: return " (expression text)";
    case FieldKind::kPicture: return " (a BMP file, relative to this file)";
    default: return "";
  }
}

// States for one field, in schema terms, what SetField accepts, so the ranges and forms here have
// to change along with it. Kinds that hold lists refer to definitions SourceSchema writes once for
// all steps.
Json SchemaOf(const SourceField& f) {
  Json s = Json::Object();
  auto add_type = [&](const char16_t* t) { s.Add(u"type", Json::String(t)); };
  auto int_range = [&](int64_t lo, int64_t hi) {
    add_type(u"integer");
    s.Add(u"minimum", Json::Int(lo));
    s.Add(u"maximum", Json::Int(hi));
  };
  auto ref = [&](const char16_t* to) { s.Add(u"$ref", Json::String(to)); };
  switch (f.kind) {
    case FieldKind::kInt:
    case FieldKind::kKeyCount: int_range(INT32_MIN, INT32_MAX); break;
    case FieldKind::kInt64: add_type(u"integer"); break;
    case FieldKind::kFlag:
    case FieldKind::kByteFlag: {
      // Two alternatives, for the two forms FlagValue takes: a boolean, or a whole number within
      // the range of the stored type, such as 0 to 255 for a byte flag.
      Json any = Json::Array();
      Json b = Json::Object();
      b.Add(u"type", Json::String(u"boolean"));
      Json n = Json::Object();
      n.Add(u"type", Json::String(u"integer"));
      n.Add(u"minimum", Json::Int(f.kind == FieldKind::kByteFlag ? 0 : INT32_MIN));
      n.Add(u"maximum", Json::Int(f.kind == FieldKind::kByteFlag ? 255 : INT32_MAX));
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
      // The same three texts DoubleValue accepts in place of a number.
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
  s.Add(u"description", Json::String(base::Utf8ToUtf16(std::string(f.tag) + ": " + f.doc + KindSchemaNote(f.kind))));
  return s;
}

// Meant for the literals in SourceSchema. The result of ParseJson is not looked at, so a slip in a
// literal raises no error and shows up only in the schema.
Json Parse(const char* text) {
  Json v;
  JsonError error;
  ParseJson(text, v, error);
  return v;
}

}  // namespace

namespace {

// The script of a document's tree; false with the message (`at` and the path in it) for the
// first mistake. `document` is the text the tree was read from, for positions within texts.
bool EncodeTree(const Json& doc, std::string_view document, const PictureReader& pictures, std::string& script,
                Bad& mistake) {
  // Exactly one of the two results is set: `script` on success, `mistake` on failure.
  In in{document, &pictures};
  EventList list;
  int32_t version = kScriptVersion;
  try {
    Want(doc, Json::kObject, "", "a script: an object with \"steps\"");
    for (const JsonMember& m : doc.members)
      if (m.key != u"steps" && m.key != u"version" && m.key != u"$schema")
        throw Bad{m.key_at, "", "unknown field '" + Quoted(m.key) + "' of a script"};
    // Every version the player reads: any but 0, up to the newest.
    if (const Json* v = doc.Find(u"version")) {
      version = static_cast<int32_t>(Whole(*v, INT32_MIN, kScriptVersion, "version"));
      // The range above has to include negative versions, and 0 with them, so 0 is refused on its
      // own.
      if (version == 0) Fail(*v, "version", "version 0 is not a script the player reads");
    }
    if (const Json* s = doc.Find(u"$schema")) Want(*s, Json::kString, "$schema", "a text");
    // "steps" may be absent; the script then has an empty list.
    if (const Json* steps = doc.Find(u"steps")) ReadSteps(*steps, list, in, "steps");
  } catch (const Bad& bad) {
    mistake = bad;
    return false;
  }
  // Writing starts once the whole tree has been read, so a refused source leaves `script`
  // untouched.
  format::ChunkWriter w;
  w.PutRaw(format::Tag("VKR"), "\x01", 1);
  w.PutInt(format::Tag("VER"), version);
  events::WriteEventList(w, list);
  script = w.bytes();
  return true;
}

}  // namespace

bool EncodeScript(std::string_view document, const std::string& file_name, const PictureReader& pictures,
                  std::string& script, std::string& error) {
  // Returns false so that a caller can report and leave in one statement. A result looks like
  // "a.json:3:5: steps[0].keys: at most 15 keys"; where the path is empty, as for a JSON syntax
  // error, that part is dropped.
  auto message = [&](const Position& at, const std::string& path, const std::string& what) {
    error = file_name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
            (path.empty() ? "" : path + ": ") + what;
    return false;
  };
  Json doc;
  JsonError json_error;
  if (!ParseJson(document, doc, json_error)) return message(json_error.at, "", json_error.message);
  Bad mistake;
  if (!EncodeTree(doc, document, pictures, script, mistake)) return message(mistake.at, mistake.path, mistake.message);
  return true;
}

bool DecodeScript(const uint8_t* data, size_t length, const std::string& stem, std::string& document,
                  std::vector<PictureFile>& pictures, std::string& error) {
  // Loads the events, writes them as a JSON tree and text, then encodes the tree to prove that it
  // is accepted. Pictures are added to `pictures` while the steps are written, so that list is
  // complete before the test looks names up in it.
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
  Out out{stem, &pictures, {}, {}};
  Json doc = Json::Object();
  // A script without a VER value counts as the newest version, and that version is not written
  // into the source.
  const int32_t version = format::GetInt(data, length, format::Tag("VER"), kScriptVersion);
  if (version != kScriptVersion) doc.Add(u"version", Json::Int(version));
  doc.Add(u"steps", StepsJson(list, out));
  document = WriteJson(doc);
  // One rule for both directions: what decoding writes is what encoding takes, so a source
  // that encoding would refuse is refused here, with encoding's reason.
  const PictureReader written = [&pictures](const std::u16string& name, std::vector<uint8_t>& bytes, std::string&) {
    // Hands back the pictures just gathered in memory, so the test needs no files on disk.
    for (const PictureFile& p : pictures)
      if (base::Utf8ToUtf16(p.name) == name) {
        bytes = p.bytes;
        return true;
      }
    return false;
  };
  std::string script, why;
  // Reading the script showed its messages (a missing function) already: not twice.
  base::AppMessageHandler shown = base::SetAppMessageHandler(nullptr);
  // The tree is what reading the document gives (the writer's texts and numbers read back as
  // themselves, its keys are distinct and its nesting is bounded by the steps'), so it is checked
  // as it stands; only a refusal reads the text, for the message with its line and column.
  Bad mistake;
  bool encodes = EncodeTree(doc, {}, written, script, mistake);
  // The first attempt had no text to take positions from, so its mistake is dropped and the text
  // is encoded for a message with line and column. The result of this second attempt is the one
  // that counts.
  if (!encodes) encodes = EncodeScript(document, stem + ".json", written, script, why);
  // Has to run on both outcomes: a return added between taking the handler away and this line
  // would leave messages switched off for the rest of the program.
  base::SetAppMessageHandler(std::move(shown));
  if (!encodes) {
    error = "its source would not encode back: " + why;
    // After a refusal the caller gets neither a document nor pictures, only the reason.
    pictures.clear();
    document.clear();
    return false;
  }
  return true;
}

// Looks at the first character after an optional UTF-8 byte order mark and blanks. It tells the
// two forms apart and does not promise that the JSON is valid; empty input gives false.
bool LooksLikeSource(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  for (char c : bytes) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '{';
  }
  return false;
}

// Builds one definition per step type from the same field tables that reading and writing use,
// plus the shared list definitions written out as literals. A new field in a table therefore
// appears in the schema by itself.
std::string SourceSchema() {
  Json root = Json::Object();
  root.Add(u"$schema", Json::String(u"http://json-schema.org/draft-07/schema#"));
  root.Add(u"title", Json::String(u"Runvex action script source"));
  root.Add(u"type", Json::String(u"object"));
  Json props = Json::Object();
  props.Add(u"$schema", Parse(R"j({"type": "string", "description": "the schema an editor checks this file with"})j"));
  // The range alone would let 0 through, so it is excluded separately, as in EncodeTree.
  props.Add(u"version", Parse(R"j({"type": "integer", "minimum": -2147483648, "maximum": 51, "not": {"const": 0},
      "description": "VER: the script format version, any but 0 (default 51)"})j"));
  props.Add(u"steps", Parse(R"j({"$ref": "#/definitions/steps"})j"));
  root.Add(u"properties", std::move(props));
  root.Add(u"additionalProperties", Json::Bool(false));

  Json defs = Json::Object();
  // Nested bodies work through a circle of references: steps leads to step, step to the single
  // types, and a type with a body back to steps.
  defs.Add(u"steps", Parse(R"j({"type": "array", "items": {"$ref": "#/definitions/step"}})j"));
  // The limits in these literals (15 keys, five numbers to a record, 4 alternatives) repeat by
  // hand what SetField enforces, and have to be changed together with it.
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
  for (const StepType* c : events::StepTypeTable()) {
    Json step = Json::Object();
    step.Add(u"type", Json::String(u"object"));
    step.Add(u"required", Parse(R"j(["type"])j"));
    Json p = Json::Object();
    Json type = Json::Object();
    // The fixed type name keeps the definitions apart, so that a step can match one of them at
    // most, as oneOf demands.
    type.Add(u"const", Json::String(base::Utf8ToUtf16(c->name)));
    type.Add(u"description", Json::String(base::Utf8ToUtf16("TYPE " + std::to_string(c->id))));
    p.Add(u"type", std::move(type));
    for (const SourceField& f : events::CommonSourceFields()) p.Add(base::Utf8ToUtf16(f.name), SchemaOf(f));
    for (const SourceField& f : c->fields) p.Add(base::Utf8ToUtf16(f.name), SchemaOf(f));
    step.Add(u"properties", std::move(p));
    // Mirrors ReadStep, which refuses a field that neither the common list nor the class has.
    step.Add(u"additionalProperties", Json::Bool(false));
    defs.Add(base::Utf8ToUtf16(c->name), std::move(step));
    Json r = Json::Object();
    r.Add(u"$ref", Json::String(base::Utf8ToUtf16(std::string("#/definitions/") + c->name)));
    one_of.Push(std::move(r));
  }
  Json step = Json::Object();
  step.Add(u"oneOf", std::move(one_of));
  // Added after the loop, because the list of types is complete only then.
  defs.Add(u"step", std::move(step));
  root.Add(u"definitions", std::move(defs));
  // Comes last: it searches the root for "definitions" and adds to the step types it finds there,
  // so it would do nothing before they are in place.
  AddFixedTextEnums(root);
  return WriteJson(root);
}

}  // namespace runvex::source
