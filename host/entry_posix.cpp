// Arguments on POSIX are bytes as the user typed them: UTF-8 in any locale
// the tool supports.
#include "tool_entry.h"

int main(int argc, char** argv) { return qvx::host::RunTool(argc, argv); }
