/*
 * Settles from CPUID and XCR0 which vector tiers may run, and how large the biggest data or
 * unified cache is. Both answers are worked out on first request and kept in function-local
 * statics. CpuFlags passes the detected flags through a process-wide atomic mask, so lowering the
 * mask turns tiers off but raising it cannot turn on one the machine lacks. The remaining
 * functions translate between tier names and flag sets.
 */
#include "kernels/cpu.h"

#include <atomic>

#include "platform/platform.h"

namespace qvx::kernels {

namespace {

// XCR0 bits: SSE, AVX (YMM upper halves), and the three AVX-512 states.
constexpr uint64_t kXcr0Ymm = 0x6;
constexpr uint64_t kXcr0Zmm = 0xE6;

// The flags form a ladder: a tier is set only when the ones below it are, so each early return
// leaves a usable lower set.
uint32_t Detect() {
  const Platform::CpuidRegisters leaf0 = Platform::Cpuid(0);
  const Platform::CpuidRegisters leaf1 = Platform::Cpuid(1);
  uint32_t flags = 0;
  if ((leaf1.edx >> 26) & 1) flags |= kCpuSse2;
  if ((flags & kCpuSse2) && ((leaf1.ecx >> 9) & 1)) flags |= kCpuSsse3;
  const bool osxsave = (leaf1.ecx >> 27) & 1;
  const bool avx = (leaf1.ecx >> 28) & 1;
  // XGETBV faults unless OSXSAVE is set, and leaf 7 means nothing below a maximum leaf of 7, so
  // this return has to come before both reads.
  if (!osxsave || !avx || leaf0.eax < 7 || !(flags & kCpuSsse3)) return flags;
  const uint64_t xcr0 = Platform::Xgetbv(0);
  const Platform::CpuidRegisters leaf7 = Platform::Cpuid(7, 0);
  const bool avx2 = (leaf7.ebx >> 5) & 1;
  // The processor's own bit is not enough: without the operating system saving the YMM state,
  // registers would be corrupted across thread switches.
  if (!avx2 || (xcr0 & kXcr0Ymm) != kXcr0Ymm) return flags;
  flags |= kCpuAvx2;
  const bool f = (leaf7.ebx >> 16) & 1, bw = (leaf7.ebx >> 30) & 1,
             vl = (leaf7.ebx >> 31) & 1, vbmi = (leaf7.ecx >> 1) & 1;
  if (f && bw && vl && vbmi && (xcr0 & kXcr0Zmm) == kXcr0Zmm) {
    flags |= kCpuAvx512;
  }
  return flags;
}

// Each subleaf describes one cache until one of type 0; the size is ways x
// partitions x line size x sets, each field one less than its value.
int64_t LargestCacheOf(uint32_t leaf) {
  constexpr uint32_t kInstructionCache = 2;
  int64_t largest = 0;
  // The bound ends the walk even if no subleaf of type 0 turns up.
  for (uint32_t i = 0; i < 16; ++i) {
    const Platform::CpuidRegisters r = Platform::Cpuid(leaf, i);
    const uint32_t type = r.eax & 0x1F;
    if (type == 0) break;
    if (type == kInstructionCache) continue;
    // For example 8 ways, 1 partition, 64-byte lines and 64 sets are stored as 7, 0, 63 and 63,
    // and give 32768 bytes.
    const int64_t bytes = int64_t{(r.ebx >> 22) + 1} *
                          int64_t{((r.ebx >> 12) & 0x3FF) + 1} *
                          int64_t{(r.ebx & 0xFFF) + 1} * (int64_t{r.ecx} + 1);
    largest = bytes > largest ? bytes : largest;
  }
  return largest;
}

// Returns 0 when neither leaf describes a cache.
int64_t DetectLastLevelCache() {
  if (Platform::Cpuid(0).eax >= 4) {
    const int64_t bytes = LargestCacheOf(4);
    if (bytes > 0) return bytes;
  }
  // AMD lists its caches in 0x8000001D, with the topology extensions.
  const bool topology = (Platform::Cpuid(0x80000001).ecx >> 22) & 1;
  if (Platform::Cpuid(0x80000000).eax >= 0x8000001D && topology) {
    return LargestCacheOf(0x8000001D);
  }
  return 0;
}

std::atomic<uint32_t> mask{kCpuAll};

}  // namespace

uint32_t CpuidLeaf1Edx() { return Platform::Cpuid(1).edx; }

uint32_t DetectedCpuFlags() {
  static const uint32_t detected = Detect();
  return detected;
}

// Relaxed order is enough, since the mask is a single value that publishes no other data.
uint32_t CpuFlags() {
  return DetectedCpuFlags() & mask.load(std::memory_order_relaxed);
}

int64_t LastLevelCacheBytes() {
  static const int64_t bytes = DetectLastLevelCache();
  return bytes;
}

uint32_t CpuMask() { return mask.load(std::memory_order_relaxed); }

void SetCpuMask(uint32_t value) {
  mask.store(value & kCpuAll, std::memory_order_relaxed);
}

// An unknown name returns false and leaves *out untouched.
bool CpuMaskForTier(std::string_view tier, uint32_t* out) {
  struct Named {
    std::string_view name;
    uint32_t mask;
  };
  static constexpr Named kTiers[] = {
      {"plain", 0},
      {"sse2", kCpuSse2},
      {"ssse3", kCpuSse2 | kCpuSsse3},
      {"avx2", kCpuSse2 | kCpuSsse3 | kCpuAvx2},
      {"avx512", kCpuAll},
      {"all", kCpuAll},
  };
  for (const Named& t : kTiers) {
    if (t.name == tier) {
      *out = t.mask;
      return true;
    }
  }
  return false;
}

const char* HighestTierName(uint32_t flags) {
  if (flags & kCpuAvx512) return "avx512";
  if (flags & kCpuAvx2) return "avx2";
  if (flags & kCpuSsse3) return "ssse3";
  if (flags & kCpuSse2) return "sse2";
  return "plain";
}

}  // namespace qvx::kernels
