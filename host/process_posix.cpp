#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/files.h"
#include "host/process.h"

namespace qvx::host {

void TuneHeapForLargeFrames() {
  // Blocks up to 64 MB (a 4K frame's planes) come from the heap, and freed
  // memory up to 256 MB stays for the next frame.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

namespace {

void OnInterrupt(int signal) {
  RemoveTemporaries();
  // The status a shell expects of this signal: end by it.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

}  // namespace

void RemoveTemporariesOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGHUP})
    sigaddset(&action.sa_mask, signal);
  for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) {
    // A signal ignored from the start (SIGINT of a shell's background job,
    // nohup's SIGHUP) stays ignored.
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 &&
        before.sa_handler == SIG_IGN)
      continue;
    sigaction(signal, &action, nullptr);
  }
}

void RemoveFileNow(const std::filesystem::path::value_type* path) {
  unlink(path);
}

struct WritableFile {
  int fd;
};

WritableFile* OpenForWriting(const std::filesystem::path& path) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return new WritableFile{fd};
}

bool WriteToFile(WritableFile* file, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(file->fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= size_t(n);
  }
  return true;
}

bool CloseFile(WritableFile* file) {
  const bool closed = close(file->fd) == 0;
  delete file;
  return closed;
}

bool SyncFile(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced;
}

void CopyMode(const std::filesystem::path& from,
              const std::filesystem::path& to) {
  struct stat info {};
  if (stat(from.c_str(), &info) == 0) chmod(to.c_str(), info.st_mode & 07777);
}

}  // namespace qvx::host
