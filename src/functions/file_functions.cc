// Text files, file copies and tests, the shell, processes, the clipboard and the arguments of
// the running script. Nothing here reports a failure: a failed operation has no effect.
#include <string>

#include "base/text.h"
#include "desktop/keyboard.h"
#include "expr/value_obj.h"
#include "functions/builtins.h"
#include "functions/host.h"
#include "platform/desktop.h"
#include "platform/services.h"
#include "run/run_state.h"

namespace runvex::functions {
namespace {

// A text file larger than this is treated as one that cannot be read: its text would not fit
// the program's memory sensibly, and reading it must not bring the player down.
constexpr uint64_t kMaxTextFileBytes = uint64_t(256) << 20;

std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes.push_back(char(unit & 0xFF));
    bytes.push_back(char(unit >> 8));
  }
  return bytes;
}

bool HasUtf16Mark(const std::string& bytes) {
  return bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE;
}

std::u16string ReadTextFile(const std::u16string& name) {
  std::string bytes;
  if (!platform::CurrentFiles().ReadFile(name, kMaxTextFileBytes, &bytes, nullptr)) return std::u16string();
  if (bytes.size() < 2) return std::u16string();
  if (HasUtf16Mark(bytes)) {
    // A trailing odd byte forms a last unit whose high byte is 0.
    if (bytes.size() % 2) bytes.push_back('\0');
    return base::FromUtf16LeBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + 2,
                                  bytes.size() - 2);
  }
  return platform::CurrentAnsiCharset().ToUtf16(std::string_view(bytes.c_str()));
}

void AppendText(const std::u16string& name, const std::u16string& text) {
  platform::Files& files = platform::CurrentFiles();
  const platform::FileStatus status = files.Stat(name);
  if (status.kind != platform::FileKind::kNone && status.kind != platform::FileKind::kRegular) return;
  if (status.size == 0) {
    files.WriteFile(name, "\xFF\xFE" + Utf16LeBytes(text), platform::WriteMode::kAppend, nullptr);
    return;
  }
  std::string mark;
  if (files.ReadFileStart(name, 2, &mark) && HasUtf16Mark(mark)) {
    files.WriteFile(name, Utf16LeBytes(text), platform::WriteMode::kAppend, nullptr);
    return;
  }
  std::string bytes;
  if (platform::CurrentAnsiCharset().FromUtf16(text, &bytes))
    files.WriteFile(name, bytes, platform::WriteMode::kAppend, nullptr);
}

Value_Obj* NewText(const std::u16string& text) { return Host().NewText(text.c_str()); }

}  // namespace

RUNVEX_BUILTIN(LoadTextFile) {
  if (argc < 1) return ReturnNothing(result);
  std::u16string name = ArgText(argv[0]);
  if (name.empty()) return ReturnNothing(result);
  return Return(result, NewText(ReadTextFile(name)));
}

RUNVEX_BUILTIN(SaveTextToFile) {
  if (argc < 2) return ReturnNothing(result);
  std::u16string name = ArgText(argv[0]);
  if (name.empty()) return ReturnNothing(result);
  platform::CurrentFiles().WriteFile(name, "\xFF\xFE" + Utf16LeBytes(ArgText(argv[1])),
                                     platform::WriteMode::kReplace, nullptr);
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(AppendTextToFile) {
  if (argc < 2) return ReturnNothing(result);
  std::u16string name = ArgText(argv[0]);
  if (!name.empty()) AppendText(name, ArgText(argv[1]));
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(CopyFile) {
  if (argc < 2) return ReturnNothing(result);
  std::u16string from = ArgText(argv[0]);
  std::u16string to = ArgText(argv[1]);
  if (!from.empty() && !to.empty()) {
    uint32_t error = 0;
    platform::Current().CopyFile(from, to, /*overwrite=*/true, &error);
  }
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(DeleteFile) {
  if (argc < 1) return ReturnNothing(result);
  std::u16string name = ArgText(argv[0]);
  if (!name.empty()) {
    uint32_t error = 0;
    platform::Current().DeleteFile(name, &error);
  }
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(IsFileExist) {
  if (argc < 1) return ReturnNothing(result);
  std::u16string name = ArgText(argv[0]);
  if (name.empty()) return ReturnNothing(result);
  return Return(result, Host().NewBool(platform::Current().PathExists(name) ? 1 : 0));
}

RUNVEX_BUILTIN(ExecuteFile) {
  if (argc < 1) return ReturnNothing(result);
  std::u16string name = ArgText(argv[0]);
  if (!name.empty()) platform::Current().ShellOpen(u"open", name, u"", platform::kShowDefault5);
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(TaskKill) {
  if (argc < 1) return Return(result, Host().NewNumber(0));
  std::u16string image = ArgText(argv[0]);
  // The name goes to the boundary as it is: no command text is ever built from it.
  if (!image.empty()) platform::Current().EndProcesses(image);
  return ReturnNothing(result);
}

RUNVEX_BUILTIN(GetClipboardText) { return Return(result, NewText(desktop::GetClipboardText())); }

RUNVEX_BUILTIN(SetClipboardText) {
  if (argc < 1) return ReturnNothing(result);
  desktop::SetClipboardText(ArgText(argv[0]));
  return ReturnNothing(result);
}

// The arguments are the stored values of the invocation themselves, which the host table cannot
// wrap; the wrapper is made directly.
RUNVEX_BUILTIN(GetScriptArg) {
  if (argc < 1) return Return(result, Host().NewNumber(0));
  int32_t index = ArgNum(argv[0]);
  const std::vector<expr::ItemRef>* arguments = run::RunState::Current().script_arguments;
  if (!arguments) return ReturnNothing(result);
  const std::vector<expr::ItemRef>& args = *arguments;
  if (index < 1 || size_t(index) > args.size()) return ReturnNothing(result);
  return Return(result, expr::WrapValue(args[size_t(index) - 1]).detach());
}

RUNVEX_BUILTIN(GetScriptArgCount) {
  const std::vector<expr::ItemRef>* arguments = run::RunState::Current().script_arguments;
  size_t count = arguments ? arguments->size() : 0;
  return Return(result, Host().NewNumber(double(count)));
}

}  // namespace runvex::functions
