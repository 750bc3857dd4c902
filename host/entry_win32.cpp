// On Windows the narrow arguments are in the ANSI code page, which cannot
// spell most file names: the tool takes the UTF-16 ones and works in UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tool_entry.h"

namespace {

// The tool writes UTF-8; a console shows it as such only in code page
// 65001. The console's own page comes back when the tool ends, so the
// shell it was started from is left as it was. Redirected output is UTF-8
// bytes either way.
class Utf8Console {
 public:
  Utf8Console() : previous_(GetConsoleOutputCP()) {
    if (previous_ != 0 && previous_ != CP_UTF8)
      changed_ = SetConsoleOutputCP(CP_UTF8) != 0;
  }
  ~Utf8Console() {
    if (changed_) SetConsoleOutputCP(previous_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT previous_;
  bool changed_ = false;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Windows bounds the command line (32767 units) and terminates each
  // argument; a lone surrogate becomes U+FFFD and so names no file.
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i)
    args.push_back(Platform::Utf16ToUtf8(Platform::WStringView(argv[i])));
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const Utf8Console console;
  // Lines end in "\n" as on every other system: the commands that stream
  // set binary output anyway, and one tool should not end its lines two ways.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return qvx::host::RunTool(argc, pointers.data());
}
