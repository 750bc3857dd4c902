// SSE2 forms of the scaling kernels. Each computes the same integer
// formula as its plain form in scale_plain.cpp, so both
// write identical bytes; whatever a vector loop cannot cover (edges, short
// rows) goes through the same formula one sample at a time.
// Unaligned loads and stores throughout.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

inline __m128i Load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void Store(void* p, __m128i v) {
  _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// [sum(a), sum(b), sum(c), sum(d)] of four vectors of 32-bit lanes.
inline __m128i HorizontalSum4(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i ab =
      _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  const __m128i cd =
      _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Two neighbouring bytes as one 16-bit value (first byte low).
inline int Pair(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Weights k and k + 1 of w in every 32-bit lane.
inline __m128i HeldPair(const int16_t* w, int k) {
  int32_t v;
  std::memcpy(&v, w + k, 4);
  return _mm_set1_epi32(v);
}

inline __m128i WeightPair(const int16_t* w, int k, int taps) {
  const uint32_t lo = static_cast<uint16_t>(w[k]);
  const uint32_t hi = k + 1 < taps ? static_cast<uint16_t>(w[k + 1]) : 0u;
  return _mm_set1_epi32(static_cast<int>(lo | (hi << 16)));
}

// ---------------------------------------------------------- plain ranges

void H8to16Range(const uint8_t* src, uint16_t* dst, const AxisFilter& f, int ch,
                 int i0, int i1) {
  const int taps = f.taps;
  for (int i = i0; i < i1; ++i) {
    const uint8_t* p = src + static_cast<ptrdiff_t>(f.start[i]) * ch;
    const int16_t* w = &f.weights[static_cast<size_t>(i) * taps];
    for (int c = 0; c < ch; ++c) {
      int32_t acc = 0;
      for (int k = 0; k < taps; ++k) acc += w[k] * p[k * ch + c];
      dst[i * ch + c] = static_cast<uint16_t>((acc + 64) >> kInterBits);
    }
  }
}

void H16to8Range(const uint16_t* src, uint8_t* dst, const AxisFilter& f, int ch,
                 int i0, int i1) {
  const int taps = f.taps;
  for (int i = i0; i < i1; ++i) {
    const uint16_t* p = src + static_cast<ptrdiff_t>(f.start[i]) * ch;
    const int16_t* w = &f.weights[static_cast<size_t>(i) * taps];
    for (int c = 0; c < ch; ++c) {
      int32_t acc = 0;
      for (int k = 0; k < taps; ++k) acc += w[k] * p[k * ch + c];
      dst[i * ch + c] = static_cast<uint8_t>((acc + (1 << 20)) >> 21);
    }
  }
}

// ---------------------------------------------------------- packed pixels
// Pixels of kCh (3 or 4) samples, one output at a time: each tap pair's
// two pixels interleaved sample by sample, so that one multiply-add by the
// pair's weights adds both taps of every channel, each channel in its own
// 32-bit lane (lane 3 of three-sample pixels is left over).

// The sums of the output whose taps start at p, from bytes. Reads kCh * taps
// bytes from p, and with three samples 2 more.
template <int kCh>
inline __m128i PixelSums8(const uint8_t* p, const int16_t* w, int taps) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  int k = 0;
  for (; k + 2 <= taps; k += 2) {
    const __m128i v =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + kCh * k));
    const __m128i pair = _mm_unpacklo_epi8(v, _mm_srli_si128(v, kCh));
    acc = _mm_add_epi32(
        acc, _mm_madd_epi16(_mm_unpacklo_epi8(pair, zero), HeldPair(w, k)));
  }
  if (k < taps) {
    uint32_t px;
    std::memcpy(&px, p + kCh * k, 4);
    const __m128i v = _mm_unpacklo_epi8(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(px)), zero), zero);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(v, WeightPair(w, k, taps)));
  }
  return acc;
}

// The same from 16-bit samples; reads up to 8 elements past the taps, a
// zero weight on those past them.
template <int kCh>
inline __m128i PixelSums16(const uint16_t* p, const int16_t* w, int taps) {
  __m128i acc = _mm_setzero_si128();
  for (int k = 0; k < taps; k += 2) {
    const __m128i v = Load(p + kCh * k);
    const __m128i pair = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 2 * kCh));
    acc = _mm_add_epi32(
        acc, _mm_madd_epi16(
                 pair, k + 1 < taps ? HeldPair(w, k) : WeightPair(w, k, taps)));
  }
  return acc;
}

// The outputs from the first on, while their reads stay in the row and
// their stores in the output; each returns where it stopped.
template <int kCh>
int PixelsH8to16(const uint8_t* src, uint16_t* dst, const AxisFilter& f) {
  const int n = f.dstLength, taps = f.taps;
  const __m128i round = _mm_set1_epi32(64);
  // Three samples read 2 bytes past the taps, and store a word past the
  // pixel, which the next pixel's store covers.
  const int lastStart = f.srcLength - taps - (kCh == 3 ? 1 : 0);
  const int ahead = kCh == 3 ? 3 : 2;
  int i = 0;
  for (; i + ahead <= n && f.start[i + 1] <= lastStart; i += 2) {
    const int16_t* w = &f.weights[static_cast<size_t>(i) * taps];
    const __m128i a = PixelSums8<kCh>(
        src + static_cast<ptrdiff_t>(f.start[i]) * kCh, w, taps);
    const __m128i b = PixelSums8<kCh>(
        src + static_cast<ptrdiff_t>(f.start[i + 1]) * kCh, w + taps, taps);
    const __m128i t =
        _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(a, round), kInterBits),
                        _mm_srai_epi32(_mm_add_epi32(b, round), kInterBits));
    if (kCh == 4) {
      Store(dst + 4 * i, t);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * i), t);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * i + 3),
                       _mm_srli_si128(t, 8));
    }
  }
  return i;
}

template <int kCh>
int PixelsH16to8(const uint16_t* src, uint8_t* dst, const AxisFilter& f) {
  const int n = f.dstLength, taps = f.taps;
  const __m128i round = _mm_set1_epi32(1 << 20);
  // Three samples store a byte past each pixel, which the next covers.
  const int ahead = kCh == 3 ? 5 : 4;
  int i = 0;
  for (; i + ahead <= n; i += 4) {
    __m128i r[4];
    for (int j = 0; j < 4; ++j) {
      const __m128i acc =
          PixelSums16<kCh>(src + static_cast<ptrdiff_t>(f.start[i + j]) * kCh,
                           &f.weights[static_cast<size_t>(i + j) * taps], taps);
      r[j] = _mm_srai_epi32(_mm_add_epi32(acc, round), 21);
    }
    const __m128i b = _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]),
                                       _mm_packs_epi32(r[2], r[3]));
    if (kCh == 4) {
      Store(dst + 4 * i, b);
    } else {
      uint8_t* d = dst + 3 * i;
      const auto put = [&](int j, __m128i v) {
        const uint32_t px = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
        std::memcpy(d + 3 * j, &px, 4);
      };
      put(0, b);
      put(1, _mm_srli_si128(b, 4));
      put(2, _mm_srli_si128(b, 8));
      put(3, _mm_srli_si128(b, 12));
    }
  }
  return i;
}

}  // namespace

// --------------------------------------------------------------- kernels

void ScaleH8to16Sse2(const uint8_t* src, uint16_t* dst, const AxisFilter& f,
                     int ch) {
  const int n = f.dstLength;
  int i = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(64);
  if (f.taps == 1 && f.srcLength == n) {
    // Identity: 16384 * p + 64 >> 7 is p << 7, whatever the pixels hold.
    int e = 0;
    for (; e + 16 <= n * ch; e += 16) {
      const __m128i v = Load(src + e);
      Store(dst + e, _mm_slli_epi16(_mm_unpacklo_epi8(v, zero), kInterBits));
      Store(dst + e + 8,
            _mm_slli_epi16(_mm_unpackhi_epi8(v, zero), kInterBits));
    }
    i = e / ch;
  } else if (ch != 1) {
    i = ch == 4   ? PixelsH8to16<4>(src, dst, f)
        : ch == 3 ? PixelsH8to16<3>(src, dst, f)
                  : 0;
  } else if (f.taps == 2) {
    // Gather the sample pairs of 8 outputs as 16-bit words.
    const int32_t* start = f.start.data();
    const int16_t* w = f.weights.data();
    for (; i + 8 <= n; i += 8) {
      __m128i v = _mm_cvtsi32_si128(Pair(src + start[i]));
      v = _mm_insert_epi16(v, Pair(src + start[i + 1]), 1);
      v = _mm_insert_epi16(v, Pair(src + start[i + 2]), 2);
      v = _mm_insert_epi16(v, Pair(src + start[i + 3]), 3);
      v = _mm_insert_epi16(v, Pair(src + start[i + 4]), 4);
      v = _mm_insert_epi16(v, Pair(src + start[i + 5]), 5);
      v = _mm_insert_epi16(v, Pair(src + start[i + 6]), 6);
      v = _mm_insert_epi16(v, Pair(src + start[i + 7]), 7);
      const __m128i lo =
          _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), Load(w + 2 * i));
      const __m128i hi =
          _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), Load(w + 2 * i + 8));
      Store(dst + i, _mm_packs_epi32(
                         _mm_srai_epi32(_mm_add_epi32(lo, round), kInterBits),
                         _mm_srai_epi32(_mm_add_epi32(hi, round), kInterBits)));
    }
  } else if (f.taps <= 8) {
    // Eight samples from each start, zero weights past the taps; only while
    // all eight lie inside the source row.
    const int32_t* start = f.start.data();
    const int16_t* w = f.weights8.data();
    const int limit = f.srcLength - 8;
    for (; i + 8 <= n && start[i + 7] <= limit; i += 8) {
      __m128i m[8];
      for (int k = 0; k < 8; ++k) {
        const __m128i s = _mm_unpacklo_epi8(
            _mm_loadl_epi64(
                reinterpret_cast<const __m128i*>(src + start[i + k])),
            zero);
        m[k] = _mm_madd_epi16(s, Load(w + 8 * (i + k)));
      }
      const __m128i a = HorizontalSum4(m[0], m[1], m[2], m[3]);
      const __m128i b = HorizontalSum4(m[4], m[5], m[6], m[7]);
      Store(dst + i, _mm_packs_epi32(
                         _mm_srai_epi32(_mm_add_epi32(a, round), kInterBits),
                         _mm_srai_epi32(_mm_add_epi32(b, round), kInterBits)));
    }
  }
  H8to16Range(src, dst, f, ch, i, n);
}

void ScaleH16to8Sse2(const uint16_t* src, uint8_t* dst, const AxisFilter& f,
                     int ch) {
  const int n = f.dstLength;
  int i = 0;
  const __m128i round = _mm_set1_epi32(1 << 20);
  if (ch != 1) {
    i = ch == 4   ? PixelsH16to8<4>(src, dst, f)
        : ch == 3 ? PixelsH16to8<3>(src, dst, f)
                  : 0;
  } else if (f.exactHalf) {
    const __m128i half = _mm_set1_epi16(8192);
    for (; i + 16 <= n; i += 16) {
      __m128i r[4];
      for (int k = 0; k < 4; ++k)
        r[k] = _mm_srai_epi32(
            _mm_add_epi32(_mm_madd_epi16(Load(src + 2 * i + 8 * k), half),
                          round),
            21);
      Store(dst + i, _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]),
                                      _mm_packs_epi32(r[2], r[3])));
    }
  } else if (f.taps == 2) {
    // Each output's two samples as one 32-bit pair, its two weights beside
    // it: one multiply-add gives four sums.
    const int32_t* start = f.start.data();
    const int16_t* w = f.weights.data();
    auto pairs = [&](int at) {
      uint32_t p[4];
      for (int k = 0; k < 4; ++k) std::memcpy(&p[k], src + start[at + k], 4);
      const __m128i v = _mm_unpacklo_epi64(
          _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p[0])),
                             _mm_cvtsi32_si128(static_cast<int>(p[1]))),
          _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p[2])),
                             _mm_cvtsi32_si128(static_cast<int>(p[3]))));
      return _mm_srai_epi32(
          _mm_add_epi32(_mm_madd_epi16(v, Load(w + 2 * at)), round), 21);
    };
    for (; i + 8 <= n; i += 8) {
      const __m128i p = _mm_packs_epi32(pairs(i), pairs(i + 4));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i),
                       _mm_packus_epi16(p, p));
    }
  } else if (f.taps <= 8) {
    // The source row carries 8 readable padding elements.
    const int32_t* start = f.start.data();
    const int16_t* w = f.weights8.data();
    for (; i + 8 <= n; i += 8) {
      __m128i m[8];
      for (int k = 0; k < 8; ++k)
        m[k] = _mm_madd_epi16(Load(src + start[i + k]), Load(w + 8 * (i + k)));
      const __m128i a = _mm_srai_epi32(
          _mm_add_epi32(HorizontalSum4(m[0], m[1], m[2], m[3]), round), 21);
      const __m128i b = _mm_srai_epi32(
          _mm_add_epi32(HorizontalSum4(m[4], m[5], m[6], m[7]), round), 21);
      const __m128i p = _mm_packs_epi32(a, b);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i),
                       _mm_packus_epi16(p, p));
    }
  }
  H16to8Range(src, dst, f, ch, i, n);
}

namespace {

// Weight pairs of up to this many taps are made once per row.
constexpr int kHeldTaps = 8;

// The 32-bit weighted sums of 16 byte columns at x over the taps' rows,
// with the weight pairs held for the row when there are few enough taps.
inline void SumTaps8(const uint8_t* const* rows, int x, const int16_t* w,
                     int taps, const __m128i* held, int heldPairs,
                     __m128i& acc0, __m128i& acc1, __m128i& acc2,
                     __m128i& acc3) {
  const __m128i zero = _mm_setzero_si128();
  acc0 = acc1 = acc2 = acc3 = zero;
  for (int k = 0; k < taps; k += 2) {
    const __m128i a = Load(rows[k] + x);
    const __m128i b = k + 1 < taps ? Load(rows[k + 1] + x) : zero;
    const __m128i wp = heldPairs > 0 ? held[k / 2] : WeightPair(w, k, taps);
    const __m128i lo = _mm_unpacklo_epi8(a, b);
    const __m128i hi = _mm_unpackhi_epi8(a, b);
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wp));
    acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wp));
    acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wp));
    acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wp));
  }
}

}  // namespace

void ScaleV8to16Sse2(const uint8_t* const* rows, const int16_t* w, int taps,
                     uint16_t* dst, int count) {
  const __m128i round = _mm_set1_epi32(64);
  __m128i held[kHeldTaps / 2];
  const int heldPairs = taps <= kHeldTaps ? (taps + 1) / 2 : 0;
  for (int k = 0; k < heldPairs; ++k) held[k] = WeightPair(w, 2 * k, taps);
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    __m128i acc0, acc1, acc2, acc3;
    SumTaps8(rows, x, w, taps, held, heldPairs, acc0, acc1, acc2, acc3);
    acc0 = _mm_srai_epi32(_mm_add_epi32(acc0, round), kInterBits);
    acc1 = _mm_srai_epi32(_mm_add_epi32(acc1, round), kInterBits);
    acc2 = _mm_srai_epi32(_mm_add_epi32(acc2, round), kInterBits);
    acc3 = _mm_srai_epi32(_mm_add_epi32(acc3, round), kInterBits);
    Store(dst + x, _mm_packs_epi32(acc0, acc1));
    Store(dst + x + 8, _mm_packs_epi32(acc2, acc3));
  }
  for (; x < count; ++x) {
    int32_t acc = 0;
    for (int k = 0; k < taps; ++k) acc += w[k] * rows[k][x];
    dst[x] = static_cast<uint16_t>((acc + 64) >> kInterBits);
  }
}

void ScaleV16to8Sse2(const uint16_t* const* rows, const int16_t* w, int taps,
                     uint8_t* dst, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(1 << 20);
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
    for (int k = 0; k < taps; k += 2) {
      const uint16_t* ra = rows[k] + x;
      const __m128i wp = WeightPair(w, k, taps);
      const __m128i a0 = Load(ra), a1 = Load(ra + 8);
      __m128i b0 = zero, b1 = zero;
      if (k + 1 < taps) {
        b0 = Load(rows[k + 1] + x);
        b1 = Load(rows[k + 1] + x + 8);
      }
      acc0 =
          _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), wp));
      acc1 =
          _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), wp));
      acc2 =
          _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), wp));
      acc3 =
          _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), wp));
    }
    acc0 = _mm_srai_epi32(_mm_add_epi32(acc0, round), 21);
    acc1 = _mm_srai_epi32(_mm_add_epi32(acc1, round), 21);
    acc2 = _mm_srai_epi32(_mm_add_epi32(acc2, round), 21);
    acc3 = _mm_srai_epi32(_mm_add_epi32(acc3, round), 21);
    Store(dst + x, _mm_packus_epi16(_mm_packs_epi32(acc0, acc1),
                                    _mm_packs_epi32(acc2, acc3)));
  }
  for (; x < count; ++x) {
    int32_t acc = 0;
    for (int k = 0; k < taps; ++k) acc += w[k] * rows[k][x];
    dst[x] = static_cast<uint8_t>((acc + (1 << 20)) >> 21);
  }
}

void ScaleV8to8Sse2(const uint8_t* const* rows, const int16_t* w, int taps,
                    uint8_t* dst, int count) {
  int x = 0;
  if (taps == 2 && w[0] == 8192 && w[1] == 8192) {
    // 8192 (a + b) + 64 >> 7 is 64 (a + b) exactly, so the result is the
    // rounded-up mean (a + b + 1) >> 1: a byte average.
    const uint8_t* a = rows[0];
    const uint8_t* b = rows[1];
    for (; x + 64 <= count; x += 64) {
      const __m128i v0 = _mm_avg_epu8(Load(a + x), Load(b + x));
      const __m128i v1 = _mm_avg_epu8(Load(a + x + 16), Load(b + x + 16));
      const __m128i v2 = _mm_avg_epu8(Load(a + x + 32), Load(b + x + 32));
      const __m128i v3 = _mm_avg_epu8(Load(a + x + 48), Load(b + x + 48));
      Store(dst + x, v0);
      Store(dst + x + 16, v1);
      Store(dst + x + 32, v2);
      Store(dst + x + 48, v3);
    }
    for (; x + 16 <= count; x += 16)
      Store(dst + x, _mm_avg_epu8(Load(a + x), Load(b + x)));
    for (; x < count; ++x)
      dst[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
    return;
  }
  const __m128i round = _mm_set1_epi32(64);
  __m128i held[kHeldTaps / 2];
  const int heldPairs = taps <= kHeldTaps ? (taps + 1) / 2 : 0;
  for (int k = 0; k < heldPairs; ++k) held[k] = WeightPair(w, 2 * k, taps);
  for (; x + 16 <= count; x += 16) {
    __m128i acc0, acc1, acc2, acc3;
    SumTaps8(rows, x, w, taps, held, heldPairs, acc0, acc1, acc2, acc3);
    // Both roundings of the two-pass form, one after the other.
    auto twice = [&](__m128i acc) {
      const __m128i t = _mm_srai_epi32(_mm_add_epi32(acc, round), kInterBits);
      return _mm_srai_epi32(_mm_add_epi32(t, round), kInterBits);
    };
    const __m128i lo = _mm_packs_epi32(twice(acc0), twice(acc1));
    const __m128i hi = _mm_packs_epi32(twice(acc2), twice(acc3));
    Store(dst + x, _mm_packus_epi16(lo, hi));
  }
  for (; x < count; ++x) {
    int32_t acc = 0;
    for (int k = 0; k < taps; ++k) acc += w[k] * rows[k][x];
    const int32_t t = (acc + 64) >> kInterBits;
    dst[x] = static_cast<uint8_t>((t + 64) >> kInterBits);
  }
}

void Box2x2Sse2(const uint8_t* r0, const uint8_t* r1, uint8_t* dst,
                int dstPixels, int ch) {
  int i = 0;
  if (ch == 1) {
    const __m128i two = _mm_set1_epi16(2);
    // 16-bit lanes: low byte + high byte is the sum of a pixel pair.
    const __m128i low = _mm_set1_epi16(0x00FF);
    auto quad = [&](int at) {
      const __m128i a = Load(r0 + at), b = Load(r1 + at);
      const __m128i sum = _mm_add_epi16(
          _mm_add_epi16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8)),
          _mm_add_epi16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8)));
      return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
    };
    for (; i + 32 <= dstPixels; i += 32) {
      const __m128i s0 = quad(2 * i), s1 = quad(2 * i + 16);
      const __m128i s2 = quad(2 * i + 32), s3 = quad(2 * i + 48);
      Store(dst + i, _mm_packus_epi16(s0, s1));
      Store(dst + i + 16, _mm_packus_epi16(s2, s3));
    }
    for (; i + 16 <= dstPixels; i += 16)
      Store(dst + i, _mm_packus_epi16(quad(2 * i), quad(2 * i + 16)));
  } else if (ch == 4) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    // Two output pixels from 16 bytes of each row: the rows' words added,
    // then each pixel's half to its neighbour's.
    auto two_pixels = [&](int at) {
      const __m128i a = Load(r0 + at), b = Load(r1 + at);
      const __m128i lo =
          _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
      const __m128i hi =
          _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
      const __m128i sum =
          _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
      return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
    };
    for (; i + 4 <= dstPixels; i += 4)
      Store(dst + 4 * i,
            _mm_packus_epi16(two_pixels(8 * i), two_pixels(8 * i + 16)));
  }
  // The tail pixel by pixel, as the plain form does it.
  Box2x2(r0 + 2 * i * ch, r1 + 2 * i * ch, dst + i * ch, dstPixels - i, ch);
}

}  // namespace qvx::kernels
