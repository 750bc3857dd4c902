// AVX-512 form of the plane rotation: one-byte pixels in blocks of 16
// source rows by 64 columns, four 16 x 16 transposes side by side in the
// 128-bit lanes; half turns reverse 64 bytes at a time. The same bytes as
// the plain form.
#include <immintrin.h>

#include <algorithm>

#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

inline __m512i Load(const void* p) { return _mm512_loadu_si512(p); }

// Transposes the 16 x 16 bytes of each 128-bit lane of r[0..15]: vector k
// then holds column k of every lane's block. Each round pairs row i with
// row i + 8 and interleaves their bytes, which rotates the 8-bit (row,
// column) index of every byte left by one; four rounds swap the halves.
inline void Transpose16(__m512i r[16]) {
  for (int round = 0; round < 4; ++round) {
    __m512i t[16];
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = _mm512_unpacklo_epi8(r[i], r[i + 8]);
      t[2 * i + 1] = _mm512_unpackhi_epi8(r[i], r[i + 8]);
    }
    for (int i = 0; i < 16; ++i) r[i] = t[i];
  }
}

// Lane kLane of v, 16 bytes, at p. The zero-masked extract with every lane
// kept: GCC 12's plain form starts from an undefined register that
// -Wmaybe-uninitialized reports.
template <int kLane>
inline void StoreLane(uint8_t* p, __m512i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   _mm512_maskz_extracti32x4_epi32(0xF, v, kLane));
}

// The 16 rows at rows[0..15] (64 bytes each) become 64 destination rows
// of 16 bytes: source column c of the block goes to out + step * c.
inline void TurnBlock(const uint8_t* const rows[16], uint8_t* out,
                      ptrdiff_t step) {
  __m512i r[16];
  for (int i = 0; i < 16; ++i) r[i] = Load(rows[i]);
  Transpose16(r);
  for (int k = 0; k < 16; ++k) {
    StoreLane<0>(out + step * k, r[k]);
    StoreLane<1>(out + step * (16 + k), r[k]);
    StoreLane<2>(out + step * (32 + k), r[k]);
    StoreLane<3>(out + step * (48 + k), r[k]);
  }
}

}  // namespace

void RotatePlaneAvx512(const uint8_t* src, ptrdiff_t srcPitch, int width,
                       int height, uint8_t* dst, ptrdiff_t dstPitch,
                       int degrees, int bpp) {
  if (bpp != 1) {
    RotatePlaneAvx2(src, srcPitch, width, height, dst, dstPitch, degrees, bpp);
    return;
  }
  if (degrees == 180) {
    if (width < 64) {
      RotatePlaneAvx2(src, srcPitch, width, height, dst, dstPitch, 180, 1);
      return;
    }
    alignas(64) uint8_t reversed[64];
    for (int i = 0; i < 64; ++i) reversed[i] = static_cast<uint8_t>(63 - i);
    const __m512i order = _mm512_load_si512(reversed);
    // A last block that does not fit is moved back to end at the edge.
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = src + (height - 1 - y) * srcPitch;
      uint8_t* out = dst + y * dstPitch;
      for (int bx = 0; bx < width; bx += 64) {
        const int x = std::min(bx, width - 64);
        // The two-source permute with one source twice (see StoreLane).
        const __m512i v = Load(in + width - 64 - x);
        _mm512_storeu_si512(out + x, _mm512_permutex2var_epi8(v, order, v));
      }
    }
    return;
  }
  // Destination height x width in blocks 16 wide and 64 high, walked in
  // strips of 16 source rows so that every source row is read straight
  // through. A last block that does not fit is moved back to end at the
  // edge: it rewrites a few pixels with the same values.
  const int dw = height, dh = width;
  if (dw < 16 || dh < 64) {
    RotatePlaneAvx2(src, srcPitch, width, height, dst, dstPitch, degrees, 1);
    return;
  }
  const uint8_t* rows[16];
  for (int bx = 0; bx < dw; bx += 16) {
    const int x0 = std::min(bx, dw - 16);
    for (int by = 0; by < dh; by += 64) {
      const int y0 = std::min(by, dh - 64);
      if (degrees == 90) {
        // dst[y][x] = src[height - 1 - x][y]
        for (int i = 0; i < 16; ++i)
          rows[i] = src + (height - 1 - x0 - i) * srcPitch + y0;
        TurnBlock(rows, dst + y0 * dstPitch + x0, dstPitch);
      } else {
        // dst[y][x] = src[x][width - 1 - y]: rows of the block upwards.
        const int c0 = width - 64 - y0;
        for (int i = 0; i < 16; ++i) rows[i] = src + (x0 + i) * srcPitch + c0;
        TurnBlock(rows, dst + (y0 + 63) * dstPitch + x0, -dstPitch);
      }
    }
  }
}

}  // namespace qvx::kernels
