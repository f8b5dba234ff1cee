// UNIMPLEMENTED skeleton: replaced by the real component.
#include "platform/x11/ui.h"

namespace runvex::platform::x11 {

Ui::Ui(Connection& x) : x_(x) {}
Ui::~Ui() {}
int32_t Ui::MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t style) { return 0; }
bool Ui::InputBox(const std::u16string& caption, const std::u16string& prompt, std::u16string* value) { return false; }
void Ui::RunShutdownDialog(const std::u16string& action, int32_t seconds, ShutdownDialogController& controller) {  }
void Ui::CreateProgressWindow() {  }
void Ui::DestroyProgressWindow() {  }
void Ui::SetProgressLine(int32_t line, const std::u16string& text) {  }
void Ui::ShowProgressWindow(bool show) {  }
bool Ui::IsProgressWindowVisible() { return false; }
Rect Ui::ProgressWindowRect() { return {}; }
void Ui::MoveProgressWindow(int32_t x, int32_t y) {  }

}  // namespace runvex::platform::x11
