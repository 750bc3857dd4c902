/*
 * Finds the build's directories from the running executable's own path, so the working directory
 * doesn't matter, and makes uniquely named scratch directories that their owner deletes.
 */
#include "tests/support/test_support.h"

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>

namespace qvx::test {

Platform::WString ToWString(const fs::path& path) {
  const std::u16string text = path.u16string();
  return Platform::WString(text.begin(), text.end());
}

fs::path FromWString(const Platform::WString& text) {
  return fs::path(std::u16string(text.begin(), text.end()));
}

fs::path TestBinDir() {
  Platform::WChar buffer[4096] = {};
  const uint32_t n =
      Platform::GetModuleFileNameW(Platform::CurrentModule(), buffer, 4096);
  if (n == 0) throw std::runtime_error("own path unavailable");
  return FromWString(Platform::WString(buffer, n)).parent_path();
}

// With the executable in out/bin, this gives out/dist.
fs::path DistDir() { return TestBinDir().parent_path() / "dist"; }

fs::path FixtureDir() { return TestBinDir().parent_path() / "fixtures"; }

ScratchDir::ScratchDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device seed;
  const auto stamp =
      std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate =
        fs::temp_directory_path() /
        ("qvx-test-" + std::to_string(seed()) + "-" + std::to_string(stamp) +
         "-" + std::to_string(counter++));
    std::error_code error;
    // False for a directory that already exists as well as for an error, so another owner's
    // directory is never adopted and later deleted; the next attempt draws a new name.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir() {
  // Takes the file system's failure as a code, since an exception leaving a destructor would end
  // the program.
  std::error_code error;
  fs::remove_all(path_, error);
}

}  // namespace qvx::test
