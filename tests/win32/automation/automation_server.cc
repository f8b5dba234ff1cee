// The recording dispatch, the class factory, the DLL's exports and its registration.
#include "automation_server.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <sstream>

namespace automation {
namespace {

// Answers COM calls on the test objects and writes a line about them to the record. A client comes
// in through DllGetClassObject or, in a local server, through the class object that wWinMain
// registers; both lead to g_factory, which makes the root object with kServerClass.create. After
// that Object::Invoke orders the arguments, asks FailureAsked whether to refuse, lets the derived
// class's Call answer, and records the outcome. The counts g_objects and g_locks decide when the
// DLL may be unloaded or the program ends. In a local server g_module stays null, which
// GetModuleFileNameW takes as the program itself.
HMODULE g_module = nullptr;
long g_objects = 0;  // alive, the factory not counted
long g_locks = 0;
bool g_local_server = false;  // a program of its own, which ends when its last object goes

// An unset variable, an empty one and one of 4096 characters or more all give an empty text; for a
// buffer that is too small the call returns the size it needs.
std::wstring Environment(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = ::GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

// The failure asked for a member: 0 for none, E_FAIL for "Member", the code of "Member=0xCODE".
HRESULT FailureAsked(const std::string& member) {
  // Read once, at the first call, so later changes of the variable have no effect. The spaces
  // added at both ends let the searches match whole names: "Range.Row" is not found inside
  // "Range.Rows".
  static const std::string list = " " + Utf8(Environment(L"RUNVEX_AUTOMATION_FAIL")) + " ";
  size_t at = list.find(" " + member + " ");
  if (at != std::string::npos) return E_FAIL;
  at = list.find(" " + member + "=");
  if (at == std::string::npos) return 0;
  // Skips the leading space, the name and the "=". For " Workbook.Save=0x80010108 " that is 0 + 13
  // + 2, so parsing starts at "0x" and stops at the next space.
  return HRESULT(std::strtoul(list.c_str() + at + member.size() + 2, nullptr, 16));
}

// A call with both the method and the get flag, as script engines often send, gives "method|get".
std::string Kind(WORD flags) {
  std::string kind;
  auto add = [&](const char* k) { kind += (kind.empty() ? "" : "|") + std::string(k); };
  if (flags & DISPATCH_METHOD) add("method");
  if (flags & DISPATCH_PROPERTYGET) add("get");
  if (flags & DISPATCH_PROPERTYPUT) add("put");
  if (flags & DISPATCH_PROPERTYPUTREF) add("putref");
  return kind;
}

std::string Describe(const VARIANT& v) {
  char buffer[64];
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_I2: std::snprintf(buffer, sizeof buffer, "I2=%d", v.iVal); return buffer;
    case VT_I4: std::snprintf(buffer, sizeof buffer, "I4=%ld", long(v.lVal)); return buffer;
    case VT_R8: std::snprintf(buffer, sizeof buffer, "R8=%.15g", v.dblVal); return buffer;
    case VT_BOOL: std::snprintf(buffer, sizeof buffer, "BOOL=%d", int(v.boolVal)); return buffer;
    case VT_BSTR:
      // A null BSTR counts as an empty string. The length comes from SysStringLen, so a text with
      // a null character inside is recorded whole.
      return "BSTR=\"" + Utf8(std::wstring(v.bstrVal ? v.bstrVal : L"", v.bstrVal ? ::SysStringLen(v.bstrVal) : 0)) +
             "\"";
    case VT_DISPATCH: return "DISPATCH";
    case VT_ERROR:
      if (v.scode == DISP_E_PARAMNOTFOUND) return "-";
      std::snprintf(buffer, sizeof buffer, "ERROR=0x%08lX", static_cast<unsigned long>(v.scode));
      return buffer;
    default: std::snprintf(buffer, sizeof buffer, "VT%u", unsigned(v.vt)); return buffer;
  }
}

class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object: counting is the DLL's lock count.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IDispatch* object = kServerClass.create();
    if (!object) return E_OUTOFMEMORY;
    // The object is born with one reference and QueryInterface adds the client's own. Releasing
    // the first one leaves the client as sole owner or, when the interface is refused, destroys
    // the object.
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    g_locks += lock ? 1 : -1;
    return S_OK;
  }
};

Factory g_factory;

std::wstring ClsidText() {
  wchar_t text[64] = {};
  ::StringFromGUID2(kServerClass.clsid, text, 64);
  return text;
}

bool SetKey(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  // Opens the key if it exists already, so registering twice just overwrites. A null name writes
  // the key's default value, and the size counts bytes with the closing null.
  if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LONG status = ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       DWORD((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}

}  // namespace

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures. An empty text has to return earlier because the conversion
  // treats a length of zero as an error.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void Record(const std::string& line) {
  const std::wstring file = Environment(L"RUNVEX_AUTOMATION_RECORD");
  if (file.empty()) return;
  // Opened and closed for each line, so what was recorded survives a process that ends abruptly.
  // Append access puts each write at the end of the file, and the sharing flags let other
  // processes write to it too. When the file can't be opened the line is dropped and the COM call
  // goes on.
  HANDLE h = ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
  ::CloseHandle(h);
}

Object::Object(const wchar_t* name, const std::vector<Member>* members, bool record_release)
    : name_(name), members_(members), record_release_(record_release) {
  ++g_objects;
}

Object::~Object() {
  // Only a local server may post the quit message; in a DLL it would end the message loop of the
  // client's thread.
  if (--g_objects == 0 && g_locks == 0 && g_local_server) ::PostQuitMessage(0);
}

HRESULT STDMETHODCALLTYPE Object::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IUnknown || iid == IID_IDispatch) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE Object::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE Object::Release() {
  const ULONG left = --refs_;
  if (left == 0) {
    // Has to come before the delete, since name_ goes with the object; the count returned below is
    // a local copy for the same reason.
    if (record_release_) Record(Utf8(name_) + " released");
    delete this;
  }
  return left;
}

HRESULT STDMETHODCALLTYPE Object::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Object::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  *info = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Object::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    for (const Member& m : *members_) {
      // Only names[0] can be a member. Further names are those of arguments, which stay
      // DISPID_UNKNOWN and make the whole call answer DISP_E_UNKNOWNNAME, even though ids[0] is
      // filled in.
      if (i == 0 && _wcsicmp(m.name, names[i]) == 0) ids[i] = m.id;
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  Record(Utf8(name_) + ".GetIDsOfNames " + Utf8(names[0]) + " -> " + std::to_string(long(ids[0])));
  return hr;
}

HRESULT STDMETHODCALLTYPE Object::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                         EXCEPINFO* exception, UINT*) {
  const wchar_t* member = L"?";
  for (const Member& m : *members_) {
    if (m.id == id) member = m.name;
  }
  const std::string name = Utf8(name_) + "." + Utf8(member);
  Args args;
  std::ostringstream line;
  line << name << ' ' << long(id) << ' ' << Kind(flags) << ' ' << params->cArgs << ':';
  // Callers pass arguments last first, so counting down restores the member's order. A put of "x"
  // to Item(2, 3) arrives as "x", 3, 2 and is stored as 2, 3, "x". The pointers refer to the
  // caller's array and hold only during this call.
  for (UINT i = params->cArgs; i-- > 0;) {
    args.push_back(&params->rgvarg[i]);
    line << ' ' << Describe(params->rgvarg[i]);
  }
  HRESULT hr = DISP_E_MEMBERNOTFOUND;
  const bool put_named = params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
  if (IsPut(flags) && !put_named) {
    hr = DISP_E_PARAMNOTOPTIONAL;  // a put names its value
  } else if (params->cNamedArgs > (IsPut(flags) ? 1u : 0u)) {
    hr = DISP_E_NONAMEDARGS;
  } else if (*member != L'?') {
    // Call may leave the result untouched, and the check of its type below then needs to find
    // VT_EMPTY.
    if (result) ::VariantInit(result);
    // A refusal asked for by the test skips Call, so the object's state doesn't change.
    const HRESULT asked = FailureAsked(name);
    hr = asked ? asked : Call(id, flags, args, result);
  }
  if (SUCCEEDED(hr) && result && result->vt != VT_EMPTY && result->vt != VT_DISPATCH)
    line << " -> " << Describe(*result);
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    line << " -> failed " << code;
    if (result) ::VariantClear(result);
  }
  // Written before the code is wrapped, so the record shows 0x800A03EC where the client gets
  // DISP_E_EXCEPTION. DISP_E_BADINDEX, of the dispatch facility, reaches the client unchanged.
  Record(line.str());
  // Dispatch's own errors and those of the COM channel (a server that has gone) are answered as
  // they are; the rest as the exceptions automation servers raise.
  if (FAILED(hr) && HRESULT_FACILITY(hr) != FACILITY_DISPATCH && HRESULT_FACILITY(hr) != FACILITY_RPC &&
      HRESULT_FACILITY(hr) != FACILITY_WIN32) {
    // As automation servers raise their errors: an exception that carries the code.
    if (exception) {
      *exception = EXCEPINFO{};
      exception->scode = hr;
      // Both strings pass to the caller, who frees them.
      exception->bstrSource = ::SysAllocString(kServerClass.prog_id);
      exception->bstrDescription = ::SysAllocString(L"The test server refused the call");
    }
    return DISP_E_EXCEPTION;
  }
  return hr;
}

bool Omitted(const VARIANT* v) { return !v || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND); }

namespace {

// Argument i converted to `type`, in *converted (which the caller clears).
bool Converted(const Args& args, size_t i, VARTYPE type, VARIANT* converted) {
  ::VariantInit(converted);
  return i < args.size() && !Omitted(args[i]) && SUCCEEDED(::VariantChangeType(converted, args[i], 0, type));
}

}  // namespace

bool ArgText(const Args& args, size_t i, std::wstring* text) {
  VARIANT v;
  // The conversion makes a new string even from a text argument, so it is copied and then cleared.
  // Numbers are accepted too: 5 arrives as "5". On failure *text keeps its value.
  if (!Converted(args, i, VT_BSTR, &v)) return false;
  *text = std::wstring(v.bstrVal, ::SysStringLen(v.bstrVal));
  ::VariantClear(&v);
  return true;
}

bool ArgInt(const Args& args, size_t i, long* value) {
  VARIANT v;
  if (!Converted(args, i, VT_I4, &v)) return false;
  *value = v.lVal;
  return true;
}

bool ArgBool(const Args& args, size_t i, bool* value) {
  VARIANT v;
  if (!Converted(args, i, VT_BOOL, &v)) return false;
  *value = v.boolVal != VARIANT_FALSE;
  return true;
}

IDispatch* ArgObject(const Args& args, size_t i) {
  if (i >= args.size()) return nullptr;
  const VARIANT* v = args[i];
  if (v->vt == VT_DISPATCH) return v->pdispVal;
  // By reference, the argument points at the caller's variable, and the object is read from there.
  if (v->vt == (VT_DISPATCH | VT_BYREF) && v->ppdispVal) return *v->ppdispVal;
  return nullptr;
}

void SetText(VARIANT* result, const std::wstring& text) {
  if (!result) return;
  result->vt = VT_BSTR;
  result->bstrVal = ::SysAllocStringLen(text.data(), UINT(text.size()));
}

void SetInt(VARIANT* result, long value) {
  if (!result) return;
  result->vt = VT_I4;
  result->lVal = value;
}

void SetBool(VARIANT* result, bool value) {
  if (!result) return;
  result->vt = VT_BOOL;
  result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetObject(VARIANT* result, IDispatch* object) {
  if (!result) {
    // Nobody takes the new object, so its reference is dropped here; otherwise it would stay in
    // g_objects for good.
    object->Release();
    return;
  }
  result->vt = VT_DISPATCH;
  result->pdispVal = object;
}

}  // namespace automation

namespace automation {
namespace {

bool Register(bool local) {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(g_module, path, MAX_PATH);
  const std::wstring clsid = ClsidText();
  const std::wstring prog_id = kServerClass.prog_id;
  const std::wstring server = L"CLSID\\" + clsid + (local ? L"\\LocalServer32" : L"\\InprocServer32");
  // Stops at the first key that can't be written and leaves the earlier ones in place. The local
  // server's path is quoted because COM runs it as a command line, where a space would split it.
  return SetKey(prog_id, nullptr, kServerClass.description) && SetKey(prog_id + L"\\CLSID", nullptr, clsid) &&
         SetKey(L"CLSID\\" + clsid, nullptr, kServerClass.description) &&
         SetKey(L"CLSID\\" + clsid + L"\\ProgID", nullptr, prog_id) &&
         SetKey(server, nullptr, local ? L"\"" + std::wstring(path) + L"\"" : std::wstring(path)) &&
         (local || SetKey(server, L"ThreadingModel", L"Apartment"));
}

void Unregister() {
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + ClsidText()).c_str());
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kServerClass.prog_id);
}

}  // namespace
}  // namespace automation

#ifndef AUTOMATION_LOCAL_SERVER
// An in-process server: a DLL that regsvr32 registers.

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) automation::g_module = module;
  if (reason == DLL_PROCESS_DETACH)
    automation::Record("unloaded: " + std::to_string(automation::g_objects) + " objects alive");
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  *out = nullptr;
  if (!IsEqualCLSID(clsid, automation::kServerClass.clsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return automation::g_factory.QueryInterface(iid, out);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return automation::g_objects == 0 && automation::g_locks == 0 ? S_OK : S_FALSE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
  return automation::Register(false) ? S_OK : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
  automation::Unregister();
  return S_OK;
}

#else
// A local server, a program of its own as Excel is: "/RegServer" and "/UnregServer" register
// and unregister it; started by COM, it serves one client (each creation starts another
// process) until its last object is gone, and records "exited: N objects alive" at its end.

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int) {
  using namespace automation;
  const std::wstring options = command_line ? command_line : L"";
  // The comparison minds case, so "/UnregServer" does not also match "RegServer".
  if (options.find(L"UnregServer") != std::wstring::npos) {
    Unregister();
    return 0;
  }
  if (options.find(L"RegServer") != std::wstring::npos) return Register(true) ? 0 : 1;
  g_local_server = true;
  // In a single-threaded apartment COM delivers calls through this thread's message loop, so the
  // counts and the objects' data need no locks.
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  DWORD cookie = 0;
  if (FAILED(::CoRegisterClassObject(kServerClass.clsid, &g_factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie))) {
    ::CoUninitialize();
    return 1;
  }
  Record("started");
  MSG msg;
  // Ends at the quit message that the last object's destructor posts, or at an error, which
  // returns -1.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  ::CoRevokeClassObject(cookie);
  Record("exited: " + std::to_string(g_objects) + " objects alive");
  ::CoUninitialize();
  return 0;
}
#endif
