// The spreadsheet application on Windows: Excel, through its automation object
// "Excel.Application", called by the dispatch identifiers of Excel's type library (com.h).
#pragma once

#include <memory>

#include "platform/services.h"

namespace runvex::platform::win32 {

/// Starts Excel (a local server, or whatever server the program identifier names) with its
/// alerts off, so that no call waits for a dialog.
class ExcelSpreadsheets : public Spreadsheets {
 public:
  std::unique_ptr<SpreadsheetApplication> Start() override;
};

}  // namespace runvex::platform::win32
