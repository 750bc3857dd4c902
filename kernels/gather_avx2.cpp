// AVX2 form of the windowed gather: groups of 16 whose offsets lie in a
// 64-byte window are looked up there with byte shuffles (hardware gathers
// are no faster than plain loads). The window ends at the group's highest
// offset, so nothing past it is read. Built with -mavx2 for this file
// alone.
#include <immintrin.h>

#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

constexpr uint32_t kWindow = 64;

inline __m256i Load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

inline void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// window[ctrl[i]] for 16 byte controls below 64, the same in both halves
// of ctrl: each half looks up its own 16 bytes of the window, then bit 5
// of a control picks the pair of quarters and bit 4 the half.
inline __m128i Look(const uint8_t* window, __m256i ctrl) {
  const __m256i pairs = _mm256_blendv_epi8(
      _mm256_shuffle_epi8(Load(window), ctrl),
      _mm256_shuffle_epi8(Load(window + 32), ctrl), _mm256_slli_epi16(ctrl, 2));
  return _mm_blendv_epi8(_mm256_castsi256_si128(pairs),
                         _mm256_extracti128_si256(pairs, 1),
                         _mm_slli_epi16(_mm256_castsi256_si128(ctrl), 3));
}

// A group of the compiled windows, looked up in the 64 bytes that end at
// its highest offset; false when its offsets spread wider.
bool Window16(const uint8_t* window, const uint8_t* offsets, uint8_t* dst) {
  const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets));
  __m128i high = _mm_max_epu8(o, _mm_srli_si128(o, 8));
  high = _mm_max_epu8(high, _mm_srli_si128(high, 4));
  high = _mm_max_epu8(high, _mm_srli_si128(high, 2));
  high = _mm_max_epu8(high, _mm_srli_si128(high, 1));
  const int top = _mm_cvtsi128_si32(high) & 0xFF;
  constexpr int kLast = static_cast<int>(kWindow) - 1;
  const int low = top < kLast ? 0 : top - kLast;
  const __m128i from = _mm_set1_epi8(static_cast<char>(low));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(o, from), o)) != 0xFFFF) {
    return false;
  }
  Store(dst,
        Look(window + low, _mm256_broadcastsi128_si256(_mm_sub_epi8(o, from))));
  return true;
}

}  // namespace

// Groups whose offsets fit 64 bytes (strides up to 4); wider ones, spread
// groups and the tail take the plain form.
void GatherWindowsAvx2(const uint8_t* src, const WindowedIndex& index,
                       uint8_t* dst) {
  const uint32_t* spread = index.spread;
  const int32_t groups = index.n > 0 ? index.n / kWindowGroup : 0;
  for (int32_t g = 0; g < groups; ++g) {
    uint8_t* out = dst + g * kWindowGroup;
    const uint32_t base = index.bases[g];
    if (base == kSpreadGroup) {
      GatherBytes(src, spread, out, kWindowGroup);
      spread += kWindowGroup;
      continue;
    }
    const uint8_t* offsets = index.offsets + g * kWindowGroup;
    if (!Window16(src + base, offsets, out)) {
      for (int32_t i = 0; i < kWindowGroup; ++i)
        out[i] = src[base + offsets[i]];
    }
  }
  GatherBytes(src, spread, dst + groups * kWindowGroup,
              index.n - groups * kWindowGroup);
}

}  // namespace qvx::kernels
