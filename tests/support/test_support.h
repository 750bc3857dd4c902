// Helpers every test may use: where the built binaries are, and scratch
// directories that clean up after themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace qvx::test {

namespace fs = std::filesystem;

// The directory holding the running test executable.
fs::path TestBinDir();
// The build's runnable layout: ZelSurface.dll, plugins/Quorvantix.dll,
// plugins/QuorvantixRes.ae.
fs::path DistDir();
// Test resource modules and other build-made fixtures.
fs::path FixtureDir();

Platform::WString ToWString(const fs::path& path);
fs::path FromWString(const Platform::WString& text);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace qvx::test
