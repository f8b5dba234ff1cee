// Text files, file copies and tests, the shell, processes, the clipboard and the arguments of
// the running script. Nothing here reports a failure: a failed operation has no effect.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/text.h"
#include "desktop/keyboard.h"
#include "expr/value_obj.h"
#include "functions/builtins.h"
#include "functions/host.h"
#include "platform/desktop.h"
#include "run/run_state.h"

namespace runvex::functions {
namespace {

// A text file larger than this is treated as one that cannot be read: its text would not fit
// the program's memory sensibly, and reading it must not bring the player down.
constexpr long kMaxTextFileBytes = 256L << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Only regular files (or names not yet taken) are opened: opening a FIFO or a device would
// block the playing thread or never end.
File OpenFile(const std::u16string& name, const char* mode) {
  std::string path = base::Utf16ToUtf8(name);
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return nullptr;
  return File(std::fopen(path.c_str(), mode));
}

std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes.push_back(char(unit & 0xFF));
    bytes.push_back(char(unit >> 8));
  }
  return bytes;
}

bool WriteAll(std::FILE* f, const std::string& bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

std::u16string ReadTextFile(const std::u16string& name) {
  File f = OpenFile(name, "rb");
  if (!f) return std::u16string();
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return std::u16string();
  long length = std::ftell(f.get());
  if (length <= 0 || length > kMaxTextFileBytes) return std::u16string();
  std::rewind(f.get());
  std::string bytes(size_t(length), '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
  if (bytes.size() < 2) return std::u16string();
  if (uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    // A trailing odd byte forms a last unit whose high byte is 0.
    if (bytes.size() % 2) bytes.push_back('\0');
    return base::FromUtf16LeBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + 2,
                                  bytes.size() - 2);
  }
  return platform::CurrentAnsiCharset().ToUtf16(std::string_view(bytes.c_str()));
}

void AppendText(const std::u16string& name, const std::u16string& text) {
  File f = OpenFile(name, "a+b");
  if (!f) return;
  std::fseek(f.get(), 0, SEEK_END);
  if (std::ftell(f.get()) <= 0) {
    WriteAll(f.get(), "\xFF\xFE" + Utf16LeBytes(text));
    return;
  }
  std::rewind(f.get());
  unsigned char mark[2] = {0, 0};
  size_t got = std::fread(mark, 1, 2, f.get());
  // Writes in append mode always go to the end, wherever the read left the position.
  std::fseek(f.get(), 0, SEEK_END);
  if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
    WriteAll(f.get(), Utf16LeBytes(text));
    return;
  }
  std::string bytes;
  if (platform::CurrentAnsiCharset().FromUtf16(text, &bytes)) WriteAll(f.get(), bytes);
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
  if (File f = OpenFile(name, "wb")) WriteAll(f.get(), "\xFF\xFE" + Utf16LeBytes(ArgText(argv[1])));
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
