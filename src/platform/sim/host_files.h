// The real system's program path, application-data folder and libraries that the sim passes
// through: the Linux services' or, in the Windows build, the Windows ones. The two offer the
// same operations.
#pragma once

#ifdef _WIN32
#include "platform/winsys/files.h"
namespace runvex::platform::sim {
namespace host = winsys;
}
#else
#include "platform/posix/files.h"
namespace runvex::platform::sim {
namespace host = posix;
}
#endif
