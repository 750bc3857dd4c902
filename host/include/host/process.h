// Process-wide settings for the tool; the build picks process_posix.cpp or
// process_win32.cpp.
#pragma once

#include <cstddef>
#include <filesystem>

namespace qvx::host {

// Every frame makes several buffers of megabytes (the tool's and the
// module's surfaces). glibc serves those with mmap and munmap, and with
// several threads the kernel's address-space lock makes them queue; keeping
// them on the heap lets threads run in parallel.
void TuneHeapForLargeFrames();

// SIGINT, SIGTERM and SIGPIPE (on Windows Ctrl+C, Ctrl+Break and the
// console's closing) remove the temporary files in the making
// (RemoveTemporaries, files.h) and then end the tool as the signal would.
void RemoveTemporariesOnInterrupt();
// Removes a file; safe in a signal handler.
void RemoveFileNow(const std::filesystem::path::value_type* path);
// A file open for writing, created or emptied. On Windows it may be
// removed while open, as on POSIX, so that RemoveFileNow takes a temporary
// in the making; it goes once its handle closes.
struct WritableFile;
// Null when the file cannot be opened.
WritableFile* OpenForWriting(const std::filesystem::path& path);
// False unless every byte was written.
bool WriteToFile(WritableFile* file, const void* data, size_t size);
// Closes and frees it; false when the system reports an error on closing.
bool CloseFile(WritableFile* file);
// Puts a closed file's data on the disk; false when that fails.
bool SyncFile(const std::filesystem::path& path);
// The file's permissions onto another's, where the system has them.
void CopyMode(const std::filesystem::path& from,
              const std::filesystem::path& to);

}  // namespace qvx::host
