// ADO connections of the Windows player: "ADODB.Connection" driven through IDispatch by the
// dispatch identifiers of ADO's type library, which every ADO since 2.0 keeps, whatever OLE DB
// provider the connection string names. Nothing here records or shows a connection string: it
// may hold a password.
#pragma once

#include <memory>
#include <string>

#include "platform/services.h"
#include "platform/winsys/services.h"

namespace runvex::platform::win32 {

/// The Windows player's databases: ADO connections over "ADODB.Connection" (COM initialised at
/// the first), SQLite as every Windows program finds it.
class AdoDatabases : public winsys::SystemDatabases {
 public:
  /// Creates a Connection and opens it with the connection string (base::AdoConnectionString),
  /// no user name or password of its own; null when there is no ADO, or Open fails.
  std::unique_ptr<DatabaseConnection> Connect(const std::u16string& connection_string) override;
};

}  // namespace runvex::platform::win32
