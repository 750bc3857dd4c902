// AVX2 form of the plane rotation: one-byte pixels in blocks of 16 source
// rows by 32 columns, two 16 x 16 transposes side by side in the 128-bit
// lanes, 4-byte pixels in 8 x 8 blocks; half turns reverse 32 bytes at a
// time. The same bytes as the plain form.
#include <immintrin.h>

#include <algorithm>

#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

inline __m256i Load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// As in the AVX-512 form: four rounds of interleaving row i with row i + 8
// transpose the 16 x 16 bytes of each lane; named values, so that little
// of it leaves the registers.
inline void Round(__m256i& r0, __m256i& r1, __m256i& r2, __m256i& r3,
                  __m256i& r4, __m256i& r5, __m256i& r6, __m256i& r7,
                  __m256i& r8, __m256i& r9, __m256i& r10, __m256i& r11,
                  __m256i& r12, __m256i& r13, __m256i& r14, __m256i& r15) {
  const __m256i t0 = _mm256_unpacklo_epi8(r0, r8);
  const __m256i t1 = _mm256_unpackhi_epi8(r0, r8);
  const __m256i t2 = _mm256_unpacklo_epi8(r1, r9);
  const __m256i t3 = _mm256_unpackhi_epi8(r1, r9);
  const __m256i t4 = _mm256_unpacklo_epi8(r2, r10);
  const __m256i t5 = _mm256_unpackhi_epi8(r2, r10);
  const __m256i t6 = _mm256_unpacklo_epi8(r3, r11);
  const __m256i t7 = _mm256_unpackhi_epi8(r3, r11);
  const __m256i t8 = _mm256_unpacklo_epi8(r4, r12);
  const __m256i t9 = _mm256_unpackhi_epi8(r4, r12);
  const __m256i t10 = _mm256_unpacklo_epi8(r5, r13);
  const __m256i t11 = _mm256_unpackhi_epi8(r5, r13);
  const __m256i t12 = _mm256_unpacklo_epi8(r6, r14);
  const __m256i t13 = _mm256_unpackhi_epi8(r6, r14);
  const __m256i t14 = _mm256_unpacklo_epi8(r7, r15);
  const __m256i t15 = _mm256_unpackhi_epi8(r7, r15);
  r0 = t0, r1 = t1, r2 = t2, r3 = t3, r4 = t4, r5 = t5, r6 = t6, r7 = t7;
  r8 = t8, r9 = t9, r10 = t10, r11 = t11, r12 = t12, r13 = t13, r14 = t14;
  r15 = t15;
}

inline void TurnBlock(const uint8_t* const rows[16], uint8_t* out,
                      ptrdiff_t step) {
  __m256i r0 = Load(rows[0]), r1 = Load(rows[1]), r2 = Load(rows[2]),
          r3 = Load(rows[3]), r4 = Load(rows[4]), r5 = Load(rows[5]),
          r6 = Load(rows[6]), r7 = Load(rows[7]), r8 = Load(rows[8]),
          r9 = Load(rows[9]), r10 = Load(rows[10]), r11 = Load(rows[11]),
          r12 = Load(rows[12]), r13 = Load(rows[13]), r14 = Load(rows[14]),
          r15 = Load(rows[15]);
  for (int round = 0; round < 4; ++round)
    Round(r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15);
  auto column = [&](int k, __m256i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + step * k),
                     _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + step * (16 + k)),
                     _mm256_extracti128_si256(v, 1));
  };
  column(0, r0), column(1, r1), column(2, r2), column(3, r3);
  column(4, r4), column(5, r5), column(6, r6), column(7, r7);
  column(8, r8), column(9, r9), column(10, r10), column(11, r11);
  column(12, r12), column(13, r13), column(14, r14), column(15, r15);
}

// Fetches the lines of the 16 rows at `ahead` bytes from each. Inlined
// always: GCC takes a function that does nothing but prefetch for one
// without effects, and drops its calls.
[[gnu::always_inline]] inline void FetchRows(const uint8_t* const rows[16],
                                             ptrdiff_t ahead) {
  for (int i = 0; i < 16; ++i)
    _mm_prefetch(reinterpret_cast<const char*>(
                     reinterpret_cast<uintptr_t>(rows[i]) + ahead),
                 _MM_HINT_T0);
}

// Eight rows of eight 4-byte pixels at rows[0..7]: pixel j of row i goes
// to pixel i of out + step * j. Pairs of rows interleaved by pixels, then
// by pairs of pixels, leave each lane a 4 x 4 transpose; the lanes are
// then joined.
inline void TurnBlock32(const uint8_t* const rows[8], uint8_t* out,
                        ptrdiff_t step) {
  const __m256i r0 = Load(rows[0]), r1 = Load(rows[1]), r2 = Load(rows[2]),
                r3 = Load(rows[3]), r4 = Load(rows[4]), r5 = Load(rows[5]),
                r6 = Load(rows[6]), r7 = Load(rows[7]);
  const __m256i t0 = _mm256_unpacklo_epi32(r0, r1);
  const __m256i t1 = _mm256_unpackhi_epi32(r0, r1);
  const __m256i t2 = _mm256_unpacklo_epi32(r2, r3);
  const __m256i t3 = _mm256_unpackhi_epi32(r2, r3);
  const __m256i t4 = _mm256_unpacklo_epi32(r4, r5);
  const __m256i t5 = _mm256_unpackhi_epi32(r4, r5);
  const __m256i t6 = _mm256_unpacklo_epi32(r6, r7);
  const __m256i t7 = _mm256_unpackhi_epi32(r6, r7);
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
  const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
  const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
  const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
  const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
  auto put = [&](int k, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + step * k), v);
  };
  put(0, _mm256_permute2x128_si256(u0, u4, 0x20));
  put(1, _mm256_permute2x128_si256(u1, u5, 0x20));
  put(2, _mm256_permute2x128_si256(u2, u6, 0x20));
  put(3, _mm256_permute2x128_si256(u3, u7, 0x20));
  put(4, _mm256_permute2x128_si256(u0, u4, 0x31));
  put(5, _mm256_permute2x128_si256(u1, u5, 0x31));
  put(6, _mm256_permute2x128_si256(u2, u6, 0x31));
  put(7, _mm256_permute2x128_si256(u3, u7, 0x31));
}

// Quarter turns of 4-byte pixels, walked as the one-byte form walks its
// blocks; at least 8 x 8 pixels.
void Turn32(const uint8_t* src, ptrdiff_t srcPitch, int width, int height,
            uint8_t* dst, ptrdiff_t dstPitch, int degrees) {
  const int dw = height, dh = width;
  const uint8_t* rows[8];
  for (int bx = 0; bx < dw; bx += 8) {
    const int x0 = std::min(bx, dw - 8);
    for (int by = 0; by < dh; by += 8) {
      const int y0 = std::min(by, dh - 8);
      if (degrees == 90) {
        for (int i = 0; i < 8; ++i)
          rows[i] = src + (height - 1 - x0 - i) * srcPitch + 4 * y0;
        TurnBlock32(rows, dst + y0 * dstPitch + 4 * x0, dstPitch);
      } else {
        const int c0 = width - 8 - y0;
        for (int i = 0; i < 8; ++i)
          rows[i] = src + (x0 + i) * srcPitch + 4 * c0;
        TurnBlock32(rows, dst + (y0 + 7) * dstPitch + 4 * x0, -dstPitch);
      }
    }
  }
}

}  // namespace

void RotatePlaneAvx2(const uint8_t* src, ptrdiff_t srcPitch, int width,
                     int height, uint8_t* dst, ptrdiff_t dstPitch, int degrees,
                     int bpp) {
  if (bpp == 4 || bpp == 3) {
    if (degrees == 180) {
      const ReverseCopyFn reverse =
          bpp == 4 ? ReverseCopyPixels32Avx2 : ReverseCopyPixels24Ssse3;
      for (int y = 0; y < height; ++y)
        reverse(dst + y * dstPitch,
                src + (height - 1 - y) * srcPitch + width * bpp, width);
    } else if (bpp == 4 && width >= 8 && height >= 8) {
      Turn32(src, srcPitch, width, height, dst, dstPitch, degrees);
    } else {
      RotatePlaneSse2(src, srcPitch, width, height, dst, dstPitch, degrees,
                      bpp);
    }
    return;
  }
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
        // Rows are read backwards: the row read next is fetched ahead.
        if ((x & 32) == 0)
          _mm_prefetch(
              reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(in) -
                                            srcPitch + width - 32 - x),
              _MM_HINT_T0);
        const __m256i v = _mm256_shuffle_epi8(Load(in + width - 32 - x), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_permute4x64_epi64(v, 0x4E));
      }
    }
    return;
  }
  // As the AVX-512 form, with blocks 16 wide and 32 high, the next strip
  // fetched ahead.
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
        // Every other block: the next strip's lines of 64 bytes.
        if ((y0 & 32) == 0) FetchRows(rows, -16 * srcPitch);
        TurnBlock(rows, dst + y0 * dstPitch + x0, dstPitch);
      } else {
        const int c0 = width - 32 - y0;
        for (int i = 0; i < 16; ++i) rows[i] = src + (x0 + i) * srcPitch + c0;
        if ((y0 & 32) == 0) FetchRows(rows, 16 * srcPitch);
        TurnBlock(rows, dst + (y0 + 31) * dstPitch + x0, -dstPitch);
      }
    }
  }
}

}  // namespace qvx::kernels
