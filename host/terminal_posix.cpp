/*
 * Asks POSIX about terminals; its streams need no binary mode.
 */
#include <unistd.h>

#include "host/terminal.h"

namespace qvx::host {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

void UseBinaryStdio() {}

}  // namespace qvx::host
