// The two console facts the tool needs that differ between systems; the
// build picks terminal_posix.cpp or terminal_win32.cpp.
#pragma once

#include <cstdio>

namespace qvx::host {

bool IsTerminal(std::FILE* stream);
// Binary mode for standard input and output, so that streams piped through
// the tool pass unchanged (Windows would otherwise translate newlines).
void UseBinaryStdio();

}  // namespace qvx::host
