// The expression layer's state as a player session installs it, fresh, for the tests and fuzz
// targets of the layers that need no more: identity numbers, a function registry (over the
// module sources given) and variables, with the application messages recorded.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/app_message.h"
#include "base/installation.h"
#include "expr/functions.h"
#include "expr/values.h"
#include "expr/variables.h"

namespace runvex::expr::testing {

class ExprLayer {
 public:
  /// Application messages go to `handler`, or without one into messages().
  explicit ExprLayer(ModuleSources sources = {}, base::AppMessageHandler handler = {})
      : handler_(handler ? std::move(handler)
                         : base::AppMessageHandler([this](std::u16string_view t) { messages_.emplace_back(t); })),
        functions_(sources) {}

  FunctionRegistry& functions() { return functions_; }
  VariableStore& variables() { return variables_; }
  std::vector<std::u16string>& messages() { return messages_; }

 private:
  std::vector<std::u16string> messages_;
  base::Installation<&base::SetAppMessageHandler> handler_;
  IdentityTable identities_;
  base::Installation<&IdentityTable::SetCurrent> identities_installed_{&identities_};
  FunctionRegistry functions_;
  base::Installation<&FunctionRegistry::SetCurrent> functions_installed_{&functions_};
  VariableStore variables_;
  base::Installation<&VariableStore::SetCurrent> variables_installed_{&variables_};
};

/// Another fresh registry, installed over the layer's for the life of the object.
class FreshRegistry {
 public:
  explicit FreshRegistry(ModuleSources sources = {}) : registry_(sources) {}
  FunctionRegistry& registry() { return registry_; }

 private:
  FunctionRegistry registry_;
  base::Installation<&FunctionRegistry::SetCurrent> installed_{&registry_};
};

}  // namespace runvex::expr::testing
