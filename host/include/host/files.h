// Files as the tool reads and writes them: whole-file reads, and outputs that
// appear under their name only once they are complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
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

// Writes to a temporary file beside the target and renames it over the
// target in Commit(); without Commit() the temporary is removed, so a failed
// run never leaves a partial file under the output's name.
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
  fs::path target_;
  fs::path temp_;
  std::ofstream out_;
  bool committed_ = false;
};

// Writes bytes to a file through AtomicOutputFile.
void WriteFileAtomically(const fs::path& path,
                         const std::vector<uint8_t>& bytes);

}  // namespace qvx::host
