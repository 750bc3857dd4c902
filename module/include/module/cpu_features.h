// Processor features, read once at attach. Only HasSSE2 is consulted: the
// pixel kernels pick their plain form or a vector tier by it on every call
// (kernels/kernels.h), and tests may clear it to force the plain forms.
#pragma once

#include <cstdint>

namespace VideoEdit {

struct CpuFeatureFlags {
  int32_t HasMMX;
  int32_t HasSSE;
  int32_t HasSSE2;
};

extern CpuFeatureFlags CpuFeatures;

// CPUID leaf 1, EDX bits 23, 25 and 26.
void ReadCpuFeatures();

}  // namespace VideoEdit
