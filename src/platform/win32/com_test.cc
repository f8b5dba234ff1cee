#include "platform/win32/com.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runvex::platform::win32::com {
namespace {

std::string U8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// An object that keeps what its last Invoke was given and answers with a set value; DISPID 0
// (the default member) gives `value`.
class Probe : public IDispatch {
 public:
  ULONG refs = 1;
  WORD flags = 0;
  std::vector<VARTYPE> types;  // in the member's order
  std::vector<SCODE> codes;
  UINT named = 0;
  DISPID named_id = 0;
  Variant value = Variant::Int32(7);
  HRESULT answer = S_OK;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    if (std::wstring(names[0]) != L"Count") return DISP_E_UNKNOWNNAME;
    ids[0] = 118;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD f, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override {
    flags = f;
    types.clear();
    codes.clear();
    for (UINT i = params->cArgs; i-- > 0;) {
      types.push_back(params->rgvarg[i].vt);
      codes.push_back(params->rgvarg[i].vt == VT_ERROR ? params->rgvarg[i].scode : 0);
    }
    named = params->cNamedArgs;
    named_id = named ? params->rgdispidNamedArgs[0] : 0;
    if (answer == DISP_E_EXCEPTION) {
      exception->bstrDescription = ::SysAllocString(L"refused");
      exception->scode = E_FAIL;
      return DISP_E_EXCEPTION;
    }
    if (result) ::VariantCopy(result, value.ptr());
    return answer;
  }
};

TEST(ComTest, InvokeListsArgumentsInTheMembersOrderAndPutsByTheNamedArgument) {
  Probe probe;
  ASSERT_EQ(Invoke(&probe, 170, Call::kPut, {Variant::Int32(2), Variant::Int32(3), Variant::Text(u"x")}), S_OK);
  EXPECT_EQ(probe.flags, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(probe.types, (std::vector<VARTYPE>{VT_I4, VT_I4, VT_BSTR}));
  EXPECT_EQ(probe.named, 1u);
  EXPECT_EQ(probe.named_id, DISPID_PROPERTYPUT);

  Variant result;
  ASSERT_EQ(Invoke(&probe, 1923, Call::kMethod, {Variant::Text(u"f"), Variant::Omitted()}, &result), S_OK);
  EXPECT_EQ(probe.flags, DISPATCH_METHOD);
  EXPECT_EQ(probe.named, 0u);
  EXPECT_EQ(probe.types, (std::vector<VARTYPE>{VT_BSTR, VT_ERROR}));
  EXPECT_EQ(probe.codes[1], DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(result.type(), VT_I4);

  ASSERT_EQ(Invoke(&probe, 118, Call::kGet, {}, &result), S_OK);
  EXPECT_EQ(probe.flags, DISPATCH_PROPERTYGET);
  EXPECT_TRUE(probe.types.empty());
}

TEST(ComTest, AServersExceptionIsItsCodeAndObjectsAreReleased) {
  Probe probe;
  probe.answer = DISP_E_EXCEPTION;
  EXPECT_EQ(Invoke(&probe, 1, Call::kMethod), E_FAIL);
  probe.answer = S_OK;
  {
    // The probe handed out as a result: one reference for the holder, released with it.
    Probe inner;
    probe.value = Variant::Object(&inner);
    EXPECT_EQ(inner.refs, 2u);
    Dispatch got = GetObject(&probe, 5);
    EXPECT_EQ(got.get(), &inner);
    EXPECT_EQ(inner.refs, 3u);
    got.Reset();
    probe.value = Variant();
    EXPECT_EQ(inner.refs, 1u);
  }
  EXPECT_FALSE(GetObject(&probe, 5));  // an empty result is no object
  EXPECT_EQ(probe.refs, 1u);
  DISPID id = 0;
  EXPECT_TRUE(DispIdOf(&probe, u"Count", &id));
  EXPECT_EQ(id, 118);
  EXPECT_FALSE(DispIdOf(&probe, u"Nothing", &id));
}

TEST(ComTest, ValuesPrintAsTheLinuxBuildPrintsThem) {
  auto text = [](const Variant& v) {
    std::optional<std::u16string> t = VariantText(v.get());
    return t ? U8(*t) : std::string("<none>");
  };
  EXPECT_EQ(text(Variant()), "");
  EXPECT_EQ(text(Variant::Text(u"abc")), "abc");
  EXPECT_EQ(text(Variant::Double(2.5)), "2.5");
  EXPECT_EQ(text(Variant::Double(1.0 / 3)), "0.333333333333333");
  EXPECT_EQ(text(Variant::Double(1e20)), "1E+20");
  EXPECT_EQ(text(Variant::Int32(-42)), "-42");
  EXPECT_EQ(text(Variant::Bool(true)), "-1");
  EXPECT_EQ(text(Variant::Bool(false)), "0");
  Variant date;
  date.ptr()->vt = VT_DATE;
  date.ptr()->date = 45306.6458333333;  // 2024-01-15 15:30
  EXPECT_EQ(text(date), "1/15/2024 3:30:00 PM");
  date.ptr()->date = -1e7;  // before the year 100
  EXPECT_EQ(text(date), "<none>");
  Variant money;
  money.ptr()->vt = VT_CY;
  money.ptr()->cyVal.int64 = 12345;  // 1.2345
  EXPECT_EQ(text(money), "1.2345");
  Variant null;
  null.ptr()->vt = VT_NULL;
  EXPECT_EQ(text(null), "<none>");
  EXPECT_EQ(text(Variant::Omitted()), "<none>");
  double number = 3;
  Variant by_reference;
  by_reference.ptr()->vt = VT_R8 | VT_BYREF;
  by_reference.ptr()->pdblVal = &number;
  EXPECT_EQ(text(by_reference), "3");
  // An object through its default member, as a cell's Range gives its value.
  Probe cell;
  cell.value = Variant::Double(0.25);
  EXPECT_EQ(text(Variant::Object(&cell)), "0.25");
  EXPECT_EQ(cell.flags, DISPATCH_PROPERTYGET);
  cell.answer = DISP_E_MEMBERNOTFOUND;
  EXPECT_EQ(text(Variant::Object(&cell)), "<none>");
  EXPECT_EQ(cell.refs, 1u);
}

TEST(ComTest, ComStartsOnceAndUnknownProgramIdentifiersGiveNoObject) {
  EXPECT_TRUE(EnsureInitialized());
  EXPECT_TRUE(EnsureInitialized());
  EXPECT_FALSE(CreateObject(u"Runvex.NoSuchServer"));
}

}  // namespace
}  // namespace runvex::platform::win32::com
