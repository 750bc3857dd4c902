/*
 * Detects character-device streams and switches stdin and stdout to untranslated bytes.
 */
#include <fcntl.h>
#include <io.h>

#include "host/terminal.h"

namespace qvx::host {

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void UseBinaryStdio() {
  // Text mode would turn CR LF into LF and end input at Ctrl+Z.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace qvx::host
