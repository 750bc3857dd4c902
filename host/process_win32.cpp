#include <windows.h>

#include "host/files.h"
#include "host/process.h"

namespace qvx::host {

// The Windows heap has no such queue to avoid.
void TuneHeapForLargeFrames() {}

namespace {

// Runs on a thread of its own. The tool ends here, with the status the
// event gives, rather than through the next handler: other threads may be
// waiting on input, and the temporaries go once the handles close.
BOOL WINAPI OnConsoleEvent(DWORD) {
  RemoveTemporaries();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void RemoveTemporariesOnInterrupt() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void RemoveFileNow(const std::filesystem::path::value_type* path) {
  DeleteFileW(path);
}

struct WritableFile {
  HANDLE handle;
};

WritableFile* OpenForWriting(const std::filesystem::path& path) {
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return new WritableFile{handle};
}

bool WriteToFile(WritableFile* file, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD piece = DWORD(size < (DWORD{1} << 30) ? size : DWORD{1} << 30);
    DWORD written = 0;
    if (!WriteFile(file->handle, at, piece, &written, nullptr) || written == 0)
      return false;
    at += written;
    size -= written;
  }
  return true;
}

bool CloseFile(WritableFile* file) {
  const bool closed = CloseHandle(file->handle) != 0;
  delete file;
  return closed;
}

bool SyncFile(const std::filesystem::path& path) {
  // Shared for deleting too, so that an interruption can still remove it.
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool synced = FlushFileBuffers(file) != 0;
  return CloseHandle(file) != 0 && synced;
}

// Windows keeps a file's access in its security descriptor, which a new
// file inherits from its directory as the old one did.
void CopyMode(const std::filesystem::path&, const std::filesystem::path&) {}

}  // namespace qvx::host
