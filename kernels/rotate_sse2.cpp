// SSE2 form of the plane rotation: one-byte pixels in 8 x 16 blocks and
// 4-byte pixels in 4 x 4 blocks transposed in registers, half turns of
// 4-byte pixels by reversed rows; the same bytes as the plain form.
#include <emmintrin.h>

#include <algorithm>

#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

inline __m128i Load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void Store(void* p, __m128i v) {
  _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// Transposes 8 rows of 16 bytes in registers. Each round pairs row i with
// row i + 4 and interleaves their bytes, which rotates the 7-bit (row,
// column) index of every byte left by one; after three rounds vector v
// holds output rows 2v (low half) and 2v + 1 (high half), 8 bytes each.
inline void Transpose8x16(__m128i& r0, __m128i& r1, __m128i& r2, __m128i& r3,
                          __m128i& r4, __m128i& r5, __m128i& r6, __m128i& r7) {
  for (int round = 0; round < 3; ++round) {
    const __m128i t0 = _mm_unpacklo_epi8(r0, r4),
                  t1 = _mm_unpackhi_epi8(r0, r4);
    const __m128i t2 = _mm_unpacklo_epi8(r1, r5),
                  t3 = _mm_unpackhi_epi8(r1, r5);
    const __m128i t4 = _mm_unpacklo_epi8(r2, r6),
                  t5 = _mm_unpackhi_epi8(r2, r6);
    const __m128i t6 = _mm_unpacklo_epi8(r3, r7),
                  t7 = _mm_unpackhi_epi8(r3, r7);
    r0 = t0, r1 = t1, r2 = t2, r3 = t3, r4 = t4, r5 = t5, r6 = t6, r7 = t7;
  }
}

inline void StoreLow(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
inline void StoreHigh(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_unpackhi_epi64(v, v));
}

// One block: 8 source rows of 16 bytes at rows[0..7] become 16
// destination rows of 8 bytes, row j at out + step * j.
inline void TurnBlock(const uint8_t* const rows[8], uint8_t* out,
                      ptrdiff_t step) {
  __m128i r0 = Load(rows[0]), r1 = Load(rows[1]), r2 = Load(rows[2]),
          r3 = Load(rows[3]), r4 = Load(rows[4]), r5 = Load(rows[5]),
          r6 = Load(rows[6]), r7 = Load(rows[7]);
  Transpose8x16(r0, r1, r2, r3, r4, r5, r6, r7);
  const __m128i v[8] = {r0, r1, r2, r3, r4, r5, r6, r7};
  for (int k = 0; k < 8; ++k) {
    StoreLow(out + step * (2 * k), v[k]);
    StoreHigh(out + step * (2 * k + 1), v[k]);
  }
}

// Byte i of the block goes to byte 15 - i.
inline __m128i Reverse16(__m128i v) {
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Four rows of four 4-byte pixels at rows[0..3]: pixel j of row i goes to
// pixel i of out + step * j.
inline void TurnBlock32(const uint8_t* const rows[4], uint8_t* out,
                        ptrdiff_t step) {
  const __m128i r0 = Load(rows[0]), r1 = Load(rows[1]), r2 = Load(rows[2]),
                r3 = Load(rows[3]);
  const __m128i t0 = _mm_unpacklo_epi32(r0, r1),
                t1 = _mm_unpackhi_epi32(r0, r1);
  const __m128i t2 = _mm_unpacklo_epi32(r2, r3),
                t3 = _mm_unpackhi_epi32(r2, r3);
  Store(out, _mm_unpacklo_epi64(t0, t2));
  Store(out + step, _mm_unpackhi_epi64(t0, t2));
  Store(out + 2 * step, _mm_unpacklo_epi64(t1, t3));
  Store(out + 3 * step, _mm_unpackhi_epi64(t1, t3));
}

// Quarter turns of 4-byte pixels, walked as the one-byte form walks its
// blocks: strips of 8 source rows, two blocks side by side in the
// destination, so that each destination line is written in halves
// rather than quarters. At least 8 x 4 pixels (height x width).
void Turn32(const uint8_t* src, ptrdiff_t srcPitch, int width, int height,
            uint8_t* dst, ptrdiff_t dstPitch, int degrees) {
  const int dw = height, dh = width;
  const uint8_t* rows[8];
  for (int bx = 0; bx < dw; bx += 8) {
    const int x0 = std::min(bx, dw - 8);
    for (int by = 0; by < dh; by += 4) {
      const int y0 = std::min(by, dh - 4);
      if (degrees == 90) {
        for (int i = 0; i < 8; ++i)
          rows[i] = src + (height - 1 - x0 - i) * srcPitch + 4 * y0;
        TurnBlock32(rows, dst + y0 * dstPitch + 4 * x0, dstPitch);
        TurnBlock32(rows + 4, dst + y0 * dstPitch + 4 * x0 + 16, dstPitch);
      } else {
        const int c0 = width - 4 - y0;
        for (int i = 0; i < 8; ++i)
          rows[i] = src + (x0 + i) * srcPitch + 4 * c0;
        uint8_t* out = dst + (y0 + 3) * dstPitch + 4 * x0;
        TurnBlock32(rows, out, -dstPitch);
        TurnBlock32(rows + 4, out + 16, -dstPitch);
      }
    }
  }
}

}  // namespace

void RotatePlaneSse2(const uint8_t* src, ptrdiff_t srcPitch, int width,
                     int height, uint8_t* dst, ptrdiff_t dstPitch, int degrees,
                     int bpp) {
  if (bpp == 4 || bpp == 3) {
    if (degrees == 180) {
      // No SSE2 form reverses 3-byte pixels: the plain row reversal.
      const ReverseCopyFn reverse =
          bpp == 4 ? ReverseCopyPixels32Sse2 : ReverseCopyPixels24;
      for (int y = 0; y < height; ++y)
        reverse(dst + y * dstPitch,
                src + (height - 1 - y) * srcPitch + width * bpp, width);
    } else if (bpp == 4 && width >= 4 && height >= 8) {
      Turn32(src, srcPitch, width, height, dst, dstPitch, degrees);
    } else {
      RotatePlane(src, srcPitch, width, height, dst, dstPitch, degrees, bpp);
    }
    return;
  }
  if (bpp != 1) {
    RotatePlane(src, srcPitch, width, height, dst, dstPitch, degrees, bpp);
    return;
  }
  if (degrees == 180) {
    if (width < 16) {
      RotatePlane(src, srcPitch, width, height, dst, dstPitch, 180, 1);
      return;
    }
    // A last block that does not fit is moved back to end at the edge.
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = src + (height - 1 - y) * srcPitch;
      uint8_t* out = dst + y * dstPitch;
      for (int bx = 0; bx < width; bx += 16) {
        const int x = std::min(bx, width - 16);
        Store(out + x, Reverse16(Load(in + width - 16 - x)));
      }
    }
    return;
  }
  // Destination is height x width, made of blocks 8 wide and 16 high,
  // walked in strips of 8 source rows so that every source row is read
  // straight through (the destination lines being filled stay in cache).
  // A last block that does not fit is moved back to end at the edge: it
  // rewrites a few pixels with the same values.
  const int dw = height, dh = width;
  if (dw < 8 || dh < 16) {
    RotatePlane(src, srcPitch, width, height, dst, dstPitch, degrees, 1);
    return;
  }
  const uint8_t* rows[8];
  for (int bx = 0; bx < dw; bx += 8) {
    const int x0 = std::min(bx, dw - 8);
    for (int by = 0; by < dh; by += 16) {
      const int y0 = std::min(by, dh - 16);
      if (degrees == 90) {
        // dst[y][x] = src[height - 1 - x][y]
        for (int i = 0; i < 8; ++i)
          rows[i] = src + (height - 1 - x0 - i) * srcPitch + y0;
        TurnBlock(rows, dst + y0 * dstPitch + x0, dstPitch);
      } else {
        // dst[y][x] = src[x][width - 1 - y]: rows of the block upwards.
        const int c0 = width - 16 - y0;
        for (int i = 0; i < 8; ++i) rows[i] = src + (x0 + i) * srcPitch + c0;
        TurnBlock(rows, dst + (y0 + 15) * dstPitch + x0, -dstPitch);
      }
    }
  }
}

}  // namespace qvx::kernels
