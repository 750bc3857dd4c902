#include "module/cpu_features.h"

#include "platform/platform.h"

namespace VideoEdit {

CpuFeatureFlags CpuFeatures = {0, 0, 0};

void ReadCpuFeatures() {
  const uint32_t edx = Platform::Cpuid(1).edx;
  CpuFeatures.HasMMX = (edx >> 23) & 1;
  CpuFeatures.HasSSE = (edx >> 25) & 1;
  CpuFeatures.HasSSE2 = (edx >> 26) & 1;
}

}  // namespace VideoEdit
