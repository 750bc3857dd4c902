// AVX2 form of the plane rotation: one-byte pixels in blocks of 16 source
// rows by 32 columns, two 16 x 16 transposes side by side in the 128-bit
// lanes, 3- and 4-byte pixels in 8 x 8 blocks; half turns reverse 32
// bytes at a time. The same bytes as the plain form.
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

// Eight rows of eight 4-byte elements become their columns: pairs of
// rows interleaved by elements, then by pairs of elements, leave each lane
// a 4 x 4 transpose; the lanes are then joined.
inline void Transpose8x8(__m256i& v0, __m256i& v1, __m256i& v2, __m256i& v3,
                         __m256i& v4, __m256i& v5, __m256i& v6, __m256i& v7) {
  const __m256i t0 = _mm256_unpacklo_epi32(v0, v1);
  const __m256i t1 = _mm256_unpackhi_epi32(v0, v1);
  const __m256i t2 = _mm256_unpacklo_epi32(v2, v3);
  const __m256i t3 = _mm256_unpackhi_epi32(v2, v3);
  const __m256i t4 = _mm256_unpacklo_epi32(v4, v5);
  const __m256i t5 = _mm256_unpackhi_epi32(v4, v5);
  const __m256i t6 = _mm256_unpacklo_epi32(v6, v7);
  const __m256i t7 = _mm256_unpackhi_epi32(v6, v7);
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
  const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
  const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
  const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
  const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
  v0 = _mm256_permute2x128_si256(u0, u4, 0x20);
  v1 = _mm256_permute2x128_si256(u1, u5, 0x20);
  v2 = _mm256_permute2x128_si256(u2, u6, 0x20);
  v3 = _mm256_permute2x128_si256(u3, u7, 0x20);
  v4 = _mm256_permute2x128_si256(u0, u4, 0x31);
  v5 = _mm256_permute2x128_si256(u1, u5, 0x31);
  v6 = _mm256_permute2x128_si256(u2, u6, 0x31);
  v7 = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// Eight rows of eight 4-byte pixels at rows[0..7]: pixel j of row i goes
// to pixel i of out + step * j.
inline void TurnBlock32(const uint8_t* const rows[8], uint8_t* out,
                        ptrdiff_t step) {
  __m256i v0 = Load(rows[0]), v1 = Load(rows[1]), v2 = Load(rows[2]),
          v3 = Load(rows[3]), v4 = Load(rows[4]), v5 = Load(rows[5]),
          v6 = Load(rows[6]), v7 = Load(rows[7]);
  Transpose8x8(v0, v1, v2, v3, v4, v5, v6, v7);
  auto put = [&](int j, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + step * j), v);
  };
  put(0, v0), put(1, v1), put(2, v2), put(3, v3);
  put(4, v4), put(5, v5), put(6, v6), put(7, v7);
}

// The same for 3-byte pixels, each widened to four bytes for the
// transpose: 24 bytes a row read and written exactly, as a 16-byte and an
// 8-byte piece.
inline void TurnBlock24(const uint8_t* const rows[8], uint8_t* out,
                        ptrdiff_t step) {
  const __m256i widen =
      _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                       0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i narrow = _mm256_setr_epi8(
      0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
      0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  auto get = [&](int i) {
    const __m128i lo =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i]));
    const __m128i tail =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[i] + 16));
    // Pixels 4 to 7: bytes 12 to 23.
    const __m128i hi = _mm_alignr_epi8(tail, lo, 12);
    return _mm256_shuffle_epi8(
        _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), widen);
  };
  __m256i v0 = get(0), v1 = get(1), v2 = get(2), v3 = get(3), v4 = get(4),
          v5 = get(5), v6 = get(6), v7 = get(7);
  Transpose8x8(v0, v1, v2, v3, v4, v5, v6, v7);
  auto put = [&](int j, __m256i v) {
    const __m256i packed = _mm256_shuffle_epi8(v, narrow);
    const __m128i a = _mm256_castsi256_si128(packed);
    const __m128i b = _mm256_extracti128_si256(packed, 1);
    uint8_t* to = out + step * j;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm_srli_si128(b, 4));
  };
  put(0, v0), put(1, v1), put(2, v2), put(3, v3);
  put(4, v4), put(5, v5), put(6, v6), put(7, v7);
}

// Quarter turns of kBpp-byte pixels, walked as the one-byte form walks
// its blocks; at least 8 x 8 pixels.
template <int kBpp>
void TurnPacked(const uint8_t* src, ptrdiff_t srcPitch, int width, int height,
                uint8_t* dst, ptrdiff_t dstPitch, int degrees) {
  constexpr auto turn = kBpp == 4 ? TurnBlock32 : TurnBlock24;
  const int dw = height, dh = width;
  const uint8_t* rows[8];
  for (int bx = 0; bx < dw; bx += 8) {
    const int x0 = std::min(bx, dw - 8);
    for (int by = 0; by < dh; by += 8) {
      const int y0 = std::min(by, dh - 8);
      if (degrees == 90) {
        for (int i = 0; i < 8; ++i)
          rows[i] = src + (height - 1 - x0 - i) * srcPitch + kBpp * y0;
        turn(rows, dst + y0 * dstPitch + kBpp * x0, dstPitch);
      } else {
        const int c0 = width - 8 - y0;
        for (int i = 0; i < 8; ++i)
          rows[i] = src + (x0 + i) * srcPitch + kBpp * c0;
        turn(rows, dst + (y0 + 7) * dstPitch + kBpp * x0, -dstPitch);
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
    } else if (width >= 8 && height >= 8) {
      (bpp == 4 ? TurnPacked<4> : TurnPacked<3>)(src, srcPitch, width, height,
                                                 dst, dstPitch, degrees);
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
