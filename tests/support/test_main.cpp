// The main of every test executable. QVX_CPU_MASK (plain, sse2, ssse3,
// avx2, avx512 or all) narrows the kernel tiers this executable's own copy
// of the kernels may choose, so the whole suite can run on the lower tiers
// of a machine that has more. Binaries the tests load keep their own copy
// and choose from everything the processor offers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "kernels/cpu.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (const char* tier = std::getenv("QVX_CPU_MASK")) {
    uint32_t mask = 0;
    if (!qvx::kernels::CpuMaskForTier(tier, &mask)) {
      std::fprintf(stderr,
                   "QVX_CPU_MASK=%s: not one of plain, sse2, ssse3, avx2, "
                   "avx512, all\n",
                   tier);
      return 2;
    }
    qvx::kernels::SetCpuMask(mask);
  }
  std::printf("kernel tiers: up to %s\n",
              qvx::kernels::HighestTierName(qvx::kernels::CpuFlags()));
  return RUN_ALL_TESTS();
}
