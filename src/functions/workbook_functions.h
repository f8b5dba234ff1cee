// The workbook functions' objects: the one spreadsheet application of a session and the
// workbooks that workbook values hold. The application comes from the platform's spreadsheets
// (platform/services.h), started at the first XLS_Open or XLS_Create.
#pragma once

#include <memory>

#include "expr/values.h"
#include "platform/services.h"

namespace runvex::functions::workbook {

/// The session's application, or none. Shared with the workbooks opened in it, so that one
/// released after the library has gone (a value freed with the session's last cycles) finds
/// none rather than a dangling one.
struct Instance {
  std::unique_ptr<platform::SpreadsheetApplication> application;
  /// Asks the application to end and drops it.
  void Quit();
};

/// The workbook an ExprItem_Workbook holds. Its end is the release of the last workbook value:
/// the workbook is closed, and the application quits when no workbook is left open in it.
class Workbook : public expr::WorkbookObject {
 public:
  Workbook(std::shared_ptr<Instance> instance, std::unique_ptr<platform::SpreadsheetWorkbook> book)
      : instance_(std::move(instance)), book_(std::move(book)) {}
  ~Workbook() override;
  platform::SpreadsheetWorkbook& book() { return *book_; }

 private:
  std::shared_ptr<Instance> instance_;
  std::unique_ptr<platform::SpreadsheetWorkbook> book_;
};

}  // namespace runvex::functions::workbook
