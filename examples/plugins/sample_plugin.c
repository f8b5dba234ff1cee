/* A sample plug-in for the Runvex player, built against the public header only.
 *
 * Placed as PLUGIN/Sample.plx beside a player, it offers to scripts:
 *   Sample.Add(a, b)       the sum of two numbers
 *   Sample.Greet(name)     the text "Hello, <name>!"
 *   Sample.Remember(obj)   keeps a reference to any value (objects by identity)
 *   Sample.Same(obj)       True when obj is the value last remembered
 *   Sample.Recall()        the value last remembered, the very object
 *   Sample.Status(text)    the status text shown after the current step
 * Its run hooks append "run-start" and "run-end stopped=<flag>" lines to the file named by the
 * environment variable RUNVEX_PLUGIN_LOG, when it is set.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "runvex/plugin.h"

#if defined(_WIN32)
#define SAMPLE_EXPORT __declspec(dllexport)
#else
#define SAMPLE_EXPORT __attribute__((visibility("default")))
#endif

static int32_t RUNVEX_CALL Init(void);
static void RUNVEX_CALL RunStart(void);
static void RUNVEX_CALL RunEnd(int32_t stopped_by_hotkey);

/* The module record the player looks for; it writes the host table before calling Init. */
SAMPLE_EXPORT FunctionModule _PLUGIN = {
    .version = RV_INTERFACE_VERSION, .init = Init, .run_start = RunStart, .run_end = RunEnd};

#define HOST (_PLUGIN.host)

/* The value Remember keeps, with the plug-in's own reference. */
static Value_Obj* remembered = NULL;

static void Log(const char* line) {
  const char* path = getenv("RUNVEX_PLUGIN_LOG");
  FILE* f;
  if (path == NULL || *path == 0) return;
  f = fopen(path, "a");
  if (f == NULL) return;
  fprintf(f, "%s\n", line);
  fclose(f);
}

static size_t TextLength(const RvChar* s) {
  size_t n = 0;
  if (s != NULL)
    while (s[n] != 0) ++n;
  return n;
}

static Value_Obj** RUNVEX_CALL Add(Value_Obj** result, int32_t argc, Value_Obj** argv) {
  *result = argc < 2 ? NULL : HOST.NewNumber(HOST.GetNumber(argv[0]) + HOST.GetNumber(argv[1]));
  return result;
}

static Value_Obj** RUNVEX_CALL Greet(Value_Obj** result, int32_t argc, Value_Obj** argv) {
  static const RvChar kHello[] = u"Hello, ";
  static const RvChar kEnd[] = u"!";
  RvChar* name = NULL;
  RvChar* text;
  size_t hello = TextLength(kHello), length;
  *result = NULL;
  if (argc < 1) return result;
  HOST.GetText(argv[0], &name);
  length = TextLength(name);
  text = (RvChar*)malloc((hello + length + 2) * sizeof(RvChar));
  if (text != NULL) {
    memcpy(text, kHello, hello * sizeof(RvChar));
    if (length) memcpy(text + hello, name, length * sizeof(RvChar));
    text[hello + length] = kEnd[0];
    text[hello + length + 1] = 0;
    *result = HOST.NewText(text);
    free(text);
  }
  HOST.FreeMem(name);
  return result;
}

static Value_Obj** RUNVEX_CALL Remember(Value_Obj** result, int32_t argc, Value_Obj** argv) {
  *result = NULL;
  if (argc < 1) return result;
  /* The caller releases its wrappers after the call: keeping one takes a reference of our own. */
  HOST.AddRef(argv[0]);
  if (remembered != NULL) HOST.Release(remembered);
  remembered = argv[0];
  return result;
}

static Value_Obj** RUNVEX_CALL Same(Value_Obj** result, int32_t argc, Value_Obj** argv) {
  *result = argc < 1 ? NULL : HOST.NewBool(remembered != NULL && HOST.ValuesEqual(remembered, argv[0]));
  return result;
}

static Value_Obj** RUNVEX_CALL Recall(Value_Obj** result, int32_t argc, Value_Obj** argv) {
  (void)argc;
  (void)argv;
  /* The result slot carries one reference of its own. */
  *result = remembered != NULL ? HOST.AddRef(remembered) : NULL;
  return result;
}

static Value_Obj** RUNVEX_CALL Status(Value_Obj** result, int32_t argc, Value_Obj** argv) {
  RvChar* text = NULL;
  *result = NULL;
  if (argc < 1) return result;
  HOST.GetText(argv[0], &text);
  if (text != NULL) HOST.SetStatusText(text, 0);
  HOST.FreeMem(text);
  return result;
}

enum { kFunctionCount = 6 };
static FunctionDesc descriptors[kFunctionCount];
static FunctionDesc* table[kFunctionCount];

static void Describe(int i, const RvChar* name, FunctionCallback callback, int32_t result_kind,
                     const RvChar* p1, int32_t k1, const RvChar* p2, int32_t k2) {
  FunctionDesc* d = &descriptors[i];
  memset(d, 0, sizeof *d);
  d->name = name;
  d->callback = callback;
  d->result_kind = result_kind;
  if (p1 != NULL) {
    d->params[d->param_count].name = p1;
    d->params[d->param_count++].kind = k1;
  }
  if (p2 != NULL) {
    d->params[d->param_count].name = p2;
    d->params[d->param_count++].kind = k2;
  }
  table[i] = d;
}

static int32_t RUNVEX_CALL Init(void) {
  Describe(0, u"Add", Add, RV_KIND_NUMBER, u"A", RV_KIND_NUMBER, u"B", RV_KIND_NUMBER);
  Describe(1, u"Greet", Greet, RV_KIND_TEXT, u"Name", RV_KIND_TEXT, NULL, 0);
  Describe(2, u"Remember", Remember, RV_KIND_NONE, u"Object", RV_KIND_NONE, NULL, 0);
  Describe(3, u"Same", Same, RV_KIND_BOOL, u"Object", RV_KIND_NONE, NULL, 0);
  Describe(4, u"Recall", Recall, RV_KIND_VALUE, NULL, 0, NULL, 0);
  Describe(5, u"Status", Status, RV_KIND_NONE, u"Text", RV_KIND_TEXT, NULL, 0);
  _PLUGIN.function_count = kFunctionCount;
  _PLUGIN.functions = table;
  return 1;
}

static void RUNVEX_CALL RunStart(void) { Log("run-start"); }

static void RUNVEX_CALL RunEnd(int32_t stopped_by_hotkey) {
  char line[32];
  snprintf(line, sizeof line, "run-end stopped=%d", (int)stopped_by_hotkey);
  Log(line);
  /* Values live no longer than the run that made them. */
  if (remembered != NULL) {
    HOST.Release(remembered);
    remembered = NULL;
  }
}
