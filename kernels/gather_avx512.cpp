// AVX-512 form of the windowed gather: hardware gathers are slower than
// plain loads on the processors that have this tier, so each group is
// looked up in its 256-byte source window with byte permutes. Built with
// the tier's flags for this file alone.
//
// Only two-source permutes and masked loads and stores are used: GCC 12's
// one-source permutes, narrowing moves and casts to narrower registers
// start from an undefined register that -Wmaybe-uninitialized reports.
#include <immintrin.h>

#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

constexpr uint32_t kWindow = 256;

// window[ctrl[i]] for each of the 64 byte controls.
inline __m512i Look(const uint8_t* window, __m512i ctrl) {
  const auto load = [window](int at) {
    return _mm512_loadu_si512(window + at);
  };
  const __m512i low = _mm512_permutex2var_epi8(load(0), ctrl, load(64));
  const __m512i high = _mm512_permutex2var_epi8(load(128), ctrl, load(192));
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(ctrl), low, high);
}

}  // namespace

// Four groups that share a window at once, other groups one by one;
// spread groups and the tail take the plain form.
void GatherWindowsAvx512(const uint8_t* src, const WindowedIndex& index,
                         uint8_t* dst) {
  const uint32_t* spread = index.spread;
  const int32_t groups = index.n > 0 ? index.n / kWindowGroup : 0;
  const auto group = [&](int32_t g) {
    uint8_t* out = dst + g * kWindowGroup;
    const uint32_t base = index.bases[g];
    if (base == kSpreadGroup) {
      GatherBytes(src, spread, out, kWindowGroup);
      spread += kWindowGroup;
      return;
    }
    const __m512i ctrl =
        _mm512_maskz_loadu_epi8(0xFFFF, index.offsets + g * kWindowGroup);
    _mm512_mask_storeu_epi8(out, 0xFFFF, Look(src + base, ctrl));
  };
  int32_t g = 0;
  for (; g + 4 <= groups; g += 4) {
    const uint32_t base = index.bases[g];
    const __m128i four =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.bases + g));
    if (base != kSpreadGroup &&
        _mm_cmpeq_epi32_mask(four, _mm_set1_epi32(static_cast<int>(base))) ==
            0xF) {
      _mm512_storeu_si512(
          dst + g * kWindowGroup,
          Look(src + base,
               _mm512_loadu_si512(index.offsets + g * kWindowGroup)));
      continue;
    }
    for (int32_t k = g; k < g + 4; ++k) group(k);
  }
  for (; g < groups; ++g) group(g);
  GatherBytes(src, spread, dst + groups * kWindowGroup,
              index.n - groups * kWindowGroup);
}

}  // namespace qvx::kernels
