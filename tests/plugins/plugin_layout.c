/* The binary layout of the plug-in records, pinned field by field. Plug-ins are built apart from
 * the player, often by others and with other compilers, so a field moved, resized or inserted in
 * include/runvex/plugin.h breaks every plug-in already built although the header still compiles.
 * This file only compiles when each record has the layout below; it is compiled as C and as C++,
 * for 32-bit and for 64-bit targets (tests/plugins/CMakeLists.txt).
 *
 * The numbers are worked out from the field types, not read back from a compiler: on a 32-bit
 * target every field is one 32-bit slot, so the module record is 41 consecutive slots (7 of its
 * own, then the 34 host entries); on a 64-bit target pointers take 8 bytes at 8-byte alignment
 * and int32_t 4, so a lone int32_t before a pointer leaves 4 bytes of padding. */
#include <stddef.h>
#include <stdint.h>

#include "runvex/plugin.h"

#ifdef __cplusplus
#define LAYOUT_ASSERT(cond, what) static_assert(cond, what)
#else
#define LAYOUT_ASSERT(cond, what) _Static_assert(cond, what)
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
#define LAYOUT_32 1
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#define LAYOUT_32 0
#else
#error "a target with pointers of neither 32 nor 64 bits"
#endif

/* PIN(record, field, offset on 32-bit, size on 32-bit, offset on 64-bit, size on 64-bit) */
#define PIN(T, f, off32, size32, off64, size64)                                             \
  LAYOUT_ASSERT(offsetof(T, f) == (LAYOUT_32 ? (off32) : (off64)), #T "." #f " has moved"); \
  LAYOUT_ASSERT(sizeof(((T*)0)->f) == (LAYOUT_32 ? (size32) : (size64)), #T "." #f " has a new size")
/* SIZE(record, size on 32-bit, size on 64-bit) */
#define SIZE(T, size32, size64) \
  LAYOUT_ASSERT(sizeof(T) == (LAYOUT_32 ? (size32) : (size64)), "sizeof(" #T ") has changed")

LAYOUT_ASSERT(sizeof(RvChar) == 2, "RvChar is a UTF-16 code unit");
LAYOUT_ASSERT(sizeof(void*) == (LAYOUT_32 ? 4 : 8), "pointer size");

/* The values a module stores and reads: kind codes, the parameter limit, the version. */
LAYOUT_ASSERT(RV_KIND_NONE == 0 && RV_KIND_VALUE == 256 && RV_KIND_NUMBER == 257 && RV_KIND_TEXT == 258 &&
                  RV_KIND_DATETIME == 259 && RV_KIND_OBJECT == 260 && RV_KIND_BOOL == 2052 && RV_KIND_ARRAY == 2053 &&
                  RV_KIND_NAMEDDATA == 2054 && RV_KIND_FILEFINDER == 2055 && RV_KIND_WORKBOOK == 2056,
              "kind codes");
LAYOUT_ASSERT(RV_MAX_PARAMS == 16, "parameter slots per descriptor");
LAYOUT_ASSERT(RV_INTERFACE_VERSION == 51, "interface version");

/* FunctionParam: name pointer, kind, default value; 4 bytes of padding after kind on 64-bit. */
PIN(FunctionParam, name, 0, 4, 0, 8);
PIN(FunctionParam, kind, 4, 4, 8, 4);
PIN(FunctionParam, default_value, 8, 4, 16, 8);
SIZE(FunctionParam, 12, 24);

/* FunctionDesc: the two int32_t fields share one 8-byte slot on 64-bit, so no padding; the 16
 * parameter slots are 16 * 12 and 16 * 24 bytes. */
PIN(FunctionDesc, name, 0, 4, 0, 8);
PIN(FunctionDesc, callback, 4, 4, 8, 8);
PIN(FunctionDesc, result_kind, 8, 4, 16, 4);
PIN(FunctionDesc, param_count, 12, 4, 20, 4);
PIN(FunctionDesc, params, 16, 192, 24, 384);
PIN(FunctionDesc, params[1], 28, 12, 48, 24);
PIN(FunctionDesc, params[15], 196, 12, 384, 24);
PIN(FunctionDesc, module, 208, 4, 408, 8);
SIZE(FunctionDesc, 212, 416);

/* HostApi: 34 function pointers, in the order of the table. The comments give each entry's
 * 32-bit slot in the module record (the table starts at slot 7). */
PIN(HostApi, FreeMem, 0, 4, 0, 8);              /* slot 7 */
PIN(HostApi, AddRef, 4, 4, 8, 8);               /* slot 8 */
PIN(HostApi, Release, 8, 4, 16, 8);             /* slot 9 */
PIN(HostApi, ValuesEqual, 12, 4, 24, 8);        /* slot 10 */
PIN(HostApi, GetKind, 16, 4, 32, 8);            /* slot 11 */
PIN(HostApi, NewNumber, 20, 4, 40, 8);          /* slot 12 */
PIN(HostApi, NewText, 24, 4, 48, 8);            /* slot 13 */
PIN(HostApi, NewDateTime, 28, 4, 56, 8);        /* slot 14 */
PIN(HostApi, NewHandle, 32, 4, 64, 8);          /* slot 15 */
PIN(HostApi, NewBool, 36, 4, 72, 8);            /* slot 16 */
PIN(HostApi, NewArray, 40, 4, 80, 8);           /* slot 17 */
PIN(HostApi, NewNamedData, 44, 4, 88, 8);       /* slot 18 */
PIN(HostApi, GetNumber, 48, 4, 96, 8);          /* slot 19 */
PIN(HostApi, GetText, 52, 4, 104, 8);           /* slot 20 */
PIN(HostApi, GetDateTime, 56, 4, 112, 8);       /* slot 21 */
PIN(HostApi, GetHandle, 60, 4, 120, 8);         /* slot 22 */
PIN(HostApi, GetBool, 64, 4, 128, 8);           /* slot 23 */
PIN(HostApi, AsArray, 68, 4, 136, 8);           /* slot 24 */
PIN(HostApi, AsNamedData, 72, 4, 144, 8);       /* slot 25 */
PIN(HostApi, ArrayPush, 76, 4, 152, 8);         /* slot 26 */
PIN(HostApi, ArrayPop, 80, 4, 160, 8);          /* slot 27 */
PIN(HostApi, ArraySet, 84, 4, 168, 8);          /* slot 28 */
PIN(HostApi, ArrayGet, 88, 4, 176, 8);          /* slot 29 */
PIN(HostApi, ArraySize, 92, 4, 184, 8);         /* slot 30 */
PIN(HostApi, ArrayRemove, 96, 4, 192, 8);       /* slot 31 */
PIN(HostApi, NamedDataSet, 100, 4, 200, 8);     /* slot 32 */
PIN(HostApi, NamedDataGet, 104, 4, 208, 8);     /* slot 33 */
PIN(HostApi, NamedDataGetName, 108, 4, 216, 8); /* slot 34 */
PIN(HostApi, NamedDataSize, 112, 4, 224, 8);    /* slot 35 */
PIN(HostApi, NamedDataRemove, 116, 4, 232, 8);  /* slot 36 */
PIN(HostApi, NamedDataClear, 120, 4, 240, 8);   /* slot 37 */
PIN(HostApi, Wait, 124, 4, 248, 8);             /* slot 38 */
PIN(HostApi, ShowStatusText, 128, 4, 256, 8);   /* slot 39 */
PIN(HostApi, SetStatusText, 132, 4, 264, 8);    /* slot 40 */
SIZE(HostApi, 136, 272);

/* FunctionModule: slots 0 to 6, then the host table in slots 7 to 40. On 64-bit the two leading
 * int32_t fields share one 8-byte slot. */
PIN(FunctionModule, version, 0, 4, 0, 4);
PIN(FunctionModule, function_count, 4, 4, 4, 4);
PIN(FunctionModule, functions, 8, 4, 8, 8);
PIN(FunctionModule, init, 12, 4, 16, 8);
PIN(FunctionModule, unused, 16, 4, 24, 8);
PIN(FunctionModule, run_start, 20, 4, 32, 8);
PIN(FunctionModule, run_end, 24, 4, 40, 8);
PIN(FunctionModule, host, 28, 136, 48, 272);
PIN(FunctionModule, host.FreeMem, 28, 4, 48, 8);
PIN(FunctionModule, host.SetStatusText, 160, 4, 312, 8);
SIZE(FunctionModule, 164, 320);
LAYOUT_ASSERT(!LAYOUT_32 || sizeof(FunctionModule) == 41 * 4, "41 32-bit slots");

#ifdef __cplusplus
#include <type_traits>

/* The signatures: a parameter swapped or retyped breaks callers as surely as a moved field. */
#define SIGNATURE(T, f, type) static_assert(std::is_same_v<decltype(T::f), type>, #T "." #f " has a new signature")

SIGNATURE(FunctionDesc, callback, FunctionCallback);
static_assert(std::is_same_v<FunctionCallback, Value_Obj**(RUNVEX_CALL*)(Value_Obj**, int32_t, Value_Obj**)>,
              "FunctionCallback has a new signature");
SIGNATURE(FunctionParam, name, const RvChar*);
SIGNATURE(FunctionParam, kind, int32_t);
SIGNATURE(FunctionParam, default_value, Value_Obj*);
SIGNATURE(FunctionDesc, name, const RvChar*);
SIGNATURE(FunctionDesc, result_kind, int32_t);
SIGNATURE(FunctionDesc, param_count, int32_t);
SIGNATURE(FunctionDesc, params, FunctionParam[16]);
SIGNATURE(FunctionDesc, module, FunctionModule*);
SIGNATURE(FunctionModule, version, int32_t);
SIGNATURE(FunctionModule, function_count, int32_t);
SIGNATURE(FunctionModule, functions, FunctionDesc**);
SIGNATURE(FunctionModule, init, int32_t(RUNVEX_CALL*)(void));
SIGNATURE(FunctionModule, unused, void*);
SIGNATURE(FunctionModule, run_start, void(RUNVEX_CALL*)(void));
SIGNATURE(FunctionModule, run_end, void(RUNVEX_CALL*)(int32_t));
SIGNATURE(FunctionModule, host, HostApi);

SIGNATURE(HostApi, FreeMem, void(RUNVEX_CALL*)(void*));
SIGNATURE(HostApi, AddRef, Value_Obj*(RUNVEX_CALL*)(Value_Obj*));
SIGNATURE(HostApi, Release, void(RUNVEX_CALL*)(Value_Obj*));
SIGNATURE(HostApi, ValuesEqual, int32_t(RUNVEX_CALL*)(Value_Obj*, Value_Obj*));
SIGNATURE(HostApi, GetKind, int32_t(RUNVEX_CALL*)(Value_Obj*));
SIGNATURE(HostApi, NewNumber, Value_Obj*(RUNVEX_CALL*)(double));
SIGNATURE(HostApi, NewText, Value_Obj*(RUNVEX_CALL*)(const RvChar*));
SIGNATURE(HostApi, NewDateTime, Value_Obj*(RUNVEX_CALL*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t));
SIGNATURE(HostApi, NewHandle, Value_Obj*(RUNVEX_CALL*)(_CustomObjectBase*, void(RUNVEX_CALL*)(_CustomObjectBase*)));
SIGNATURE(HostApi, NewBool, Value_Obj*(RUNVEX_CALL*)(int32_t));
SIGNATURE(HostApi, NewArray, Value_Obj*(RUNVEX_CALL*)(void));
SIGNATURE(HostApi, NewNamedData, Value_Obj*(RUNVEX_CALL*)(void));
SIGNATURE(HostApi, GetNumber, double(RUNVEX_CALL*)(Value_Obj*));
SIGNATURE(HostApi, GetText, void(RUNVEX_CALL*)(Value_Obj*, RvChar**));
SIGNATURE(HostApi, GetDateTime,
          int32_t(RUNVEX_CALL*)(Value_Obj*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*));
SIGNATURE(HostApi, GetHandle, _CustomObjectBase*(RUNVEX_CALL*)(Value_Obj*));
SIGNATURE(HostApi, GetBool, int32_t(RUNVEX_CALL*)(Value_Obj*));
SIGNATURE(HostApi, AsArray, Value_Obj*(RUNVEX_CALL*)(Value_Obj*));
SIGNATURE(HostApi, AsNamedData, Value_Obj*(RUNVEX_CALL*)(Value_Obj*));
SIGNATURE(HostApi, ArrayPush, void(RUNVEX_CALL*)(Value_Obj*, Value_Obj*));
SIGNATURE(HostApi, ArrayPop, Value_Obj*(RUNVEX_CALL*)(Value_Obj*));
SIGNATURE(HostApi, ArraySet, void(RUNVEX_CALL*)(Value_Obj*, int32_t, Value_Obj*));
SIGNATURE(HostApi, ArrayGet, Value_Obj*(RUNVEX_CALL*)(Value_Obj*, int32_t));
SIGNATURE(HostApi, ArraySize, int32_t(RUNVEX_CALL*)(Value_Obj*));
SIGNATURE(HostApi, ArrayRemove, int32_t(RUNVEX_CALL*)(Value_Obj*, int32_t, int32_t));
SIGNATURE(HostApi, NamedDataSet, void(RUNVEX_CALL*)(Value_Obj*, const RvChar*, Value_Obj*));
SIGNATURE(HostApi, NamedDataGet, Value_Obj*(RUNVEX_CALL*)(Value_Obj*, const RvChar*));
SIGNATURE(HostApi, NamedDataGetName, void(RUNVEX_CALL*)(Value_Obj*, int32_t, RvChar**));
SIGNATURE(HostApi, NamedDataSize, int32_t(RUNVEX_CALL*)(Value_Obj*));
SIGNATURE(HostApi, NamedDataRemove, void(RUNVEX_CALL*)(Value_Obj*, const RvChar*));
SIGNATURE(HostApi, NamedDataClear, void(RUNVEX_CALL*)(Value_Obj*));
SIGNATURE(HostApi, Wait, void(RUNVEX_CALL*)(int32_t));
SIGNATURE(HostApi, ShowStatusText, void(RUNVEX_CALL*)(const RvChar*));
SIGNATURE(HostApi, SetStatusText, void(RUNVEX_CALL*)(const RvChar*, int32_t));
#endif
