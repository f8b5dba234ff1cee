/* The plug-in interface of the Runvex player.
 *
 * A plug-in is a shared library named PLUGIN/<Module>.plx beside the player. It exports the data
 * object `_PLUGIN`, its FunctionModule record. The host fills the HostApi entries of the record and
 * then calls `init`, which fills the function count and the descriptor array. Functions are
 * called by their full name "<Module>.<Name>".
 *
 * Values cross the boundary only as opaque Value_Obj wrappers, read and built through HostApi.
 * On a 32-bit build the record is exactly 41 32-bit fields; on 64-bit the same fields in the same
 * order at their natural sizes.
 */
#ifndef RUNVEX_PLUGIN_H_
#define RUNVEX_PLUGIN_H_

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define RUNVEX_CALL __cdecl
#else
#define RUNVEX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
typedef char16_t RvChar;
#else
typedef uint16_t RvChar; /* UTF-16 code unit */
#endif

/* Kind codes used in declarations and returned by GetKind. */
enum {
  RV_KIND_NONE = 0,        /* result: nothing; parameter: any value */
  RV_KIND_VALUE = 256,     /* any value */
  RV_KIND_NUMBER = 257,
  RV_KIND_TEXT = 258,
  RV_KIND_DATETIME = 259,
  RV_KIND_OBJECT = 260,    /* declared kind of every object; also the kind of handle values */
  RV_KIND_BOOL = 2052,
  RV_KIND_ARRAY = 2053,
  RV_KIND_NAMEDDATA = 2054,
  RV_KIND_FILEFINDER = 2055,
  RV_KIND_WORKBOOK = 2056
};

#define RV_MAX_PARAMS 16
#define RV_INTERFACE_VERSION 51

typedef struct Value_Obj Value_Obj;             /* opaque value wrapper */
typedef struct _CustomObjectBase _CustomObjectBase; /* opaque object held by a handle value */
struct FunctionModule;

typedef Value_Obj** (RUNVEX_CALL *FunctionCallback)(Value_Obj** result, int32_t argc, Value_Obj** argv);

typedef struct FunctionParam {
  const RvChar* name;
  int32_t kind;
  Value_Obj* default_value; /* one reference held by the descriptor, or null */
} FunctionParam;

typedef struct FunctionDesc {
  const RvChar* name; /* without module prefix */
  FunctionCallback callback; /* null: known by name only; calling it yields nothing */
  int32_t result_kind;
  int32_t param_count; /* 0 to 16 */
  FunctionParam params[RV_MAX_PARAMS];
  struct FunctionModule* module; /* set by the host when the module is registered */
} FunctionDesc;

typedef struct HostApi {
  void (RUNVEX_CALL *FreeMem)(void* p);
  Value_Obj* (RUNVEX_CALL *AddRef)(Value_Obj* v);
  void (RUNVEX_CALL *Release)(Value_Obj* v);
  int32_t (RUNVEX_CALL *ValuesEqual)(Value_Obj* a, Value_Obj* b);
  int32_t (RUNVEX_CALL *GetKind)(Value_Obj* v);
  Value_Obj* (RUNVEX_CALL *NewNumber)(double d);
  Value_Obj* (RUNVEX_CALL *NewText)(const RvChar* text);
  Value_Obj* (RUNVEX_CALL *NewDateTime)(int32_t year, int32_t month, int32_t day, int32_t hour,
                                        int32_t minute, int32_t second);
  Value_Obj* (RUNVEX_CALL *NewHandle)(_CustomObjectBase* object, void (RUNVEX_CALL *destroy)(_CustomObjectBase*));
  Value_Obj* (RUNVEX_CALL *NewBool)(int32_t b);
  Value_Obj* (RUNVEX_CALL *NewArray)(void);
  Value_Obj* (RUNVEX_CALL *NewNamedData)(void);
  double (RUNVEX_CALL *GetNumber)(Value_Obj* v);
  void (RUNVEX_CALL *GetText)(Value_Obj* v, RvChar** out);
  int32_t (RUNVEX_CALL *GetDateTime)(Value_Obj* v, int32_t* year, int32_t* month, int32_t* day,
                                     int32_t* hour, int32_t* minute, int32_t* second);
  _CustomObjectBase* (RUNVEX_CALL *GetHandle)(Value_Obj* v);
  int32_t (RUNVEX_CALL *GetBool)(Value_Obj* v);
  Value_Obj* (RUNVEX_CALL *AsArray)(Value_Obj* v);
  Value_Obj* (RUNVEX_CALL *AsNamedData)(Value_Obj* v);
  void (RUNVEX_CALL *ArrayPush)(Value_Obj* array, Value_Obj* v);
  Value_Obj* (RUNVEX_CALL *ArrayPop)(Value_Obj* array);
  void (RUNVEX_CALL *ArraySet)(Value_Obj* array, int32_t index, Value_Obj* v);
  Value_Obj* (RUNVEX_CALL *ArrayGet)(Value_Obj* array, int32_t index);
  int32_t (RUNVEX_CALL *ArraySize)(Value_Obj* array);
  int32_t (RUNVEX_CALL *ArrayRemove)(Value_Obj* array, int32_t index, int32_t count);
  void (RUNVEX_CALL *NamedDataSet)(Value_Obj* nd, const RvChar* name, Value_Obj* v);
  Value_Obj* (RUNVEX_CALL *NamedDataGet)(Value_Obj* nd, const RvChar* name);
  void (RUNVEX_CALL *NamedDataGetName)(Value_Obj* nd, int32_t index, RvChar** out);
  int32_t (RUNVEX_CALL *NamedDataSize)(Value_Obj* nd);
  void (RUNVEX_CALL *NamedDataRemove)(Value_Obj* nd, const RvChar* name);
  void (RUNVEX_CALL *NamedDataClear)(Value_Obj* nd);
  void (RUNVEX_CALL *Wait)(int32_t milliseconds);
  void (RUNVEX_CALL *ShowStatusText)(const RvChar* text);
  void (RUNVEX_CALL *SetStatusText)(const RvChar* text, int32_t show_now);
} HostApi;

typedef struct FunctionModule {
  int32_t version; /* below 52 is accepted; the built-in module has 51 */
  int32_t function_count;
  FunctionDesc** functions;
  int32_t (RUNVEX_CALL *init)(void); /* nonzero for success */
  void* unused;
  void (RUNVEX_CALL *run_start)(void);
  void (RUNVEX_CALL *run_end)(int32_t stopped_by_hotkey);
  HostApi host; /* written by the host before init */
} FunctionModule;

#ifdef __cplusplus
}

/* The objects a handle value may hold. NewHandle checks the run-time class, so a module hands it
 * only objects of classes derived from CustomObject (each class's one virtual operation is its
 * destructor). */
struct _CustomObjectBase {
  virtual ~_CustomObjectBase() {}
};
struct CustomObject : _CustomObjectBase {};
#endif

#endif /* RUNVEX_PLUGIN_H_ */
