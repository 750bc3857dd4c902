// AVX-512 gathers: hardware gathers are slower than plain loads on the
// processors that have this tier, so a block whose indices all lie in a
// 256-byte window of the source is looked up there with byte permutes
// instead. The window ends at an index of the block, so nothing past the
// highest index is read. Built with the tier's flags for this file alone.
//
// Only two-source permutes and masked stores are used: GCC 12's one-source
// permutes, narrowing moves and casts to narrower registers start from an
// undefined register that -Wmaybe-uninitialized reports.
#include <immintrin.h>

#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

constexpr uint32_t kWindow = 256;

// Where the window of a block starts: it ends at the block's first or last
// index, whichever is higher (the walls of a mirrored picture run down the
// source), and must hold the other. False when the source has no such
// window before it.
inline bool WindowOf(uint32_t first, uint32_t last, uint32_t* base) {
  const uint32_t high = first > last ? first : last;
  const uint32_t low = first > last ? last : first;
  if (high < kWindow - 1) return false;
  *base = high - (kWindow - 1);
  return low >= *base;
}

// Offsets of 16 indices from base; false when one lies outside the window.
inline bool Offsets(const uint32_t* index, __m512i base, __m512i* offset) {
  *offset = _mm512_sub_epi32(_mm512_loadu_si512(index), base);
  return _mm512_cmple_epu32_mask(*offset, _mm512_set1_epi32(kWindow - 1)) ==
         0xFFFF;
}

// The low byte of every dword of a, then of b: 32 bytes, twice over.
inline __m512i LowBytes(__m512i a, __m512i b) {
  const __m512i order = _mm512_set_epi8(
      124, 120, 116, 112, 108, 104, 100, 96, 92, 88, 84, 80, 76, 72, 68, 64, 60,
      56, 52, 48, 44, 40, 36, 32, 28, 24, 20, 16, 12, 8, 4, 0,  //
      124, 120, 116, 112, 108, 104, 100, 96, 92, 88, 84, 80, 76, 72, 68, 64, 60,
      56, 52, 48, 44, 40, 36, 32, 28, 24, 20, 16, 12, 8, 4, 0);
  return _mm512_permutex2var_epi8(a, order, b);
}

// window[ctrl[i]] for each of the 64 byte controls.
inline __m512i Look(const uint8_t* window, __m512i ctrl) {
  const auto load = [window](int at) {
    return _mm512_loadu_si512(window + at);
  };
  const __m512i low = _mm512_permutex2var_epi8(load(0), ctrl, load(64));
  const __m512i high = _mm512_permutex2var_epi8(load(128), ctrl, load(192));
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(ctrl), low, high);
}

bool Gather16(const uint8_t* src, const uint32_t* index, uint8_t* dst) {
  uint32_t base;
  __m512i offset;
  if (!WindowOf(index[0], index[15], &base) ||
      !Offsets(index, _mm512_set1_epi32(static_cast<int>(base)), &offset)) {
    return false;
  }
  _mm512_mask_storeu_epi8(dst, 0xFFFF,
                          Look(src + base, LowBytes(offset, offset)));
  return true;
}

bool Gather64(const uint8_t* src, const uint32_t* index, uint8_t* dst) {
  uint32_t base;
  if (!WindowOf(index[0], index[63], &base)) return false;
  const __m512i b = _mm512_set1_epi32(static_cast<int>(base));
  __m512i o0, o1, o2, o3;
  const bool inside = Offsets(index, b, &o0) & Offsets(index + 16, b, &o1) &
                      Offsets(index + 32, b, &o2) & Offsets(index + 48, b, &o3);
  if (!inside) return false;
  const __m512i ctrl = _mm512_permutex2var_epi64(
      LowBytes(o0, o1), _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11),
      LowBytes(o2, o3));
  _mm512_storeu_si512(dst, Look(src + base, ctrl));
  return true;
}

}  // namespace

// Blocks of 64, then of 16 where a block of 64 spreads wider than the
// window (strides up to 4 fit 64 indices, up to 17 fit 16); the rest and
// what fits no window take the plain form.
void GatherBytesAvx512(const uint8_t* src, const uint32_t* index, uint8_t* dst,
                       int32_t n) {
  int32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    _mm_prefetch(reinterpret_cast<const char*>(index + i + 1024), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(index + i + 1040), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(index + i + 1056), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(index + i + 1072), _MM_HINT_T0);
    if (Gather64(src, index + i, dst + i)) continue;
    for (int32_t k = i; k < i + 64; k += 16) {
      if (!Gather16(src, index + k, dst + k)) {
        GatherBytes(src, index + k, dst + k, 16);
      }
    }
  }
  for (; i + 16 <= n; i += 16) {
    if (!Gather16(src, index + i, dst + i)) {
      GatherBytes(src, index + i, dst + i, 16);
    }
  }
  GatherBytes(src, index + i, dst + i, n - i);
}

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
