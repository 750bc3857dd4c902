#include "host/files.h"

#include <atomic>
#include <chrono>
#include <random>

#include "host/host_error.h"

namespace qvx::host {

std::string PathText(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path PathFromArg(const std::string& arg) {
  return fs::path(std::u8string(arg.begin(), arg.end()));
}

std::vector<uint8_t> ReadWholeFile(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error))
    throw HostError("input " + PathText(path) + " does not exist");
  if (fs::is_directory(path, error))
    throw HostError("input " + PathText(path) + " is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostError("cannot open " + PathText(path) + " for reading");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw HostError("cannot read " + PathText(path));
  return bytes;
}

AtomicOutputFile::AtomicOutputFile(const fs::path& target) : target_(target) {
  static std::atomic<unsigned> counter{0};
  std::error_code error;
  if (fs::is_directory(target_, error))
    throw HostError("output " + PathText(target_) + " is a directory");
  const fs::path dir =
      target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  if (!fs::is_directory(dir, error))
    throw HostError("cannot write " + PathText(target_) + ": directory " +
                    PathText(dir) + " does not exist");
  std::random_device seed;
  const std::string stem = "." + PathText(target_.filename()) + ".part-";
  temp_ = dir / PathFromArg(stem + std::to_string(seed() % 1000000) + "-" +
                            std::to_string(counter++));
  out_.open(temp_, std::ios::binary | std::ios::trunc);
  if (!out_)
    throw HostError("cannot write " + PathText(target_) +
                    ": the directory is not writable");
}

AtomicOutputFile::~AtomicOutputFile() {
  if (committed_) return;
  if (out_.is_open()) out_.close();
  std::error_code error;
  fs::remove(temp_, error);
}

void AtomicOutputFile::Commit() {
  out_.flush();
  const bool written = bool(out_);
  out_.close();
  if (!written || out_.fail())
    throw HostError("cannot write " + PathText(target_) +
                    " (disk full or write error)");
  std::error_code error;
  fs::rename(temp_, target_, error);
  if (error)
    throw HostError("cannot write " + PathText(target_) + ": " +
                    error.message());
  committed_ = true;
}

void WriteFileAtomically(const fs::path& path,
                         const std::vector<uint8_t>& bytes) {
  AtomicOutputFile file(path);
  file.stream().write(reinterpret_cast<const char*>(bytes.data()),
                      std::streamsize(bytes.size()));
  file.Commit();
}

}  // namespace qvx::host
