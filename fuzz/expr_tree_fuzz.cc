// Stored expression trees from arbitrary bytes: read, show, copy, compare, write and read back,
// and evaluate with fresh variables.
#include <cstddef>
#include <cstdint>

#include "expr/expr_layer_test_util.h"
#include "expr/functions.h"
#include "expr/item.h"
#include "expr/variables.h"
#include "format/chunk.h"
#include "fuzz_check.h"

using namespace runvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  expr::testing::ExprLayer layer;
  layer.functions().LoadModules();
  expr::ItemRef tree = expr::ReadExprItem(data, size);
  if (!tree) return 0;
  (void)tree->DisplayText();
  (void)tree->MarkupText();
  (void)expr::TextOf(tree.get());
  (void)expr::NumberOf(tree.get());

  // A copy writes what its source writes, and the written form reads back to itself. (Display
  // texts may differ: collections show their identity.)
  format::ChunkWriter w;
  tree->Write(w);
  expr::ItemRef clone = tree->Clone();
  FUZZ_CHECK(clone && clone->kind() == tree->kind());
  format::ChunkWriter wc;
  clone->Write(wc);
  FUZZ_CHECK(wc.bytes() == w.bytes());
  expr::ItemRef again = expr::ReadExprItem(w.data(), w.size());
  FUZZ_CHECK(again && again->kind() == tree->kind());
  format::ChunkWriter wa;
  again->Write(wa);
  FUZZ_CHECK(wa.bytes() == w.bytes());

  // Evaluation never fails loudly; a tree may be evaluated more than once.
  expr::ItemRef value = expr::ValueOf(tree.get());
  (void)expr::TextOf(value.get());
  (void)expr::TruthOf(tree.get());
  return 0;
}
