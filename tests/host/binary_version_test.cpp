// The versions the tool reads from the binaries of the layout: the built
// files carry the project's version, and a damaged file yields none.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/binary_version.h"
#include "host/files.h"
#include "tests/support/test_support.h"

namespace qvx::host {
namespace {

std::vector<uint8_t> DistFile(const char* relative) {
  return ReadWholeFile(test::DistDir() / relative);
}

// The module and the surface library are ELF on Linux and PE on Windows;
// the resource module is PE everywhere, so both readers run on both.
TEST(BinaryVersion, EveryBinaryOfTheDistCarriesTheProjectVersion) {
  for (const char* file : {"plugins/Quorvantix.dll", "ZelSurface.dll",
                           "plugins/QuorvantixRes.ae"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(BinaryVersion(DistFile(file)), QVX_PROJECT_VERSION);
    EXPECT_EQ(BinaryVersionOfFile(test::DistDir() / file), QVX_PROJECT_VERSION);
  }
  EXPECT_EQ(BinaryVersionOfFile(test::DistDir() / "no-such.dll"), std::nullopt);
}

// Every truncation of a real file, and a file whose version block has lost
// its signature, must give nothing rather than read past the end.
TEST(BinaryVersion, DamagedFilesGiveNone) {
  for (const char* file : {"ZelSurface.dll", "plugins/QuorvantixRes.ae"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> image = DistFile(file);
    ASSERT_TRUE(BinaryVersion(image));
    for (size_t size = 0; size < image.size(); size += 1 + size / 3) {
      SCOPED_TRACE(size);
      const std::vector<uint8_t> cut(image.begin(), image.begin() + size);
      const std::optional<std::string> version = BinaryVersion(cut);
      // An ELF file keeps its section headers at its end, so only the
      // whole file has them; a PE file's resources may end before its end.
      if (version) {
        EXPECT_EQ(*version, QVX_PROJECT_VERSION);
      }
    }
  }
  std::vector<uint8_t> resources = DistFile("plugins/QuorvantixRes.ae");
  const uint8_t signature[] = {0xBD, 0x04, 0xEF, 0xFE};
  auto at = std::search(resources.begin(), resources.end(),
                        std::begin(signature), std::end(signature));
  ASSERT_NE(at, resources.end());
  *at = 0;
  EXPECT_EQ(BinaryVersion(resources), std::nullopt);
  EXPECT_EQ(BinaryVersion(std::vector<uint8_t>{'M', 'Z'}), std::nullopt);
  EXPECT_EQ(BinaryVersion(std::vector<uint8_t>{0x7f, 'E', 'L', 'F'}),
            std::nullopt);
}

}  // namespace
}  // namespace qvx::host
