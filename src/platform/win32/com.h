// COM automation for the Windows services that drive other programs (the spreadsheet
// application, ADO): COM initialised once per player, owners for BSTR, VARIANT and interface
// pointers that release on every path, IDispatch calls by dispatch identifier, and values as
// texts in the forms the Linux build prints them (base/variant_text.h).
#pragma once

#include "platform/winsys/windows_api.h"
#include <oaidl.h>
#include <oleauto.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runvex::platform::win32::com {

/// Initialises COM for the calling thread (a single-threaded apartment, as automation servers
/// with windows expect) at the first call; later calls answer what the first found. The
/// apartment stays until the process ends: objects that values hold may be released up to the
/// last moment. A thread that already has a multithreaded apartment keeps it, and calls work.
bool EnsureInitialized();

/// An interface pointer, released when the owner goes or takes another.
template <class T>
class Ptr {
 public:
  Ptr() = default;
  /// Takes over a reference the caller holds.
  explicit Ptr(T* p) : p_(p) {}
  Ptr(const Ptr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  Ptr(Ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ptr& operator=(Ptr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ptr() { Reset(); }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  /// Where a call puts a new reference; what was held is released first.
  T** Out() {
    Reset();
    return &p_;
  }
  /// Another interface of the same object, or null.
  template <class U>
  Ptr<U> As(const IID& iid) const {
    Ptr<U> other;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(other.Out()));
    return other;
  }

 private:
  T* p_ = nullptr;
};

using Dispatch = Ptr<IDispatch>;

/// A BSTR, freed when the owner goes.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text);
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
  Bstr& operator=(Bstr&& other) noexcept;
  ~Bstr() { Reset(); }

  void Reset();
  BSTR get() const { return b_; }
  /// Hands the string over; the owner is empty after.
  BSTR Detach() { return std::exchange(b_, nullptr); }
  BSTR* Out() {
    Reset();
    return &b_;
  }
  /// The whole string (a BSTR may hold NUL units); empty for none.
  std::u16string Text() const;

 private:
  BSTR b_ = nullptr;
};

/// A VARIANT, cleared when the owner goes (its string freed, its interface released).
class Variant {
 public:
  Variant() { ::VariantInit(&v_); }
  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant&& other) noexcept;
  ~Variant() { ::VariantClear(&v_); }

  static Variant Text(std::u16string_view text);
  static Variant Int32(int32_t value);
  static Variant Double(double value);
  static Variant Bool(bool value);
  /// An optional argument left out: VT_ERROR holding DISP_E_PARAMNOTFOUND.
  static Variant Omitted();
  /// The object, with a reference of the variant's own.
  static Variant Object(IDispatch* object);

  const VARIANT& get() const { return v_; }
  VARIANT* ptr() { return &v_; }
  /// Cleared, to be filled by a call.
  VARIANT* Out();
  VARTYPE type() const { return v_.vt; }
  /// The object it holds (VT_DISPATCH, also by reference), with a reference; null otherwise.
  Dispatch AsObject() const;
  /// Whole numbers of every integer type and whole doubles; false for anything else.
  bool AsInt32(int32_t* value) const;

 private:
  VARIANT v_;
};

/// How a member is called.
enum class Call : WORD {
  kMethod = DISPATCH_METHOD,
  kGet = DISPATCH_PROPERTYGET,
  kPut = DISPATCH_PROPERTYPUT,
};

/// Invokes a member by its dispatch identifier with the arguments in the order the member
/// lists them (the last of a put is the value put); the result, if wanted, in *result. An
/// exception the server raises is freed and answered with its code (DISP_E_EXCEPTION when it
/// gives none). Null `object` is E_POINTER.
HRESULT Invoke(IDispatch* object, DISPID id, Call kind, std::vector<Variant> args = {},
               Variant* result = nullptr);
/// The object a member gives (a property get or a method), or null when the call fails or
/// gives no object.
Dispatch GetObject(IDispatch* object, DISPID id, Call kind = Call::kGet, std::vector<Variant> args = {});
/// A member's dispatch identifier by name, for objects whose identifiers are not fixed by a
/// type library (GetIDsOfNames in the user's locale).
bool DispIdOf(IDispatch* object, std::u16string_view name, DISPID* id);
/// A new object of the program identifier, from an in-process or a local server; null when the
/// identifier is not registered or the server cannot be started. Initialises COM first.
Dispatch CreateObject(std::u16string_view prog_id);

/// A value as text, as the system's variant conversion to a string gives it, in the Linux
/// build's forms: texts unchanged, empty as the empty text, numbers, dates and booleans as
/// base/variant_text.h prints them, currency and decimals in US English. An object converts
/// through its default member (DISPID_VALUE). Nothing for a value with no text: null, an error
/// value, an array, an object whose default member fails.
std::optional<std::u16string> VariantText(const VARIANT& value);

}  // namespace runvex::platform::win32::com
