#include "expr/nodes.h"

#include <map>
#include <typeinfo>

#include "base/format.h"
#include "expr/functions.h"
#include "expr/secrets.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "format/chunk.h"

namespace runvex::expr {
namespace {

using format::Tag;

// A missing child (damaged data) shows as nothing and is not written, so it reads back missing.
std::u16string Shown(const ItemRef& child, bool markup) {
  if (!child) return {};
  return markup ? child->MarkupText() : child->DisplayText();
}

// The child fills a writer of its own first, so that its chunks end up inside one container under
// the tag and cannot mix with the parent's chunks.
void PutChild(format::ChunkWriter& w, uint32_t tag, const ItemRef& child) {
  if (!child) return;
  format::ChunkWriter nested;
  child->Write(nested);
  w.PutContainer(tag, nested);
}

// Null covers three cases alike: no chunk under the tag, an unlisted type code, and a tree nested
// too deeply.
ItemRef ReadChild(const uint8_t* data, size_t length, uint32_t tag) {
  auto body = format::FindChunk(data, length, tag);
  if (!body) return nullptr;
  return ReadExprItem(body->data, body->length);
}

// Adds parentheses only around an operand that is itself an operator, so 1 + (2 * 3) keeps its
// grouping in the text. A brackets node brings its own pair and is not wrapped again.
std::u16string OperandText(const ItemRef& operand, bool markup) {
  if (operand && dynamic_cast<const ExprItem_Operator2*>(operand.get()))
    return u"(" + Shown(operand, markup) + u")";
  return Shown(operand, markup);
}

// Under a secret mask the operands of a "+" chain are shown as parts of one connection string:
// a literal that leaves a password value open ("...;PWD=" + "secret") hides what follows it,
// up to the ';' in a later literal that ends the value. `open` carries that from operand to
// operand, left to right.
std::u16string JoinedText(const ExprItem* item, bool markup, bool& open) {
  if (!item) return {};
  auto shown = [markup](const ExprItem& i) { return markup ? i.MarkupText() : i.DisplayText(); };
  if (const auto* op = dynamic_cast<const ExprItem_Operator2*>(item); op && op->kind() == kOpAdd) {
    auto operand = [&](const ItemRef& o) {
      std::u16string text = JoinedText(o.get(), markup, open);
      return dynamic_cast<const ExprItem_Operator2*>(o.get()) ? u"(" + text + u")" : text;
    };
    std::u16string left = operand(op->left());
    return left + u" + " + operand(op->right());
  }
  if (const auto* brackets = dynamic_cast<const ExprItem_Brackets*>(item))
    return u"(" + JoinedText(brackets->inner().get(), markup, open) + u")";
  const auto* literal = dynamic_cast<const ExprItem_Text*>(item);
  if (!open) {
    if (literal) open = EndsInSecretValue(literal->text());
    return shown(*item);
  }
  if (!literal) return std::u16string(kSecretMask);  // any part of it may be the password
  if (literal->text().empty()) return shown(*item);
  const size_t semi = literal->text().find(u';');
  const std::u16string rest = semi == std::u16string::npos ? u"" : literal->text().substr(semi);
  open = semi == std::u16string::npos || EndsInSecretValue(rest);
  if (semi == 0) return shown(*item);  // the value ended where the literal before it ended
  return shown(ExprItem_Text(std::u16string(kSecretMask) + rest));
}

std::u16string OperationText(const ExprItem_Operator2& op, bool markup) {
  if (op.kind() == kOpAdd && ScopedSecretMask::active()) {
    bool open = false;
    return JoinedText(&op, markup, open);
  }
  return OperandText(op.left(), markup) + u" " + std::u16string(OperatorText(op.kind())) + u" " +
         OperandText(op.right(), markup);
}

}  // namespace

// ---- ExprItem_Operator2

std::u16string ExprItem_Operator2::DisplayText() const { return OperationText(*this, false); }
std::u16string ExprItem_Operator2::MarkupText() const { return OperationText(*this, true); }

// Both sides are evaluated, left before right, whatever the operator; the order matters when
// operands are calls with side effects. The two references keep the values alive while the
// operator is applied.
ItemRef ExprItem_Operator2::Evaluate() {
  ItemRef l = ValueOf(left_.get());
  ItemRef r = ValueOf(right_.get());
  return ApplyOperator(kind(), l.get(), r.get());
}

void ExprItem_Operator2::Write(format::ChunkWriter& w) const {
  ExprItem::Write(w);
  PutChild(w, Tag("OPR1"), left_);
  PutChild(w, Tag("OPR2"), right_);
}

void ExprItem_Operator2::Read(const uint8_t* data, size_t length) {
  left_ = ReadChild(data, length, Tag("OPR1"));
  right_ = ReadChild(data, length, Tag("OPR2"));
}

ItemRef ExprItem_Operator2::Clone() const {
  return MakeRef<ExprItem_Operator2>(kind(), CopyOf(left_.get()), CopyOf(right_.get()));
}

// ---- ExprItem_Brackets

std::u16string ExprItem_Brackets::DisplayText() const { return u"(" + Shown(inner_, false) + u")"; }
std::u16string ExprItem_Brackets::MarkupText() const { return u"(" + Shown(inner_, true) + u")"; }
// Converts without evaluating: brackets around 7 give 7, but around 2 + 3 they give 0, because an
// operator node inherits the base NumberValue. Call Evaluate first to get 5.
double ExprItem_Brackets::NumberValue() const { return NumberOf(inner_.get()); }
ItemRef ExprItem_Brackets::Evaluate() { return ValueOf(inner_.get()); }

void ExprItem_Brackets::Write(format::ChunkWriter& w) const {
  ExprItem::Write(w);
  PutChild(w, Tag("SUB"), inner_);
}

void ExprItem_Brackets::Read(const uint8_t* data, size_t length) { inner_ = ReadChild(data, length, Tag("SUB")); }

ItemRef ExprItem_Brackets::Clone() const { return MakeRef<ExprItem_Brackets>(CopyOf(inner_.get())); }

// ---- ExprItem_Var

const std::u16string& ExprItem_Var::Key() const {
  // A separate flag marks the key as built, so even an empty key is not built again.
  if (!key_built_) {
    key_ = MakeVariableKey(name_);
    key_built_ = true;
  }
  return key_;
}

std::u16string ExprItem_Var::MarkupText() const {
  // The count is the length of the key in UTF-16 units, including its leading sign: the name x has
  // the key $x and gives **B[2]$x.
  const std::u16string& k = Key();
  return base::Format(u"**B[%d]%s", {static_cast<int>(k.size()), k});
}

double ExprItem_Var::NumberValue() const {
  const ItemRef* entry = VariableStore::Current().FindEntry(Key(), slot_);
  return entry ? NumberOf(entry->get()) : 0;
}

// Returns the stored object itself, not a copy, so a function that changes its argument changes
// the variable's content too. An unknown variable gives nothing.
ItemRef ExprItem_Var::Evaluate() {
  const ItemRef* entry = VariableStore::Current().FindEntry(Key(), slot_);
  return entry ? *entry : nullptr;
}

void ExprItem_Var::Write(format::ChunkWriter& w) const {
  ExprItem::Write(w);
  w.PutText(Tag("VAR"), name_);
}

void ExprItem_Var::Read(const uint8_t* data, size_t length) {
  name_ = format::GetString(data, length, Tag("VAR"));
  // The cached key and slot belong to the previous name; keeping either would make the node refer
  // to the old variable.
  key_.clear();
  key_built_ = false;
  slot_ = VariableSlot{};
}

// Only the name is carried over; the copy builds its own key and finds its own slot on first use.
ItemRef ExprItem_Var::Clone() const { return MakeRef<ExprItem_Var>(name_); }

// ---- ExprItem_Fun

ExprItem_Fun::ExprItem_Fun(std::u16string_view full_name, std::vector<ItemRef> args)
    : ExprItem(kKindFun), desc_(BindFunction(full_name)), full_name_(full_name), args_(std::move(args)) {}

// Takes the descriptor as given and does no lookup, so copying a call cannot bind its name again.
// The descriptor must outlive the node.
ExprItem_Fun::ExprItem_Fun(const FunctionDesc* desc, std::u16string full_name, std::vector<ItemRef> args)
    : ExprItem(kKindFun), desc_(desc), full_name_(std::move(full_name)), args_(std::move(args)) {}

std::u16string ExprItem_Fun::DisplayText() const {
  std::u16string s = ReturnsNothing() ? u"Call " : u"";
  s += full_name_;
  s += u"(";
  for (size_t i = 0; i < args_.size(); ++i) {
    if (i) s += u", ";
    s += ArgumentText(i, false);
  }
  return s + u")";
}

std::u16string ExprItem_Fun::MarkupText() const {
  std::u16string s = ReturnsNothing() ? u"Call " : u"";
  // The count covers the name alone, not the parenthesis: Tools.Trim gives **F[10]Tools.Trim(.
  s += base::Format(u"**F[%d]%s(", {static_cast<int>(full_name_.size()), full_name_});
  for (size_t i = 0; i < args_.size(); ++i) {
    if (i) s += u", ";
    s += ArgumentText(i, true);
  }
  return s + u")";
}

// A secret argument is masked whatever it is made of (a literal, a variable, a whole
// expression): any part of it may be the password.
std::u16string ExprItem_Fun::ArgumentText(size_t index, bool markup) const {
  // An absent argument skips the mask and shows as empty. The index is the position in the written
  // argument list.
  if (args_[index] && ScopedSecretMask::active() && IsSecretArgument(full_name_, index)) return std::u16string(kSecretMask);
  return Shown(args_[index], markup);
}

// Performs the call, side effects included, each time a number is asked for. The inherited IsTrue
// goes through here as well, while TextValue only builds the display text.
double ExprItem_Fun::NumberValue() const { return NumberOf(CallFunction(*this).get()); }
ItemRef ExprItem_Fun::Evaluate() { return CallFunction(*this); }

void ExprItem_Fun::Write(format::ChunkWriter& w) const {
  ExprItem::Write(w);
  w.PutText(Tag("FUN"), full_name_);
  for (size_t i = 0; i < args_.size(); ++i) {
    uint32_t tag = format::kArgTagBase + static_cast<uint32_t>(i);
    if (args_[i]) {
      PutChild(w, tag, args_[i]);
    } else {
      // An absent argument keeps its place: a container that reads back as nothing.
      format::ChunkWriter nothing;
      // Type 0 has no case in CreateExprItem, so it reads back as null. Without this container,
      // arguments 0 and 2 would leave a gap at 1 and reading would stop there, losing the last
      // one.
      nothing.PutInt(Tag("TYPE"), 0);
      w.PutContainer(tag, nothing);
    }
  }
}

void ExprItem_Fun::Read(const uint8_t* data, size_t length) {
  full_name_ = format::GetString(data, length, Tag("FUN"));
  // Needs the name read just above. Binding here means that merely reading a tree can report a
  // missing function.
  desc_ = BindFunction(full_name_);
  args_.clear();
  // One pass collects the first chunk of every argument index, ending where a lookup would end,
  // so that a call with many arguments reads in linear time.
  std::map<uint32_t, format::Body> first;
  size_t pos = 0;
  // A chunk needs a 4-byte tag, a 4-byte length and at least one byte of body, hence 9. Testing
  // pos first keeps the unsigned subtraction from wrapping.
  while (pos < length && length - pos >= 9) {
    uint32_t tag = format::ReadU32(data + pos);
    int32_t len = static_cast<int32_t>(format::ReadU32(data + pos + 4));
    // A length with the top bit set turns negative and ends the scan. With 20 bytes left, the body
    // may take at most 12; a longer one would run past the buffer.
    if (len <= 0 || static_cast<uint64_t>(len) > length - pos - 8) break;
    // The top byte marks an argument and the low 24 bits hold its index. try_emplace keeps the
    // first chunk when an index occurs twice.
    if ((tag & 0xFF000000u) == format::kArgTagBase)
      first.try_emplace(tag & 0x00FFFFFFu, format::Body{data + pos + 8, static_cast<size_t>(len)});
    pos += 8 + static_cast<size_t>(len);
  }
  // Indexes must run on from 0 without a gap: chunks 0, 1 and 3 give two arguments. A chunk that
  // is present but unreadable still takes its place as null.
  for (uint32_t i = 0;; ++i) {
    auto it = first.find(i);
    if (it == first.end()) break;
    args_.push_back(ReadExprItem(it->second.data, it->second.length));
  }
}

ItemRef ExprItem_Fun::Clone() const {
  std::vector<ItemRef> copies;
  copies.reserve(args_.size());
  // Null arguments are copied as null, so the later ones keep their positions.
  for (const auto& a : args_) copies.push_back(CopyOf(a.get()));
  return MakeRef<ExprItem_Fun>(desc_, full_name_, std::move(copies));
}

// ---- Statements

const ExprItem_Var* VariableStatement::TargetVar() const {
  // An exact type test: only the variable node has its kind, and a statement runs on every step
  // of a loop.
  const ExprItem* target = target_.get();
  return target && typeid(*target) == typeid(ExprItem_Var) ? static_cast<const ExprItem_Var*>(target) : nullptr;
}

// The pointer leads into the target node's cached key, so it is valid only while that node lives
// and is not read again.
const std::u16string* VariableStatement::TargetKey() const {
  const ExprItem_Var* var = TargetVar();
  return var ? &var->Key() : nullptr;
}

std::u16string VariableStatement::TargetText(bool markup) const { return Shown(target_, markup); }
std::u16string VariableStatement::ValueText(bool markup) const { return Shown(value_, markup); }

void VariableStatement::Write(format::ChunkWriter& w) const {
  ExprItem::Write(w);
  // Here the VAR tag holds a whole child item, whereas inside a variable node the same tag holds
  // the name as text.
  PutChild(w, Tag("VAR"), target_);
  PutChild(w, Tag("VAL"), value_);
}

void VariableStatement::Read(const uint8_t* data, size_t length) {
  target_ = ReadChild(data, length, Tag("VAR"));
  // The remove statement stores no value, so its value_ stays null.
  if (kind() != kKindRemoveVar) value_ = ReadChild(data, length, Tag("VAL"));
}

std::u16string ExprItem_SetVar::DisplayText() const {
  return base::Format(u"Set %s = %s", {TargetText(false), ValueText(false)});
}
std::u16string ExprItem_SetVar::MarkupText() const {
  return base::Format(u"Set %s = %s", {TargetText(true), ValueText(true)});
}

// A statement whose target is not a variable node (damaged data) changes nothing and
// evaluates nothing.
ItemRef ExprItem_SetVar::Evaluate() {
  // The value first: evaluating it may change the variables, and the target's entry is found
  // after it.
  if (const ExprItem_Var* var = TargetVar()) {
    ItemRef value = ValueOf(value_.get());
    // Passing the node's slot lets a repeated step go back to the entry found last time.
    AssignVariable(var->Key(), std::move(value), var->slot());
  }
  return nullptr;
}

ItemRef ExprItem_SetVar::Clone() const {
  return MakeRef<ExprItem_SetVar>(CopyOf(target_.get()), CopyOf(value_.get()));
}

std::u16string ExprItem_AddValue::DisplayText() const {
  return base::Format(u"Add %s to %s", {ValueText(false), TargetText(false)});
}
std::u16string ExprItem_AddValue::MarkupText() const {
  return base::Format(u"Add %s to %s", {ValueText(true), TargetText(true)});
}

ItemRef ExprItem_AddValue::Evaluate() {
  // The value is evaluated only once the target is known to be a variable.
  if (const std::u16string* key = TargetKey()) AddToVariable(*key, ValueOf(value_.get()));
  return nullptr;
}

ItemRef ExprItem_AddValue::Clone() const {
  return MakeRef<ExprItem_AddValue>(CopyOf(target_.get()), CopyOf(value_.get()));
}

std::u16string ExprItem_RemoveVar::DisplayText() const { return u"Remove " + TargetText(false); }
std::u16string ExprItem_RemoveVar::MarkupText() const { return u"Remove " + TargetText(true); }

ItemRef ExprItem_RemoveVar::Evaluate() {
  if (const std::u16string* key = TargetKey()) RemoveVariable(*key);
  return nullptr;
}

ItemRef ExprItem_RemoveVar::Clone() const { return MakeRef<ExprItem_RemoveVar>(CopyOf(target_.get())); }

// Leaves out the VAL chunk that the shared Write would add for a present value, matching what Read
// expects for this kind.
void ExprItem_RemoveVar::Write(format::ChunkWriter& w) const {
  ExprItem::Write(w);
  PutChild(w, Tag("VAR"), target_);
}

}  // namespace runvex::expr
