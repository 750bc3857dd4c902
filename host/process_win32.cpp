#include <windows.h>

#include "host/files.h"
#include "host/process.h"

namespace qvx::host {

// The Windows heap has no such queue to avoid.
void TuneHeapForLargeFrames() {}

namespace {

// Runs on a thread of its own; the tool ends as the event would end it
// once this returns FALSE.
BOOL WINAPI OnConsoleEvent(DWORD) {
  RemoveTemporaries();
  return FALSE;
}

}  // namespace

void RemoveTemporariesOnInterrupt() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void RemoveFileNow(const std::filesystem::path::value_type* path) {
  DeleteFileW(path);
}

bool SyncFile(const std::filesystem::path& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool synced = FlushFileBuffers(file) != 0;
  return CloseHandle(file) != 0 && synced;
}

// Windows keeps a file's access in its security descriptor, which a new
// file inherits from its directory as the old one did.
void CopyMode(const std::filesystem::path&, const std::filesystem::path&) {}

}  // namespace qvx::host
