// AVX2 form of the plane rotation: one-byte pixels in blocks of 16 source
// rows by 32 columns, two 16 x 16 transposes side by side in the 128-bit
// lanes; half turns reverse 32 bytes at a time. The same bytes as the
// plain form.
#include <immintrin.h>

#include <algorithm>

#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

inline __m256i Load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// As in the AVX-512 form: four rounds of interleaving row i with row i + 8
// transpose the 16 x 16 bytes of each lane.
inline void Transpose16(__m256i r[16]) {
  for (int round = 0; round < 4; ++round) {
    __m256i t[16];
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = _mm256_unpacklo_epi8(r[i], r[i + 8]);
      t[2 * i + 1] = _mm256_unpackhi_epi8(r[i], r[i + 8]);
    }
    for (int i = 0; i < 16; ++i) r[i] = t[i];
  }
}

inline void TurnBlock(const uint8_t* const rows[16], uint8_t* out,
                      ptrdiff_t step) {
  __m256i r[16];
  for (int i = 0; i < 16; ++i) r[i] = Load(rows[i]);
  Transpose16(r);
  for (int k = 0; k < 16; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + step * k),
                     _mm256_castsi256_si128(r[k]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + step * (16 + k)),
                     _mm256_extracti128_si256(r[k], 1));
  }
}

}  // namespace

void RotatePlaneAvx2(const uint8_t* src, ptrdiff_t srcPitch, int width,
                     int height, uint8_t* dst, ptrdiff_t dstPitch, int degrees,
                     int bpp) {
  if (bpp != 1) {
    RotatePlaneSse2(src, srcPitch, width, height, dst, dstPitch, degrees, bpp);
    return;
  }
  if (degrees == 180) {
    if (width < 32) {
      RotatePlaneSse2(src, srcPitch, width, height, dst, dstPitch, 180, 1);
      return;
    }
    const __m256i order =
        _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                         15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = src + (height - 1 - y) * srcPitch;
      uint8_t* out = dst + y * dstPitch;
      for (int bx = 0; bx < width; bx += 32) {
        const int x = std::min(bx, width - 32);
        const __m256i v = _mm256_shuffle_epi8(Load(in + width - 32 - x), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_permute4x64_epi64(v, 0x4E));
      }
    }
    return;
  }
  // As the AVX-512 form, with blocks 16 wide and 32 high.
  const int dw = height, dh = width;
  if (dw < 16 || dh < 32) {
    RotatePlaneSse2(src, srcPitch, width, height, dst, dstPitch, degrees, 1);
    return;
  }
  const uint8_t* rows[16];
  for (int bx = 0; bx < dw; bx += 16) {
    const int x0 = std::min(bx, dw - 16);
    for (int by = 0; by < dh; by += 32) {
      const int y0 = std::min(by, dh - 32);
      if (degrees == 90) {
        for (int i = 0; i < 16; ++i)
          rows[i] = src + (height - 1 - x0 - i) * srcPitch + y0;
        TurnBlock(rows, dst + y0 * dstPitch + x0, dstPitch);
      } else {
        const int c0 = width - 32 - y0;
        for (int i = 0; i < 16; ++i) rows[i] = src + (x0 + i) * srcPitch + c0;
        TurnBlock(rows, dst + (y0 + 31) * dstPitch + x0, -dstPitch);
      }
    }
  }
}

}  // namespace qvx::kernels
