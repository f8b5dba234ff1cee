// CalculateExpression: arithmetic written as text, evaluated by the calculator at play time.
#include "expr/calculator.h"
#include "functions/builtins.h"
#include "functions/host.h"

namespace runvex::functions {

RUNVEX_BUILTIN(CalculateExpression) {
  if (argc < 1) return ReturnNothing(result);
  RvChar* text = nullptr;
  Host().GetText(argv[0], &text);
  if (!text) return ReturnNothing(result);
  std::u16string expression(text);
  Host().FreeMem(text);
  // Every calculator error, nesting too deep included, gives nothing.
  std::optional<double> value = expr::CalculateText(expression);
  if (!value) return ReturnNothing(result);
  return Return(result, Host().NewNumber(*value));
}

}  // namespace runvex::functions
