// The one source of processor flags for every binary's pixel kernels: the
// module's CpuFeatures and the surface library's tier choices both read it.
//
// A flag is set only when the processor has the instructions and the system
// saves the registers they use. The mask narrows what the kernels may use;
// it starts with every tier allowed, and only tests narrow it, so that the
// plain and SSE2 forms run on a machine that has more.
#pragma once

#include <cstdint>
#include <string_view>

namespace qvx::kernels {

enum CpuFlag : uint32_t {
  kCpuSse2 = 1u << 0,
  kCpuSsse3 = 1u << 1,
  kCpuAvx2 = 1u << 2,
  // F, BW, VL and VBMI, with the system saving the 512-bit state.
  kCpuAvx512 = 1u << 3,
};
inline constexpr uint32_t kCpuAll =
    kCpuSse2 | kCpuSsse3 | kCpuAvx2 | kCpuAvx512;

// CPUID leaf 1 EDX as the processor reports it, for the module's flags.
uint32_t CpuidLeaf1Edx();
// What the processor and the system offer, read once.
uint32_t DetectedCpuFlags();
// DetectedCpuFlags() & CpuMask(): what the kernels may use.
uint32_t CpuFlags();
uint32_t CpuMask();
// Tests only: narrows (or restores, with kCpuAll) the tiers the kernels
// choose from. Not meant to change while kernels run on other threads.
void SetCpuMask(uint32_t mask);

// The size of the largest data cache the processor describes (CPUID leaf
// 4, or 0x8000001D where leaf 4 lists none), read once; 0 when it
// describes none.
int64_t LastLevelCacheBytes();

// The mask that leaves `tier` and the tiers below it: "plain" (none),
// "sse2", "ssse3", "avx2", "avx512" or "all". False for any other name.
bool CpuMaskForTier(std::string_view tier, uint32_t* mask);
// The name of the highest tier in flags ("plain" for none).
const char* HighestTierName(uint32_t flags);

}  // namespace qvx::kernels
