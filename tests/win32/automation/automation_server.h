// The base of the Wine tests' own automation servers, whose objects record every call they get:
// in-process COM servers (DLLs that regsvr32 registers under a program identifier) or, built
// with AUTOMATION_LOCAL_SERVER, local servers (programs that register with /RegServer and end
// when their last object has gone, as Excel does).
//
// The record: one line per call, appended to the file that RUNVEX_AUTOMATION_RECORD names (a
// Windows path), in UTF-8:
//     Object.Member DISPID KIND ARGC: ARG ARG ...
// KIND is method, get or put (joined by | when the caller asked for several); the arguments in
// the member's order (the value of a put last), each as its type and value: I4=2, R8=2.5,
// BOOL=-1, BSTR="text", DISPATCH, EMPTY, ERROR=0x..., VT<n> for the rest, and "-" for an
// omitted one (VT_ERROR holding DISP_E_PARAMNOTFOUND). A call that gives a value other than an
// object has " -> " and the value after it; one that fails " -> failed" and its HRESULT. Besides the calls: "Object released" when an object whose class asks
// for it loses its last reference, and "unloaded: N objects alive" when the DLL leaves the
// process ("started" and "exited: N objects alive" for a local server), so a test sees a
// reference its client never released.
//
// RUNVEX_AUTOMATION_FAIL lists members (Object.Member, separated by spaces) that fail with an
// exception after they are recorded, as a server refuses a call; Object.Member=0xCODE fails with
// that HRESULT instead (0x80010108, RPC_E_DISCONNECTED, as the call to a server that has gone).
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <string>
#include <vector>

namespace automation {

/// The arguments of a call in the member's order.
using Args = std::vector<VARIANT*>;

/// An automation object with a fixed table of members. Derived classes answer the calls.
class Object : public IDispatch {
 public:
  struct Member {
    const wchar_t* name;
    DISPID id;
  };
  /// `name` is the object's name in the record; `members` its table (GetIDsOfNames and the
  /// record's member names); `record_release` writes "NAME released" at its end.
  Object(const wchar_t* name, const std::vector<Member>* members, bool record_release = false);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* bad_argument) override;

 protected:
  /// Answers one call; `flags` as Invoke got them, `result` may be null. A failure is an
  /// HRESULT; DISP_E_EXCEPTION answers are made by the base from it.
  virtual HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) = 0;

 private:
  const wchar_t* name_;
  const std::vector<Member>* members_;
  bool record_release_;
  ULONG refs_ = 1;
};

/// Appends one line to the record (no line feed needed).
void Record(const std::string& line);
/// UTF-8 of a wide text.
std::string Utf8(const std::wstring& text);

/// Argument helpers: false when the argument is missing, omitted or of another kind.
bool Omitted(const VARIANT* v);
bool ArgText(const Args& args, size_t i, std::wstring* text);
bool ArgInt(const Args& args, size_t i, long* value);
bool ArgBool(const Args& args, size_t i, bool* value);
/// The object an argument holds (no reference added), or null.
IDispatch* ArgObject(const Args& args, size_t i);

/// Results: a text, a number, a boolean, an object (the reference is handed over).
void SetText(VARIANT* result, const std::wstring& text);
void SetInt(VARIANT* result, long value);
void SetBool(VARIANT* result, bool value);
void SetObject(VARIANT* result, IDispatch* object);

/// Is the call a property get (alone or with method)? A put? A method?
inline bool IsGet(WORD flags) { return flags & DISPATCH_PROPERTYGET; }
inline bool IsPut(WORD flags) { return flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF); }
inline bool IsMethod(WORD flags) { return flags & DISPATCH_METHOD; }

/// The one class a server DLL offers; each server defines kServerClass.
struct ServerClass {
  CLSID clsid;
  const wchar_t* prog_id;
  const wchar_t* description;
  /// A new root object with one reference.
  IDispatch* (*create)();
};
extern const ServerClass kServerClass;

}  // namespace automation
