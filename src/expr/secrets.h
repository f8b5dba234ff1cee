// Secrets kept off the screen: descriptions and step lines show a script's literal arguments, so
// the password of a database connection is shown as a mask there. Only what is shown changes;
// the stored bytes and the values that evaluation uses stay as written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runvex::expr {

/// What a hidden secret shows as, wherever one is hidden.
inline constexpr std::u16string_view kSecretMask = u"***";

/// The text with the value of every password key of a connection string replaced by
/// kSecretMask. A key starts the text or follows a ';', blanks around it allowed, and is "PWD"
/// or "Password" or ends in " Password" ("Jet OLEDB:Database Password"), each also with a
/// number after it ("PASSWORD1"), in any case, as ADO and ODBC read keys. The value of
/// psqlODBC's "Pqopt" keeps its libpq options but for the value of their "password". The value runs to the next ';'; one that opens with '{' (ODBC) or a quote
/// (ADO) runs at least to its closing brace or quote ("}}" and doubled quotes stand inside),
/// and to the end when it is never closed. Blanks before a value are kept, an empty value is
/// left empty, and everything else is unchanged.
std::u16string MaskConnectionSecrets(std::u16string_view text);

/// Whether a password value runs to the end of the text ("DSN=x;PWD=", "PWD=abc"): what is
/// joined after it continues the secret.
bool EndsInSecretValue(std::u16string_view text);

/// Display texts hide secrets only while one of these lives. Descriptions and step lines are
/// built under one; everywhere else (NamedData_Print, trees compared by their texts) a value
/// keeps the text it was written with.
class ScopedSecretMask {
 public:
  ScopedSecretMask();
  ~ScopedSecretMask();
  ScopedSecretMask(const ScopedSecretMask&) = delete;
  ScopedSecretMask& operator=(const ScopedSecretMask&) = delete;
  static bool active();
};

/// Whether argument `index` (from 0) of a call of `full_name` is a secret whose display is
/// kSecretMask: the Password of Database_ConnectSQL.
bool IsSecretArgument(std::u16string_view full_name, size_t index);

}  // namespace runvex::expr
