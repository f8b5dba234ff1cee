#include "platform/win32/com.h"

#include <objbase.h>

#include <algorithm>
#include <string>

#include "base/variant_text.h"

namespace runvex::platform::win32::com {
namespace {

// US English, whatever the system's settings: the forms scripts read on every platform.
constexpr LCID kUsEnglish = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);

// The conversion calls take their source without const, and leave it unchanged.
VARIANTARG* Source(const VARIANT& v) { return const_cast<VARIANTARG*>(&v); }

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The conversion's own text of a value that base/variant_text.h has no form for.
std::optional<std::u16string> SystemText(const VARIANT& value) {
  Variant text;
  if (FAILED(::VariantChangeTypeEx(text.Out(), Source(value), kUsEnglish, VARIANT_NOUSEROVERRIDE, VT_BSTR)) ||
      text.type() != VT_BSTR)
    return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(text.get().bstrVal), ::SysStringLen(text.get().bstrVal));
}

// Objects are converted through their default member, as the system's conversion does, and
// that value may be an object again: a few levels at most.
std::optional<std::u16string> TextOf(const VARIANT& value, int depth) {
  if (value.vt & VT_BYREF) {
    Variant direct;
    if (FAILED(::VariantCopyInd(direct.Out(), Source(value)))) return std::nullopt;
    return TextOf(direct.get(), depth);
  }
  switch (value.vt) {
    case VT_EMPTY:
      return std::u16string();
    case VT_BSTR:
      return std::u16string(reinterpret_cast<const char16_t*>(value.bstrVal), ::SysStringLen(value.bstrVal));
    case VT_R8:
      return base::NumberText(value.dblVal);
    case VT_R4:
      // A single prints with its own precision: 0.1f is 0.1, not 0.100000001490116.
      return SystemText(value);
    case VT_I1:
      return base::NumberText(value.cVal);
    case VT_UI1:
      return base::NumberText(value.bVal);
    case VT_I2:
      return base::NumberText(value.iVal);
    case VT_UI2:
      return base::NumberText(value.uiVal);
    case VT_I4:
      return base::NumberText(value.lVal);
    case VT_UI4:
      return base::NumberText(value.ulVal);
    case VT_INT:
      return base::NumberText(value.intVal);
    case VT_UINT:
      return base::NumberText(value.uintVal);
    case VT_I8:
      return Ascii(std::to_string(value.llVal));
    case VT_UI8:
      return Ascii(std::to_string(value.ullVal));
    case VT_BOOL:
      return base::BoolText(value.boolVal != VARIANT_FALSE ? 1 : 0);
    case VT_DATE: {
      bool ok = false;
      std::u16string text = base::DateText(value.date, &ok);
      if (!ok) return std::nullopt;
      return text;
    }
    case VT_CY:
    case VT_DECIMAL:
      return SystemText(value);
    case VT_DISPATCH: {
      if (!value.pdispVal || depth >= 4) return std::nullopt;
      Variant inner;
      if (FAILED(Invoke(value.pdispVal, DISPID_VALUE, Call::kGet, {}, &inner))) return std::nullopt;
      return TextOf(inner.get(), depth + 1);
    }
    default:
      // VT_NULL, VT_ERROR, arrays, unknown objects: the conversion refuses them.
      return std::nullopt;
  }
}

}  // namespace

bool EnsureInitialized() {
  // The first call's answer, for the one thread that plays.
  static const bool initialized = [] {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
  }();
  return initialized;
}

Bstr::Bstr(std::u16string_view text)
    : b_(::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), UINT(text.size()))) {}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
  if (this != &other) {
    Reset();
    b_ = std::exchange(other.b_, nullptr);
  }
  return *this;
}

void Bstr::Reset() {
  if (BSTR b = std::exchange(b_, nullptr)) ::SysFreeString(b);
}

std::u16string Bstr::Text() const {
  if (!b_) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(b_), ::SysStringLen(b_));
}

Variant::Variant(const Variant& other) {
  ::VariantInit(&v_);
  ::VariantCopy(&v_, Source(other.v_));
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) ::VariantCopy(&v_, Source(other.v_));
  return *this;
}

Variant::Variant(Variant&& other) noexcept {
  v_ = other.v_;
  ::VariantInit(&other.v_);
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    ::VariantClear(&v_);
    v_ = other.v_;
    ::VariantInit(&other.v_);
  }
  return *this;
}

Variant Variant::Text(std::u16string_view text) {
  Variant v;
  v.v_.vt = VT_BSTR;
  v.v_.bstrVal = Bstr(text).Detach();
  if (!v.v_.bstrVal) v.v_.vt = VT_EMPTY;  // out of memory: the call sees no text
  return v;
}

Variant Variant::Int32(int32_t value) {
  Variant v;
  v.v_.vt = VT_I4;
  v.v_.lVal = value;
  return v;
}

Variant Variant::Double(double value) {
  Variant v;
  v.v_.vt = VT_R8;
  v.v_.dblVal = value;
  return v;
}

Variant Variant::Bool(bool value) {
  Variant v;
  v.v_.vt = VT_BOOL;
  v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

Variant Variant::Omitted() {
  Variant v;
  v.v_.vt = VT_ERROR;
  v.v_.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

Variant Variant::Object(IDispatch* object) {
  Variant v;
  if (!object) return v;
  object->AddRef();
  v.v_.vt = VT_DISPATCH;
  v.v_.pdispVal = object;
  return v;
}

VARIANT* Variant::Out() {
  ::VariantClear(&v_);
  return &v_;
}

Dispatch Variant::AsObject() const {
  IDispatch* object = nullptr;
  if (v_.vt == VT_DISPATCH) object = v_.pdispVal;
  if (v_.vt == (VT_DISPATCH | VT_BYREF) && v_.ppdispVal) object = *v_.ppdispVal;
  if (object) object->AddRef();
  return Dispatch(object);
}

bool Variant::AsInt32(int32_t* value) const {
  Variant direct;
  if (FAILED(::VariantCopyInd(direct.Out(), Source(v_)))) return false;
  const VARIANT& d = direct.get();
  if (d.vt == VT_R8 || d.vt == VT_R4) {
    const double x = d.vt == VT_R8 ? d.dblVal : d.fltVal;
    if (!(x >= INT32_MIN && x <= INT32_MAX) || x != static_cast<double>(static_cast<int32_t>(x))) return false;
    *value = static_cast<int32_t>(x);
    return true;
  }
  switch (d.vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: {
      Variant i4;
      if (FAILED(::VariantChangeType(i4.Out(), Source(d), 0, VT_I4))) return false;
      *value = i4.get().lVal;
      return true;
    }
    default:
      return false;
  }
}

HRESULT Invoke(IDispatch* object, DISPID id, Call kind, std::vector<Variant> args, Variant* result) {
  if (!object) return E_POINTER;
  // DISPPARAMS lists the arguments last first.
  std::vector<VARIANT> reversed;
  reversed.reserve(args.size());
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it->ptr());
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = UINT(reversed.size());
  if (kind == Call::kPut) {
    params.rgdispidNamedArgs = &put_id;
    params.cNamedArgs = 1;
  }
  EXCEPINFO exception{};
  UINT bad_argument = 0;
  Variant ignored;
  Variant* out = result ? result : &ignored;
  HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, WORD(kind), &params,
                              kind == Call::kPut ? nullptr : out->Out(), &exception, &bad_argument);
  if (hr == DISP_E_EXCEPTION) {
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    if (FAILED(exception.scode)) hr = exception.scode;
  }
  ::SysFreeString(exception.bstrSource);
  ::SysFreeString(exception.bstrDescription);
  ::SysFreeString(exception.bstrHelpFile);
  // The arguments were lent: the owners in `args` clear them.
  return hr;
}

Dispatch GetObject(IDispatch* object, DISPID id, Call kind, std::vector<Variant> args) {
  Variant result;
  if (FAILED(Invoke(object, id, kind, std::move(args), &result))) return Dispatch();
  return result.AsObject();
}

bool DispIdOf(IDispatch* object, std::u16string_view name, DISPID* id) {
  if (!object) return false;
  std::wstring wide(name.begin(), name.end());
  LPOLESTR names[] = {wide.data()};
  return SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id));
}

Dispatch CreateObject(std::u16string_view prog_id) {
  if (!EnsureInitialized()) return Dispatch();
  const std::wstring wide(prog_id.begin(), prog_id.end());
  CLSID clsid;
  if (FAILED(::CLSIDFromProgID(wide.c_str(), &clsid))) return Dispatch();
  Dispatch object;
  // In-process and local servers alike: Excel is a program of its own.
  if (FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(object.Out()))))
    return Dispatch();
  return object;
}

std::optional<std::u16string> VariantText(const VARIANT& value) { return TextOf(value, 0); }

}  // namespace runvex::platform::win32::com
