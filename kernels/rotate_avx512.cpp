// AVX-512 form of the plane rotation: one-byte pixels in blocks of 16
// source rows by 64 columns, four 16 x 16 transposes side by side in the
// 128-bit lanes; half turns reverse 64 bytes at a time. Quarter turns of
// packed pixels are the AVX2 form's: for 4-byte pixels its 8 x 8 blocks
// measured faster than 16 x 16 ones, at 1080p and 2160p. The same bytes
// as the plain form.
#include <immintrin.h>

#include <algorithm>

#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

inline __m512i Load(const void* p) { return _mm512_loadu_si512(p); }

// One round of the 16 x 16 byte transpose of each 128-bit lane: row i is
// interleaved with row i + 8, which rotates the 8-bit (row, column) index
// of every byte left by one; four rounds swap its halves, so that vector
// k then holds column k of every lane's block. Named values rather than
// an array, so that all of it stays in registers.
inline void Round(__m512i& r0, __m512i& r1, __m512i& r2, __m512i& r3,
                  __m512i& r4, __m512i& r5, __m512i& r6, __m512i& r7,
                  __m512i& r8, __m512i& r9, __m512i& r10, __m512i& r11,
                  __m512i& r12, __m512i& r13, __m512i& r14, __m512i& r15) {
  const __m512i t0 = _mm512_unpacklo_epi8(r0, r8);
  const __m512i t1 = _mm512_unpackhi_epi8(r0, r8);
  const __m512i t2 = _mm512_unpacklo_epi8(r1, r9);
  const __m512i t3 = _mm512_unpackhi_epi8(r1, r9);
  const __m512i t4 = _mm512_unpacklo_epi8(r2, r10);
  const __m512i t5 = _mm512_unpackhi_epi8(r2, r10);
  const __m512i t6 = _mm512_unpacklo_epi8(r3, r11);
  const __m512i t7 = _mm512_unpackhi_epi8(r3, r11);
  const __m512i t8 = _mm512_unpacklo_epi8(r4, r12);
  const __m512i t9 = _mm512_unpackhi_epi8(r4, r12);
  const __m512i t10 = _mm512_unpacklo_epi8(r5, r13);
  const __m512i t11 = _mm512_unpackhi_epi8(r5, r13);
  const __m512i t12 = _mm512_unpacklo_epi8(r6, r14);
  const __m512i t13 = _mm512_unpackhi_epi8(r6, r14);
  const __m512i t14 = _mm512_unpacklo_epi8(r7, r15);
  const __m512i t15 = _mm512_unpackhi_epi8(r7, r15);
  r0 = t0, r1 = t1, r2 = t2, r3 = t3, r4 = t4, r5 = t5, r6 = t6, r7 = t7;
  r8 = t8, r9 = t9, r10 = t10, r11 = t11, r12 = t12, r13 = t13, r14 = t14;
  r15 = t15;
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
  __m512i r0 = Load(rows[0]), r1 = Load(rows[1]), r2 = Load(rows[2]),
          r3 = Load(rows[3]), r4 = Load(rows[4]), r5 = Load(rows[5]),
          r6 = Load(rows[6]), r7 = Load(rows[7]), r8 = Load(rows[8]),
          r9 = Load(rows[9]), r10 = Load(rows[10]), r11 = Load(rows[11]),
          r12 = Load(rows[12]), r13 = Load(rows[13]), r14 = Load(rows[14]),
          r15 = Load(rows[15]);
  for (int round = 0; round < 4; ++round)
    Round(r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15);
  auto column = [&](int k, __m512i v) {
    StoreLane<0>(out + step * k, v);
    StoreLane<1>(out + step * (16 + k), v);
    StoreLane<2>(out + step * (32 + k), v);
    StoreLane<3>(out + step * (48 + k), v);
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

}  // namespace

void RotatePlaneAvx512(const uint8_t* src, ptrdiff_t srcPitch, int width,
                       int height, uint8_t* dst, ptrdiff_t dstPitch,
                       int degrees, int bpp) {
  if (bpp == 4 || bpp == 3) {
    if (degrees != 180) {
      RotatePlaneAvx2(src, srcPitch, width, height, dst, dstPitch, degrees,
                      bpp);
      return;
    }
    const ReverseCopyFn reverse =
        bpp == 4 ? ReverseCopyPixels32Avx512 : ReverseCopyPixels24Ssse3;
    for (int y = 0; y < height; ++y)
      reverse(dst + y * dstPitch,
              src + (height - 1 - y) * srcPitch + width * bpp, width);
    return;
  }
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
        // Rows are read backwards, which the processor's own prefetch
        // follows poorly: the row read next is fetched ahead.
        _mm_prefetch(
            reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(in) -
                                          srcPitch + width - 64 - x),
            _MM_HINT_T0);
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
  // The next strip's rows are fetched while this one is turned: sixteen
  // rows read side by side are more streams than the processor's own
  // prefetch follows.
  const uint8_t* rows[16];
  for (int bx = 0; bx < dw; bx += 16) {
    const int x0 = std::min(bx, dw - 16);
    for (int by = 0; by < dh; by += 64) {
      const int y0 = std::min(by, dh - 64);
      if (degrees == 90) {
        // dst[y][x] = src[height - 1 - x][y]
        for (int i = 0; i < 16; ++i)
          rows[i] = src + (height - 1 - x0 - i) * srcPitch + y0;
        FetchRows(rows, -16 * srcPitch);
        TurnBlock(rows, dst + y0 * dstPitch + x0, dstPitch);
      } else {
        // dst[y][x] = src[x][width - 1 - y]: rows of the block upwards.
        const int c0 = width - 64 - y0;
        for (int i = 0; i < 16; ++i) rows[i] = src + (x0 + i) * srcPitch + c0;
        FetchRows(rows, 16 * srcPitch);
        TurnBlock(rows, dst + (y0 + 63) * dstPitch + x0, -dstPitch);
      }
    }
  }
}

}  // namespace qvx::kernels
