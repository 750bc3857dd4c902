#include "module/cpu_features.h"

#include "kernels/cpu.h"

namespace VideoEdit {

CpuFeatureFlags CpuFeatures = {0, 0, 0};

// The processor's own bits; SSE2 also as far as the kernels' tier mask
// allows, which only tests narrow.
void ReadCpuFeatures() {
  const uint32_t edx = qvx::kernels::CpuidLeaf1Edx();
  CpuFeatures.HasMMX = (edx >> 23) & 1;
  CpuFeatures.HasSSE = (edx >> 25) & 1;
  CpuFeatures.HasSSE2 =
      ((edx >> 26) & 1) && (qvx::kernels::CpuMask() & qvx::kernels::kCpuSse2);
}

}  // namespace VideoEdit
