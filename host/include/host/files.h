// Files as the tool reads and writes them: whole-file reads, and outputs that
// appear under their name only once they are complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace qvx::host {

namespace fs = std::filesystem;

// UTF-8 for messages, whatever the platform's native path form.
std::string PathText(const fs::path& path);
// A path from a command-line argument (UTF-8).
fs::path PathFromArg(const std::string& arg);

// Throws HostError when the file cannot be read.
std::vector<uint8_t> ReadWholeFile(const fs::path& path);

// What to do with an output that already exists: -y replaces it, -n never
// does, and by default the user is asked when there is a terminal to ask on.
enum class Overwrite { kAsk, kAlways, kNever };
void SetOverwrite(Overwrite policy);
// Returns when target may be written: it does not exist, -y was given, or
// the user agreed (asked once per target). Throws HostError otherwise.
// Commands call it before their work, so that nobody waits for a refusal;
// AtomicOutputFile calls it again when it opens and before it renames.
void ClaimOutput(const fs::path& target);

struct WritableFile;

// A stream's bytes to a file of the process layer (process.h), in large
// pieces; a write that fails makes the stream bad, as a full disk does.
class OutputFileBuf final : public std::streambuf {
 public:
  OutputFileBuf() = default;
  ~OutputFileBuf() override;
  OutputFileBuf(const OutputFileBuf&) = delete;
  OutputFileBuf& operator=(const OutputFileBuf&) = delete;

  bool open(const fs::path& path);
  bool is_open() const { return file_ != nullptr; }
  // Writes what is held and closes; false when either fails.
  bool close();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool Drain();

  WritableFile* file_ = nullptr;
  std::vector<char> buffer_;
  bool failed_ = false;
};

// Writes to a temporary file beside the target, puts it on the disk and
// renames it over the target in Commit(), keeping the target's mode; without
// Commit() the temporary is removed, also when the tool is interrupted
// (process.h), so a failed run never leaves a partial file under the
// output's name. A target that is no plain file of one name (a FIFO, a
// device, a symbolic link, a hard link) is written where it is. An existing
// target is replaced only as ClaimOutput allows.
class AtomicOutputFile {
 public:
  explicit AtomicOutputFile(const fs::path& target);
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  std::ostream& stream() { return out_; }
  // Flushes, closes and renames; throws HostError on any failure (the
  // temporary is then removed).
  void Commit();

 private:
  void Forget();

  fs::path target_;
  fs::path temp_;
  OutputFileBuf file_;
  std::ostream out_{&file_};
  void* slot_ = nullptr;  // the temporary's place in the interrupt's table
  bool inPlace_ = false;
  bool committed_ = false;
};

// Removes every temporary file of AtomicOutputFile still in the making;
// safe in a signal handler.
void RemoveTemporaries();

// Writes bytes to a file through AtomicOutputFile.
void WriteFileAtomically(const fs::path& path,
                         const std::vector<uint8_t>& bytes);

}  // namespace qvx::host
