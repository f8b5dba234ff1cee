// The value kinds: numbers, texts, booleans, date-times, handles and the object values (arrays,
// named data, file finders, workbooks), with their conversions and stored form.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "expr/item.h"
#include "runvex/plugin.h"

namespace runvex::expr {

/// Truncates toward zero to 32 bits as the x86 conversion does on Windows: a value
/// out of range, or NaN, gives INT32_MIN.
int32_t TruncToInt32(double v);

/// Local-time fields of stored seconds, in the zone of the current clock (platform/desktop.h).
struct DateTimeFields {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
DateTimeFields SplitLocalTime(int32_t seconds);
/// The calendar time (seconds, 64 bits) the current clock gives for local-time fields.
int64_t JoinLocalTime(const DateTimeFields& fields);

/// Reads year, month, day, hour, minute, second from a text by trying "%d-%d-%d %d:%d:%d",
/// "%d/%d/%d %d:%d:%d" (month first), "%d-%d-%d" and "%d/%d/%d" in that order, all into the same
/// six fields (starting at 0), as formatted scanning fills them. Reports 6, 3 or 0.
int ScanDateTimeText(std::u16string_view text, DateTimeFields& fields);

/// The identity numbers of the living objects of one player session: a number unique among
/// them, never 0, stable while the object lives; handles to the same object share one number.
/// A fresh table numbers from 1 again.
class IdentityTable {
 public:
  IdentityTable() = default;
  IdentityTable(const IdentityTable&) = delete;
  IdentityTable& operator=(const IdentityTable&) = delete;

  uint32_t Acquire(const void* object);
  void Release(const void* object);

  /// Frees the object values that only hold each other (a collection stored in itself or in
  /// one it holds): counted references alone never free them. Called as the session ends, once
  /// everything else that could hold a value is gone; a value still held from outside, and
  /// what it holds, is left as it is.
  void FreeCycles();

  /// The installed table (the player session's).
  static IdentityTable& Current();
  /// Installs a table and gives back the previous one.
  static IdentityTable* SetCurrent(IdentityTable* table);

 private:
  struct Entry {
    uint32_t id;
    uint32_t holders;
  };
  friend class ObjectValue;
  std::unordered_map<const void*, Entry> by_object_;
  std::unordered_set<uint32_t> in_use_;
  std::unordered_set<class ObjectValue*> live_;
  uint32_t last_ = 0;
};

/// Through the installed table. An object that outlives its session's table releases nothing.
uint32_t AcquireIdentity(const void* object);
void ReleaseIdentity(const void* object);

class ExprItem_Num : public ExprItem {
 public:
  explicit ExprItem_Num(double v = 0) : ExprItem(kKindNum), value_(v) {}
  double value() const { return value_; }
  void set_value(double v) { value_ = v; }

  std::u16string DisplayText() const override;
  std::u16string MarkupText() const override;
  double NumberValue() const override { return value_; }
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length) override;
  ItemRef Clone() const override;

 private:
  double value_;
};

/// The longest text the `+` operator and adding to a variable build (2^24 units, as long as
/// RandomString makes). Past it `+` gives nothing and the addition leaves the variable as it
/// was: a script doubling a text in a loop would otherwise exhaust memory within thirty steps.
inline constexpr size_t kMaxTextLength = size_t(1) << 24;

class ExprItem_Text : public ExprItem {
 public:
  explicit ExprItem_Text(std::u16string text = {}) : ExprItem(kKindText), text_(std::move(text)) {}
  const std::u16string& text() const { return text_; }
  void set_text(std::u16string t) { text_ = std::move(t); }
  void Append(std::u16string_view t) { text_.append(t); }

  /// "Empty", or the text quoted and cut to 20 units, its connection-string passwords masked.
  std::u16string DisplayText() const override;
  std::u16string MarkupText() const override;
  std::u16string TextValue() const override { return text_; }
  double NumberValue() const override;
  bool IsTrue() const override { return !text_.empty(); }
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length) override;
  ItemRef Clone() const override;

 private:
  std::u16string text_;
};

class ExprItem_Bool : public ExprItem {
 public:
  explicit ExprItem_Bool(bool b = false) : ExprItem(kKindBool), value_(b ? 1 : 0) {}
  bool value() const { return value_ != 0; }
  void set_value(bool b) { value_ = b ? 1 : 0; }

  std::u16string DisplayText() const override;
  double NumberValue() const override { return value_ ? 1 : 0; }
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length) override;
  ItemRef Clone() const override;

 private:
  int32_t value_;
};

class ExprItem_DateTime : public ExprItem {
 public:
  explicit ExprItem_DateTime(int32_t seconds = 0) : ExprItem(kKindDateTime), seconds_(seconds) {}
  int32_t seconds() const { return seconds_; }
  void set_seconds(int32_t s) { seconds_ = s; }

  std::u16string DisplayText() const override;
  bool IsTrue() const override { return false; }
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length) override;
  ItemRef Clone() const override;

 private:
  int32_t seconds_;
};

/// The routine that frees a handle's object.
using HandleRelease = void(RUNVEX_CALL*)(_CustomObjectBase*);

/// An object held by handle values. Copies of a handle share it, so a copy stays valid after
/// the item it was copied from is gone; the release routine runs once, with the last holder.
class HandleObject : public VObj {
 public:
  HandleObject(_CustomObjectBase* object, HandleRelease release);
  ~HandleObject() override;
  HandleObject(const HandleObject&) = delete;
  HandleObject& operator=(const HandleObject&) = delete;
  _CustomObjectBase* object() const { return object_; }
  uint32_t identity() const { return identity_; }

 private:
  _CustomObjectBase* object_;
  HandleRelease release_;
  uint32_t identity_;
};

class ExprItem_Handle : public ExprItem {
 public:
  ExprItem_Handle() : ExprItem(kKindHandle) {}
  ExprItem_Handle(_CustomObjectBase* object, HandleRelease release);

  /// The object, or null (an empty handle, or one read from a stored form: a stored reference
  /// names an object of another run and is never bound to a living one).
  _CustomObjectBase* object() const { return holder_ ? holder_->object() : nullptr; }
  /// The 32-bit object reference shown and stored.
  uint32_t reference() const { return holder_ ? holder_->identity() : stored_reference_; }

  std::u16string DisplayText() const override;
  double NumberValue() const override { return reference(); }
  bool IsTrue() const override { return reference() != 0; }
  void Write(format::ChunkWriter& w) const override;
  void Read(const uint8_t* data, size_t length) override;
  ItemRef Clone() const override;

 private:
  Ref<HandleObject> holder_;
  uint32_t stored_reference_ = 0;
};

/// Common ground of the object values: an identity number, shown and used as their number.
class ObjectValue : public ExprItem {
 public:
  ~ObjectValue() override;
  uint32_t identity() const { return identity_; }
  double NumberValue() const override { return identity_; }
  bool IsTrue() const override { return true; }
  std::u16string DisplayText() const override;

  /// The items this value holds, for IdentityTable::FreeCycles.
  virtual void ForEachHeld(const std::function<void(ExprItem*)>& visit) const {}
  /// Lets go of every item it holds.
  virtual void ReleaseHeld() {}

 protected:
  ObjectValue(int32_t kind, const char16_t* label);
  ObjectValue(const ObjectValue&) = delete;

 private:
  const char16_t* label_;
  uint32_t identity_;
};

/// An ordered, growable sequence of item references; an element may be nothing.
class AnyArray : public ObjectValue {
 public:
  AnyArray() : ObjectValue(kKindArray, u"Array") {}
  ~AnyArray() override;
  void ForEachHeld(const std::function<void(ExprItem*)>& visit) const override;
  void ReleaseHeld() override;
  std::vector<ItemRef>& items() { return items_; }
  const std::vector<ItemRef>& items() const { return items_; }
  ItemRef Clone() const override;  // the same element items, shared

 private:
  std::vector<ItemRef> items_;
};

/// Text keys (exact, case-sensitive) mapped to item references, with the keys in the order in
/// which they were first added.
class ExprItem_NamedData : public ObjectValue {
 public:
  ExprItem_NamedData() : ObjectValue(kKindNamedData, u"NamedData") {}
  ~ExprItem_NamedData() override;
  void ForEachHeld(const std::function<void(ExprItem*)>& visit) const override;
  void ReleaseHeld() override { Clear(); }
  /// Maps the key to the item; a new key goes to the end of the key list.
  void Set(std::u16string_view key, ItemRef item);
  /// The item (shared) or nothing; `found` tells whether the key exists.
  ItemRef Get(std::u16string_view key, bool* found = nullptr) const;
  /// Erases the key from the map and the key list.
  void Remove(std::u16string_view key);
  void Clear();
  size_t size() const { return keys_.size(); }
  const std::vector<std::u16string>& keys() const { return keys_; }
  ItemRef Clone() const override;  // same keys to the same items, a copy of the key list

 private:
  std::map<std::u16string, ItemRef, std::less<>> map_;
  std::vector<std::u16string> keys_;
};

/// The state of one directory enumeration; the file functions define what it holds.
struct DirectorySearch {
  virtual ~DirectorySearch() = default;
};

class ExprItem_FileFinder : public ObjectValue {
 public:
  ExprItem_FileFinder() : ObjectValue(kKindFileFinder, u"FileFinder") {}
  DirectorySearch* search() const { return search_.get(); }
  void set_search(std::unique_ptr<DirectorySearch> s) { search_ = std::move(s); }
  /// Whether the search may have more entries (1 until it is found exhausted).
  int32_t more() const { return more_; }
  void set_more(int32_t m) { more_ = m; }
  ItemRef Clone() const override;  // a new, empty finder (flag 1)

 private:
  std::unique_ptr<DirectorySearch> search_;
  int32_t more_ = 1;
};

/// A spreadsheet automation object; the workbook functions define it.
class WorkbookObject {
 public:
  virtual ~WorkbookObject() = default;
};

class ExprItem_Workbook : public ObjectValue {
 public:
  ExprItem_Workbook() : ObjectValue(kKindWorkbook, u"Workbook") {}
  const std::shared_ptr<WorkbookObject>& workbook() const { return workbook_; }
  void set_workbook(std::shared_ptr<WorkbookObject> w) { workbook_ = std::move(w); }
  ItemRef Clone() const override;  // a new, empty reference

 private:
  std::shared_ptr<WorkbookObject> workbook_;
};

}  // namespace runvex::expr
