/* A plug-in for the loader tests, written in C against the public header. Compile definitions
 * make the variants the loader must refuse: TEST_VERSION (default 51), TEST_INIT_RESULT
 * (default 1), TEST_NO_INIT, TEST_NO_EXPORT. */
#include <stddef.h>

#include "runvex/plugin.h"

#ifndef TEST_VERSION
#define TEST_VERSION 51
#endif
#ifndef TEST_INIT_RESULT
#define TEST_INIT_RESULT 1
#endif

/* Without the export the record is the library's own, invisible to the loader. */
#ifdef TEST_NO_EXPORT
#define PLUGIN_STORAGE static
#else
#define PLUGIN_STORAGE
#endif

/* Unused in the variant without init, which leaves it out of the record. */
static int32_t Init(void) __attribute__((unused));
static void RunStart(void);
static void RunEnd(int32_t stopped);

#ifdef TEST_NO_INIT
#define INIT_ENTRY NULL
#else
#define INIT_ENTRY Init
#endif

/* The host writes the HostApi entries before it calls init; init fills the count and the list. */
PLUGIN_STORAGE FunctionModule _PLUGIN = {TEST_VERSION, 0, NULL, INIT_ENTRY, NULL, RunStart, RunEnd, {0}};
static int32_t starts = 0;
static int32_t last_end = -1;

static const RvChar kTrim[] = {'T', 'r', 'i', 'm', 0};
static const RvChar kArgCount[] = {'A', 'r', 'g', 'C', 'o', 'u', 'n', 't', 0};
static const RvChar kStarts[] = {'S', 't', 'a', 'r', 't', 's', 0};
static const RvChar kLastEnd[] = {'L', 'a', 's', 't', 'E', 'n', 'd', 0};
static const RvChar kLowercase[] = {'L', 'o', 'w', 'e', 'r', 'c', 'a', 's', 'e', 0};
static const RvChar kHidden[] = {'H', 'i', 'd', 'd', 'e', 'n', 0};
static const RvChar kFirst[] = {'f', 'i', 'r', 's', 't', 0};
static const RvChar kSecond[] = {'s', 'e', 'c', 'o', 'n', 'd', 0};
static const RvChar kPlugin[] = {'p', 'l', 'u', 'g', '-', 'i', 'n', 0};

static Value_Obj** ReturnText(Value_Obj** result, const RvChar* text) {
  *result = _PLUGIN.host.NewText(text);
  return result;
}
static Value_Obj** ReturnNumber(Value_Obj** result, double v) {
  *result = _PLUGIN.host.NewNumber(v);
  return result;
}

static Value_Obj** FirstTrim(Value_Obj** result, int32_t argc, Value_Obj** argv) { return ReturnText(result, kFirst); }
static Value_Obj** SecondTrim(Value_Obj** result, int32_t argc, Value_Obj** argv) { return ReturnText(result, kSecond); }
static Value_Obj** Lowercase(Value_Obj** result, int32_t argc, Value_Obj** argv) { return ReturnText(result, kPlugin); }
static Value_Obj** Hidden(Value_Obj** result, int32_t argc, Value_Obj** argv) { return ReturnText(result, kPlugin); }

/* argc * 10, plus 1 when the argument pointer is null; each argument's text length is added
 * times 100, so the test sees that every wrapper arrived readable. */
static Value_Obj** ArgCount(Value_Obj** result, int32_t argc, Value_Obj** argv) {
  double v = argc * 10 + (argv == NULL ? 1 : 0);
  int32_t i;
  for (i = 0; i < argc; ++i) {
    RvChar* text = NULL;
    size_t n = 0;
    _PLUGIN.host.GetText(argv[i], &text);
    if (text) {
      while (text[n]) ++n;
      _PLUGIN.host.FreeMem(text);
    }
    v += 100.0 * (double)n;
  }
  return ReturnNumber(result, v);
}
static Value_Obj** Starts(Value_Obj** result, int32_t argc, Value_Obj** argv) { return ReturnNumber(result, starts); }
static Value_Obj** LastEnd(Value_Obj** result, int32_t argc, Value_Obj** argv) { return ReturnNumber(result, last_end); }

static void RunStart(void) { ++starts; }
static void RunEnd(int32_t stopped) { last_end = stopped; }

static FunctionDesc descs[7];
static FunctionDesc* table[7];

static void Describe(int i, const RvChar* name, FunctionCallback callback) {
  descs[i].name = name;
  descs[i].callback = callback;
  descs[i].result_kind = RV_KIND_TEXT;
  table[i] = &descs[i];
}

static int32_t Init(void) {
  Describe(0, kTrim, FirstTrim);
  Describe(1, kTrim, SecondTrim); /* the same name again: the later one wins */
  Describe(2, kArgCount, ArgCount);
  Describe(3, kStarts, Starts);
  Describe(4, kLastEnd, LastEnd);
  Describe(5, kLowercase, Lowercase);
  Describe(6, kHidden, Hidden);
  table[6] = NULL; /* the list ends here although the count says 7 */
  _PLUGIN.function_count = 7;
  _PLUGIN.functions = table;
  return TEST_INIT_RESULT;
}
