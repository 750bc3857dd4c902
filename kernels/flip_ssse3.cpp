// SSSE3 forms of the reversals: one byte shuffle reverses a 16-byte block,
// three reverse sixteen 3-byte pixels. Built with -mssse3 alone.
#include <tmmintrin.h>

#include <array>

#include "any.h"
#include "kernels/kernels.h"
#include "row_runs.h"

namespace qvx::kernels {

namespace {

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i Reverse16(__m128i v) {
  const __m128i order =
      _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  return _mm_shuffle_epi8(v, order);
}

void ReverseBlocks(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  for (int32_t i = 0; i < n; i += 16) {
    Store(dst + i, Reverse16(Load(srcEnd - i - 16)));
  }
}

void SwapMirrorBlocks(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  for (int32_t i = 0; i < n; i += 16) {
    const __m128i l = Load(left + i);
    const __m128i r = Load(rightEnd - i - 16);
    Store(left + i, Reverse16(r));
    Store(rightEnd - i - 16, Reverse16(l));
  }
}

// Sixteen 3-byte pixels in three registers, pixel order reversed. The
// masks are worked out at compile time: for each output register and each
// input register, the shuffle that takes the bytes it needs (0x80, which
// gives zero, elsewhere).
struct Pixel24Masks {
  std::array<std::array<std::array<int8_t, 16>, 3>, 3> take{};  // [out][in]
  std::array<std::array<bool, 3>, 3> uses{};
};

constexpr Pixel24Masks MakePixel24Masks() {
  Pixel24Masks m{};
  for (int out = 0; out < 3; ++out) {
    for (int in = 0; in < 3; ++in) {
      for (int k = 0; k < 16; ++k) m.take[out][in][k] = int8_t(-128);
    }
    for (int k = 0; k < 16; ++k) {
      const int at = 16 * out + k;  // output byte
      const int pixel = at / 3, channel = at % 3;
      const int from = 3 * (15 - pixel) + channel;  // input byte
      m.take[out][from / 16][k] = static_cast<int8_t>(from % 16);
      m.uses[out][from / 16] = true;
    }
  }
  return m;
}

constexpr Pixel24Masks kPixel24 = MakePixel24Masks();

inline __m128i Mask(int out, int in) {
  return _mm_loadu_si128(
      reinterpret_cast<const __m128i*>(kPixel24.take[out][in].data()));
}

// Only the input registers an output register draws on are shuffled.
inline void Reverse48(const uint8_t* from, uint8_t* to) {
  const __m128i in[3] = {Load(from), Load(from + 16), Load(from + 32)};
  __m128i out[3];
  for (int o = 0; o < 3; ++o) {
    __m128i v = _mm_setzero_si128();
    for (int i = 0; i < 3; ++i) {
      if (kPixel24.uses[o][i])
        v = _mm_or_si128(v, _mm_shuffle_epi8(in[i], Mask(o, i)));
    }
    out[o] = v;
  }
  Store(to, out[0]);
  Store(to + 16, out[1]);
  Store(to + 32, out[2]);
}

void ReversePixels24Blocks(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  for (int32_t i = 0; i < n; i += 16) {
    Reverse48(srcEnd - 3 * ptrdiff_t{i} - 48, dst + 3 * ptrdiff_t{i});
  }
}

void SwapPixels24Blocks(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  alignas(16) uint8_t l[48], r[48];
  for (int32_t i = 0; i < n; i += 16) {
    uint8_t* a = left + 3 * ptrdiff_t{i};
    uint8_t* b = rightEnd - 3 * ptrdiff_t{i} - 48;
    Reverse48(a, l);
    Reverse48(b, r);
    for (int k = 0; k < 48; k += 16) {
      Store(a + k, Load(r + k));
      Store(b + k, Load(l + k));
    }
  }
}

}  // namespace

void ReverseCopyBytesSsse3(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  Any<&ReverseBlocks, &ReverseCopyBytes, 16, 1, -1>(dst, srcEnd, n);
}

void ReverseCopyRowsSsse3(uint8_t* dst, ptrdiff_t dstPitch,
                          const uint8_t* srcEnd, ptrdiff_t srcPitch,
                          int32_t len, int32_t rows, bool) {
  EachRow<&ReverseCopyBytesSsse3>(dst, dstPitch, srcEnd, srcPitch, len, rows);
}

void SwapMirrorBytesSsse3(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  Any<&SwapMirrorBlocks, &SwapMirrorBytesToEnd, 16, 1, -1>(left, rightEnd, n);
}

void ReverseCopyPixels24Ssse3(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  Any<&ReversePixels24Blocks, &ReverseCopyPixels24, 16, 3, -3>(dst, srcEnd, n);
}

void SwapMirrorPixels24Ssse3(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  Any<&SwapPixels24Blocks, &SwapMirrorPixels24, 16, 3, -3>(left, rightEnd, n);
}

}  // namespace qvx::kernels
