#include "expr/values.h"

#include <climits>

#include "base/format.h"
#include "base/installation.h"
#include "base/scan.h"
#include "base/text.h"
#include "expr/secrets.h"
#include "format/chunk.h"
#include "platform/desktop.h"
#include "platform/services.h"

namespace runvex::expr {
namespace {

using format::Tag;

// Not owned: whoever installs a table keeps it alive while it is installed. Null while none is,
// which releasing tolerates.
IdentityTable* g_identities = nullptr;

// Containers release their elements through one queue, so a chain of arrays nested a million
// deep (which a script loop can build) is destroyed without a million nested destructor calls.
// Process-wide, and no session's: it is set only while the outermost release runs (the queue is
// that call's local) and null again when it returns, so it never holds anything past the call.
std::vector<ItemRef>* g_pending_release = nullptr;

// The outermost call owns the queue and drains it; calls made from destructors it triggers take
// the first branch and just append. For A holding B holding C, clearing A's elements destroys B,
// whose destructor queues C and returns, and the loop then frees C at the same stack depth.
void ReleaseDeferred(std::vector<ItemRef>& items) {
  if (g_pending_release) {
    for (auto& item : items)
      if (item) g_pending_release->push_back(std::move(item));
    items.clear();
    return;
  }
  std::vector<ItemRef> queue;
  g_pending_release = &queue;
  items.clear();
  while (!queue.empty()) {
    // Moved out and popped before the reset, because the destructors it runs may append and
    // reallocate the queue under a reference to its last element.
    ItemRef last = std::move(queue.back());
    queue.pop_back();
    last.reset();  // may append to the queue
  }
  g_pending_release = nullptr;
}

// One formatted-scanning directive of the date patterns.
struct Directive {
  char16_t literal;  // 0: a "%d" into `field`; ' ': skip blanks; else match the character
  int field;
};

// Counts the numbers read and stops at the first directive that fails. Fields written before that
// point keep their values, which ScanDateTimeText relies on. Text after the last directive is
// ignored, and a blank directive also matches no blanks at all.
int ScanPattern(std::u16string_view text, const Directive* pattern, size_t count, int32_t* fields[6]) {
  size_t pos = 0;
  int read = 0;
  for (size_t i = 0; i < count; ++i) {
    const Directive& d = pattern[i];
    if (d.literal == u' ') {
      while (pos < text.size() && base::IsScanBlank(text[pos])) ++pos;
    } else if (d.literal) {
      if (pos >= text.size() || text[pos] != d.literal) break;
      ++pos;
    } else {
      size_t used = 0;
      auto v = base::ScanInt(text.substr(pos), &used);
      if (!v) break;
      *fields[d.field] = *v;
      pos += used;
      ++read;
    }
  }
  return read;
}

}  // namespace

int32_t TruncToInt32(double v) {
  // The bounds lie one beyond the 32-bit range because the fraction is dropped afterwards:
  // 2147483647.5 passes and gives 2147483647. Written as a negated test so that NaN, which fails
  // both comparisons, is caught too; the cast is undefined for such values.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

DateTimeFields SplitLocalTime(int32_t seconds) {
  const platform::LocalTime t = platform::CurrentClock().ToLocalTime(seconds);
  return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

int64_t JoinLocalTime(const DateTimeFields& f) {
  platform::LocalTime local;
  local.year = f.year;
  local.month = f.month;
  local.day = f.day;
  local.hour = f.hour;
  local.minute = f.minute;
  local.second = f.second;
  return platform::CurrentClock().FromLocalTime(local);
}

int ScanDateTimeText(std::u16string_view text, DateTimeFields& f) {
  // Cleared once, not between patterns, so a failed attempt leaves traces. "2024-01-31 08:30"
  // gives the first pattern five numbers; the dash date pattern then reports 3 with hour 8 and
  // minute 30 still set. A result of 0 can leave leftovers as well, so the fields mean something
  // only after 6 or 3.
  f = DateTimeFields{};
  int32_t* fields[6] = {&f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second};
  // Indexes into the array above; the two orders must agree.
  enum { Y, M, D, H, N, S };
  static const Directive kDashFull[] = {{0, Y}, {u'-', 0}, {0, M}, {u'-', 0}, {0, D}, {u' ', 0},
                                        {0, H}, {u':', 0}, {0, N}, {u':', 0}, {0, S}};
  static const Directive kSlashFull[] = {{0, M}, {u'/', 0}, {0, D}, {u'/', 0}, {0, Y}, {u' ', 0},
                                         {0, H}, {u':', 0}, {0, N}, {u':', 0}, {0, S}};
  static const Directive kDashDate[] = {{0, Y}, {u'-', 0}, {0, M}, {u'-', 0}, {0, D}};
  static const Directive kSlashDate[] = {{0, M}, {u'/', 0}, {0, D}, {u'/', 0}, {0, Y}};
  if (ScanPattern(text, kDashFull, std::size(kDashFull), fields) == 6) return 6;
  if (ScanPattern(text, kSlashFull, std::size(kSlashFull), fields) == 6) return 6;
  if (ScanPattern(text, kDashDate, std::size(kDashDate), fields) == 3) return 3;
  if (ScanPattern(text, kSlashDate, std::size(kSlashDate), fields) == 3) return 3;
  return 0;
}

uint32_t IdentityTable::Acquire(const void* object) {
  if (!object) return 0;
  auto it = by_object_.find(object);
  if (it != by_object_.end()) {
    ++it->second.holders;
    return it->second.id;
  }
  // A released number is not handed out again until the counter wraps: after 1 and 2, releasing 2
  // still makes the next one 3. After a wrap the loop passes over 0 and numbers still held.
  do {
    ++last_;
  } while (last_ == 0 || in_use_.count(last_));
  in_use_.insert(last_);
  by_object_.emplace(object, Entry{last_, 1});
  return last_;
}

void IdentityTable::Release(const void* object) {
  if (!object) return;
  auto it = by_object_.find(object);
  if (it == by_object_.end()) return;
  if (--it->second.holders == 0) {
    in_use_.erase(it->second.id);
    by_object_.erase(it);
  }
}

void IdentityTable::FreeCycles() {
  // References to each value from the contents of other values: a value held more often than
  // that is held from outside them, and so is all it reaches.
  auto live_value = [this](ExprItem* item) -> ObjectValue* {
    auto* value = dynamic_cast<ObjectValue*>(item);
    return value && live_.count(value) ? value : nullptr;
  };
  // An item stored twice in one array is visited twice, matching its two references, so the counts
  // compare directly with ref_count(). An array whose sole reference is its own element has 1
  // against 1 and is freed; with a variable also holding it, 2 against 1 keeps it.
  std::unordered_map<ObjectValue*, int32_t> inner;
  for (ObjectValue* value : live_)
    value->ForEachHeld([&](ExprItem* item) {
      if (ObjectValue* held = live_value(item)) ++inner[held];
    });
  std::unordered_set<ObjectValue*> reached;
  std::vector<ObjectValue*> todo;
  for (ObjectValue* value : live_)
    if (value->ref_count() > inner[value] && reached.insert(value).second) todo.push_back(value);
  while (!todo.empty()) {
    ObjectValue* value = todo.back();
    todo.pop_back();
    value->ForEachHeld([&](ExprItem* item) {
      if (ObjectValue* held = live_value(item); held && reached.insert(held).second) todo.push_back(held);
    });
  }
  // Held while their contents go, so that none is freed while another still lets go of it.
  std::vector<ItemRef> unreached;
  // Collected before anything is released, since a dying value erases itself from the set being
  // walked here.
  for (ObjectValue* value : live_)
    if (!reached.count(value)) unreached.emplace_back(value);
  for (ItemRef& value : unreached) static_cast<ObjectValue*>(value.get())->ReleaseHeld();
  ReleaseDeferred(unreached);
}

IdentityTable& IdentityTable::Current() { return base::InstalledOrStop(g_identities, "identity table"); }

IdentityTable* IdentityTable::SetCurrent(IdentityTable* table) { return std::exchange(g_identities, table); }

uint32_t AcquireIdentity(const void* object) { return IdentityTable::Current().Acquire(object); }

void ReleaseIdentity(const void* object) {
  if (g_identities) g_identities->Release(object);
}

// ---- ExprItem_Num

std::u16string ExprItem_Num::DisplayText() const { return base::NumberToText(value_); }

std::u16string ExprItem_Num::MarkupText() const {
  std::u16string d = DisplayText();
  return base::Format(u"**N[%d]%s", {static_cast<int>(d.size()), d});
}

void ExprItem_Num::Write(format::ChunkWriter& w) const {
  ExprItem::Write(w);
  w.PutDouble(Tag("NUM"), value_);
}

void ExprItem_Num::Read(const uint8_t* data, size_t length) { value_ = format::GetDouble(data, length, Tag("NUM"), 0); }

ItemRef ExprItem_Num::Clone() const { return MakeRef<ExprItem_Num>(value_); }

// ---- ExprItem_Text

std::u16string ExprItem_Text::DisplayText() const {
  if (text_.empty()) return u"Empty";
  // Masked before it is cut, so that no part of a password shows at the cut either.
  std::u16string s = base::ReplaceAll(ScopedSecretMask::active() ? MaskConnectionSecrets(text_) : text_,
                                      u"\r\n", u"\\r\\n");
  // Counted after each line break has grown to four units; the quotes and dots come on top, so the
  // result is at most 25 units long.
  if (s.size() > 20) {
    s.resize(20);
    s += u"...";
  }
  return u"\"" + s + u"\"";
}

std::u16string ExprItem_Text::MarkupText() const {
  std::u16string d = DisplayText();
  return base::Format(u"**P[%d]%s", {static_cast<int>(d.size()), d});
}

double ExprItem_Text::NumberValue() const { return base::ScanDouble(text_).value_or(0); }

void ExprItem_Text::Write(format::ChunkWriter& w) const {
  ExprItem::Write(w);
  w.PutText(Tag("TEXT"), text_);
}

void ExprItem_Text::Read(const uint8_t* data, size_t length) { text_ = format::GetString(data, length, Tag("TEXT")); }

ItemRef ExprItem_Text::Clone() const { return MakeRef<ExprItem_Text>(text_); }

// ---- ExprItem_Bool

std::u16string ExprItem_Bool::DisplayText() const { return value_ ? u"True" : u"False"; }

void ExprItem_Bool::Write(format::ChunkWriter& w) const {
  ExprItem::Write(w);
  w.PutInt(Tag("BOOL"), value_);
}

void ExprItem_Bool::Read(const uint8_t* data, size_t length) { value_ = format::GetInt(data, length, Tag("BOOL"), 0); }

// Copies the raw integer instead of going through the bool constructor: Read keeps whatever number
// was stored, and a clone writes that same number back.
ItemRef ExprItem_Bool::Clone() const {
  auto b = MakeRef<ExprItem_Bool>();
  b->value_ = value_;
  return b;
}

// ---- ExprItem_DateTime

std::u16string ExprItem_DateTime::DisplayText() const {
  DateTimeFields f = SplitLocalTime(seconds_);
  return base::Format(u"%d-%02d-%02d %02d:%02d:%02d", {f.year, f.month, f.day, f.hour, f.minute, f.second});
}

void ExprItem_DateTime::Write(format::ChunkWriter& w) const {
  ExprItem::Write(w);
  w.PutInt64(Tag("TIME"), seconds_);
}

void ExprItem_DateTime::Read(const uint8_t* data, size_t length) {
  // Keeps the low 32 bits instead of clamping: 4294967296 reads as 0 and 4294967295 as -1. Going
  // through the unsigned type makes that wrap explicit.
  seconds_ = static_cast<int32_t>(static_cast<uint32_t>(format::GetInt64(data, length, Tag("TIME"), 0)));
}

ItemRef ExprItem_DateTime::Clone() const { return MakeRef<ExprItem_DateTime>(seconds_); }

// ---- Handles

HandleObject::HandleObject(_CustomObjectBase* object, HandleRelease release)
    : object_(object), release_(release), identity_(AcquireIdentity(object)) {}

// The number goes back first, while the address still belongs to this object; once the release
// routine has freed it, a new object could take the same address. A null routine means the object
// is left alone.
HandleObject::~HandleObject() {
  ReleaseIdentity(object_);
  if (release_) release_(object_);
}

// Each call makes a separate holder with its own release routine. Further handles to an object
// that has one should come from Clone, or the routine runs once per holder.
ExprItem_Handle::ExprItem_Handle(_CustomObjectBase* object, HandleRelease release)
    : ExprItem(kKindHandle), holder_(MakeRef<HandleObject>(object, release)) {}

std::u16string ExprItem_Handle::DisplayText() const { return base::Format(u"[0x%X]", {reference()}); }

void ExprItem_Handle::Write(format::ChunkWriter& w) const {
  ExprItem::Write(w);
  w.PutInt(Tag("HDL"), static_cast<int32_t>(reference()));
}

// The holder has to go, because reference() prefers it to the stored number. Dropping it may run
// the release routine if this was the last handle.
void ExprItem_Handle::Read(const uint8_t* data, size_t length) {
  holder_.reset();
  stored_reference_ = static_cast<uint32_t>(format::GetInt(data, length, Tag("HDL"), 0));
}

ItemRef ExprItem_Handle::Clone() const {
  auto h = MakeRef<ExprItem_Handle>();
  h->holder_ = holder_;
  h->stored_reference_ = stored_reference_;
  return h;
}

// ---- Object values

ObjectValue::ObjectValue(int32_t kind, const char16_t* label)
    : ExprItem(kind), label_(label), identity_(AcquireIdentity(this)) {
  if (g_identities) g_identities->live_.insert(this);
}

// Runs after the derived destructor, so a container has already let go of its elements. Under
// another table than the one it was built with, both steps find nothing to remove.
ObjectValue::~ObjectValue() {
  if (g_identities) g_identities->live_.erase(this);
  ReleaseIdentity(this);
}

std::u16string ObjectValue::DisplayText() const { return base::Format(u"[%s:0x%X]", {label_, identity_}); }

// Left to the vector's own destructor, a chain of arrays would nest one destructor call per level.
AnyArray::~AnyArray() { ReleaseDeferred(items_); }

void AnyArray::ForEachHeld(const std::function<void(ExprItem*)>& visit) const {
  for (const ItemRef& item : items_)
    if (item) visit(item.get());
}

void AnyArray::ReleaseHeld() { ReleaseDeferred(items_); }

void ExprItem_NamedData::ForEachHeld(const std::function<void(ExprItem*)>& visit) const {
  for (const auto& [key, item] : map_)
    if (item) visit(item.get());
}

ItemRef AnyArray::Clone() const {
  auto a = MakeRef<AnyArray>();
  a->items_ = items_;
  return a;
}

ExprItem_NamedData::~ExprItem_NamedData() { Clear(); }

void ExprItem_NamedData::Set(std::u16string_view key, ItemRef item) {
  auto it = map_.find(key);
  if (it == map_.end()) {
    map_.emplace(std::u16string(key), std::move(item));
    keys_.emplace_back(key);
    return;
  }
  // The old item dies at the end of the function, when the map already holds the new one, so
  // whatever its destructor sets off meets a consistent map. The key list is untouched, which
  // keeps the key's place.
  ItemRef old = std::move(it->second);
  it->second = std::move(item);
}

ItemRef ExprItem_NamedData::Get(std::u16string_view key, bool* found) const {
  auto it = map_.find(key);
  if (found) *found = it != map_.end();
  return it == map_.end() ? nullptr : it->second;
}

void ExprItem_NamedData::Remove(std::u16string_view key) {
  auto it = map_.find(key);
  if (it == map_.end()) return;
  ItemRef old = std::move(it->second);
  map_.erase(it);
  // The key list has to lose the key along with the map, since size() and keys() read the list.
  // The search is linear in the number of keys.
  for (auto k = keys_.begin(); k != keys_.end(); ++k) {
    if (*k == key) {
      keys_.erase(k);
      break;
    }
  }
}

// Empties the map and the key list before any item is released. The destructor and ReleaseHeld
// both come through here, so nested named data is also freed through the queue.
void ExprItem_NamedData::Clear() {
  std::vector<ItemRef> items;
  items.reserve(map_.size());
  for (auto& [key, item] : map_)
    if (item) items.push_back(std::move(item));
  map_.clear();
  keys_.clear();
  ReleaseDeferred(items);
}

ItemRef ExprItem_NamedData::Clone() const {
  auto n = MakeRef<ExprItem_NamedData>();
  n->map_ = map_;
  n->keys_ = keys_;
  return n;
}

// The running search has a single owner and cannot be shared with a copy.
ItemRef ExprItem_FileFinder::Clone() const { return MakeRef<ExprItem_FileFinder>(); }

ItemRef ExprItem_Workbook::Clone() const { return MakeRef<ExprItem_Workbook>(); }

}  // namespace runvex::expr
