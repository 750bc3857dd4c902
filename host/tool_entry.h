// The tool behind its entry point: entry_posix.cpp and entry_win32.cpp hand
// it the arguments in UTF-8, whatever form the system gives them in.
#pragma once

namespace qvx::host {

int RunTool(int argc, char** argv);

}  // namespace qvx::host
