// AVX2 forms of the scaling kernels: the formulas of the plain forms, 32
// columns at a time. Column filters whose weights split (scale_split.h)
// multiply bytes by bytes; the others multiply 16-bit pairs. A last
// partial block is moved back to end at the row's end (the same values
// written twice); rows shorter than one block go to the SSE2 form.
#include <immintrin.h>

#include <utility>

#include "kernels/kernels.h"
#include "kernels/scale_split.h"

namespace qvx::kernels {

namespace {

inline __m256i Load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline void Store(void* p, __m256i v) {
  _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

inline __m256i BytePairs(int8_t a, int8_t b) {
  return _mm256_set1_epi16(static_cast<int16_t>(
      static_cast<uint8_t>(a) |
      (static_cast<uint16_t>(static_cast<uint8_t>(b)) << 8)));
}

inline __m256i WordPairs(int16_t a, int16_t b) {
  return _mm256_set1_epi32(static_cast<int32_t>(
      static_cast<uint16_t>(a) |
      (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16)));
}

// f(0), f(1), ..., f(kCount - 1), unrolled.
template <typename F, int... kI>
inline void UnrollEach(F& f, std::integer_sequence<int, kI...>) {
  (f(kI), ...);
}
template <int kCount, typename F>
inline void Unroll(F f) {
  UnrollEach(f, std::make_integer_sequence<int, kCount>{});
}

// Words of 32 columns in the order the in-lane unpacks leave them: `lo`
// has columns 16L .. 16L + 7 in lane L, `hi` columns 16L + 8 .. 16L + 15.
struct Split32 {
  __m256i lo, hi;
};

struct HeldSplit {
  __m256i high[4], low[4];
  __m256i bias, finish;
  HeldSplit(const WeightSplit& s, bool bytes) {
    for (int m = 0; m < 4; ++m) {
      high[m] = BytePairs(s.high[2 * m], s.high[2 * m + 1]);
      low[m] = BytePairs(s.low[2 * m], s.low[2 * m + 1]);
    }
    bias = _mm256_set1_epi16(static_cast<int16_t>(s.bias));
    // Bytes take the second rounding, +64 then >> 7, in the same add.
    finish = _mm256_set1_epi16(
        static_cast<int16_t>((bytes ? 64 : 0) - int{s.unbias}));
  }
};

// kBytes: the words are the bytes of the height-only shrink, t's second
// rounding taken.
template <int kTaps, bool kBytes>
inline Split32 SplitSums(const uint8_t* const* rows, ptrdiff_t x,
                         const HeldSplit& s) {
  __m256i hLo = _mm256_setzero_si256(), hHi = hLo, lLo = hLo, lHi = hLo;
  // Unrolled, so that the pairs' weights stay in registers.
  auto pair = [&](int m) {
    const __m256i a = Load(rows[2 * m] + x);
    const __m256i b =
        2 * m + 1 < kTaps ? Load(rows[2 * m + 1] + x) : _mm256_setzero_si256();
    const __m256i pl = _mm256_unpacklo_epi8(a, b);
    const __m256i ph = _mm256_unpackhi_epi8(a, b);
    hLo = _mm256_add_epi16(hLo, _mm256_maddubs_epi16(pl, s.high[m]));
    hHi = _mm256_add_epi16(hHi, _mm256_maddubs_epi16(ph, s.high[m]));
    lLo = _mm256_add_epi16(lLo, _mm256_maddubs_epi16(pl, s.low[m]));
    lHi = _mm256_add_epi16(lHi, _mm256_maddubs_epi16(ph, s.low[m]));
  };
  Unroll<(kTaps + 1) / 2>(pair);
  auto words = [&](__m256i h, __m256i l) {
    const __m256i q = _mm256_srli_epi16(_mm256_add_epi16(l, s.bias), 7);
    const __m256i t = _mm256_add_epi16(_mm256_add_epi16(h, q), s.finish);
    return kBytes ? _mm256_srli_epi16(t, 7) : t;
  };
  return {words(hLo, lLo), words(hHi, lHi)};
}

constexpr int kHeldTaps = 8;

struct HeldPairs {
  __m256i pair[kHeldTaps / 2];
  const int16_t* w;
  int taps;
  HeldPairs(const int16_t* weights, int n) : w(weights), taps(n) {
    for (int m = 0; m < kHeldTaps / 2 && 2 * m < n; ++m)
      pair[m] = WordPairs(w[2 * m], 2 * m + 1 < n ? w[2 * m + 1] : 0);
  }
  __m256i operator()(int k) const {
    if (taps <= kHeldTaps) return pair[k / 2];
    return WordPairs(w[k], k + 1 < taps ? w[k + 1] : 0);
  }
};

template <bool kBytes>
inline Split32 PairSums(const uint8_t* const* rows, ptrdiff_t x,
                        const HeldPairs& w) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
  for (int k = 0; k < w.taps; k += 2) {
    const __m256i a = Load(rows[k] + x);
    const __m256i b = k + 1 < w.taps ? Load(rows[k + 1] + x) : zero;
    const __m256i wp = w(k);
    const __m256i lo = _mm256_unpacklo_epi8(a, b);
    const __m256i hi = _mm256_unpackhi_epi8(a, b);
    acc0 = _mm256_add_epi32(
        acc0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), wp));
    acc1 = _mm256_add_epi32(
        acc1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), wp));
    acc2 = _mm256_add_epi32(
        acc2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), wp));
    acc3 = _mm256_add_epi32(
        acc3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), wp));
  }
  // Both roundings at once for bytes: ((acc + 64) >> 7 + 64) >> 7 is
  // (acc + 64 + 64 * 128) >> 14.
  const __m256i round = _mm256_set1_epi32(kBytes ? 64 + 64 * 128 : 64);
  auto t = [&](__m256i acc) {
    return _mm256_srai_epi32(_mm256_add_epi32(acc, round),
                             kBytes ? 14 : kInterBits);
  };
  return {_mm256_packs_epi32(t(acc0), t(acc1)),
          _mm256_packs_epi32(t(acc2), t(acc3))};
}

inline void StoreWords(uint16_t* dst, const Split32& t) {
  Store(dst, _mm256_permute2x128_si256(t.lo, t.hi, 0x20));
  Store(dst + 16, _mm256_permute2x128_si256(t.lo, t.hi, 0x31));
}

inline void StoreBytes(uint8_t* dst, const Split32& t) {
  Store(dst, _mm256_packus_epi16(t.lo, t.hi));
}

template <typename Block>
inline void Blocks32(int count, Block block) {
  // One call of the block, which the compiler then inlines.
  for (ptrdiff_t x = 0;; x += 32) {
    if (x + 32 > count) x = count - 32;
    block(x);
    if (x + 32 >= count) return;
  }
}

// In a picture the rows of the next output row follow these; their lines
// are fetched while this row is filtered, as the processor's own prefetch
// serves many short rows read side by side poorly. Addresses only: a
// prefetch never faults, wherever the rows lie.
class Ahead {
 public:
  Ahead(const uint8_t* const* rows, int taps) : rows_(rows), taps_(taps) {
    if (taps < 2) return;
    const auto at = [&](int k) { return reinterpret_cast<uintptr_t>(rows[k]); };
    step_ = at(taps - 1) - at(0) + (at(1) - at(0));
  }
  // Lines of 64 bytes: every other block of 32 columns.
  // Inlined always: GCC takes a function that does nothing but prefetch
  // for one without effects, and drops its calls.
  [[gnu::always_inline]] void operator()(ptrdiff_t x) const {
    if (step_ == 0 || (x & 32) != 0) return;
    for (int k = 0; k < taps_; ++k)
      _mm_prefetch(reinterpret_cast<const char*>(
                       reinterpret_cast<uintptr_t>(rows_[k]) + x + step_),
                   _MM_HINT_T0);
  }

 private:
  const uint8_t* const* rows_;
  int taps_;
  uintptr_t step_ = 0;
};

template <int kTaps, bool kBytes, typename Out>
inline void SplitRow(const uint8_t* const* rows, const WeightSplit& ws,
                     int count, Out out) {
  const HeldSplit s(ws, kBytes);
  const Ahead ahead(rows, kTaps);
  Blocks32(count, [&](ptrdiff_t x) {
    ahead(x);
    out(x, SplitSums<kTaps, kBytes>(rows, x, s));
  });
}

template <bool kBytes, typename Out>
inline void ColumnFilter(const uint8_t* const* rows, const int16_t* w, int taps,
                         int count, Out out) {
  WeightSplit ws;
  if (SplitWeights(w, taps, ws)) {
    switch (taps) {
      case 2:
        return SplitRow<2, kBytes>(rows, ws, count, out);
      case 3:
        return SplitRow<3, kBytes>(rows, ws, count, out);
      case 4:
        return SplitRow<4, kBytes>(rows, ws, count, out);
      case 5:
        return SplitRow<5, kBytes>(rows, ws, count, out);
      case 6:
        return SplitRow<6, kBytes>(rows, ws, count, out);
      case 7:
        return SplitRow<7, kBytes>(rows, ws, count, out);
      default:
        return SplitRow<8, kBytes>(rows, ws, count, out);
    }
  }
  const HeldPairs held(w, taps);
  const Ahead ahead(rows, taps);
  Blocks32(count, [&](ptrdiff_t x) {
    ahead(x);
    out(x, PairSums<kBytes>(rows, x, held));
  });
}

}  // namespace

void ScaleV8to16Avx2(const uint8_t* const* rows, const int16_t* w, int taps,
                     uint16_t* dst, int count) {
  if (count < 32) {
    ScaleV8to16Sse2(rows, w, taps, dst, count);
    return;
  }
  ColumnFilter<false>(rows, w, taps, count, [&](ptrdiff_t x, const Split32& t) {
    StoreWords(dst + x, t);
  });
}

void ScaleV8to8Avx2(const uint8_t* const* rows, const int16_t* w, int taps,
                    uint8_t* dst, int count) {
  if (count < 32) {
    ScaleV8to8Sse2(rows, w, taps, dst, count);
    return;
  }
  if (taps == 2 && w[0] == 8192 && w[1] == 8192) {
    // (a + b + 1) >> 1, as the SSE2 form shows.
    const uint8_t* a = rows[0];
    const uint8_t* b = rows[1];
    const Ahead ahead(rows, 2);
    Blocks32(count, [&](ptrdiff_t x) {
      ahead(x);
      Store(dst + x, _mm256_avg_epu8(Load(a + x), Load(b + x)));
    });
    return;
  }
  if (taps == 2 && w[0] + w[1] == kWeightOne && RoundingMultiplyExact(w[1])) {
    // a + ((2 w1 (b - a) + 16384) >> 15), in 16-bit lanes.
    const uint8_t* a = rows[0];
    const uint8_t* b = rows[1];
    const __m256i weight = _mm256_set1_epi16(static_cast<int16_t>(2 * w[1]));
    const __m256i zero = _mm256_setzero_si256();
    const Ahead ahead(rows, 2);
    auto half = [&](__m256i va, __m256i vb) {
      return _mm256_add_epi16(
          va, _mm256_mulhrs_epi16(_mm256_sub_epi16(vb, va), weight));
    };
    Blocks32(count, [&](ptrdiff_t x) {
      ahead(x);
      const __m256i va = Load(a + x), vb = Load(b + x);
      Store(dst + x, _mm256_packus_epi16(half(_mm256_unpacklo_epi8(va, zero),
                                              _mm256_unpacklo_epi8(vb, zero)),
                                         half(_mm256_unpackhi_epi8(va, zero),
                                              _mm256_unpackhi_epi8(vb, zero))));
    });
    return;
  }
  ColumnFilter<true>(rows, w, taps, count, [&](ptrdiff_t x, const Split32& t) {
    StoreBytes(dst + x, t);
  });
}

void ScaleV16to8Avx2(const uint16_t* const* rows, const int16_t* w, int taps,
                     uint8_t* dst, int count) {
  if (count < 32) {
    ScaleV16to8Sse2(rows, w, taps, dst, count);
    return;
  }
  const HeldPairs held(w, taps);
  const __m256i round = _mm256_set1_epi32(1 << 20);
  const __m256i zero = _mm256_setzero_si256();
  // The words of 16 columns at x, in order.
  auto sixteen = [&](ptrdiff_t x) {
    __m256i lo = zero, hi = zero;
    for (int k = 0; k < taps; k += 2) {
      const __m256i a = Load(rows[k] + x);
      const __m256i b = k + 1 < taps ? Load(rows[k + 1] + x) : zero;
      const __m256i wp = held(k);
      lo = _mm256_add_epi32(lo,
                            _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), wp));
      hi = _mm256_add_epi32(hi,
                            _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), wp));
    }
    lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), 21);
    hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), 21);
    return _mm256_packs_epi32(lo, hi);
  };
  Blocks32(count, [&](ptrdiff_t x) {
    const __m256i packed = _mm256_packus_epi16(sixteen(x), sixteen(x + 16));
    Store(dst + x, _mm256_permute4x64_epi64(packed, 0xD8));
  });
}

// ------------------------------------------------------------ row filters

namespace {

inline __m256i Load2(const void* hi, const void* lo) {
  return _mm256_loadu2_m128i(static_cast<const __m128i*>(hi),
                             static_cast<const __m128i*>(lo));
}

// Two ways to gather. Close together (at most two taps, four outputs
// within 8 elements): each 128-bit lane takes its four outputs' sample
// pairs from one window at its first start by one byte shuffle, `pair`
// giving the shuffle of a lane from its outputs' distances d. Otherwise,
// up to 8 taps: each output's 8 elements by its 8 weights, and the four
// sums of each output added across.
inline __m256i Distances(const int32_t* start) {
  const __m256i s = Load(start);
  const __m256i bases =
      _mm256_setr_epi32(start[0], start[0], start[0], start[0], start[4],
                        start[4], start[4], start[4]);
  return _mm256_sub_epi32(s, bases);
}

// The low byte of each 32-bit lane in all four of its bytes.
inline __m256i Spread(__m256i v) {
  const __m256i low =
      _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0,
                       0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  return _mm256_shuffle_epi8(v, low);
}

// [sum of the four 32-bit lanes of output k] for k = 0..7, in order, from
// m[j] holding output 2j in its low lane and 2j + 1 in its high one.
inline __m256i SumAcross(const __m256i m[4]) {
  const __m256i h = _mm256_hadd_epi32(_mm256_hadd_epi32(m[0], m[1]),
                                      _mm256_hadd_epi32(m[2], m[3]));
  return _mm256_permutevar8x32_epi32(h,
                                     _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The 32-bit sums of the 8 outputs from i, or false where the gather does
// not fit; Sample is the row's element type.
template <bool kClose, typename Sample>
inline bool Sums8(const Sample* src, int readable, const AxisFilter& f, int i,
                  __m256i& acc) {
  const int32_t* start = f.start.data() + i;
  // Every element read lies within the readable row.
  if (start[7] + 8 > readable) return false;
  if (kClose) {
    const __m256i d = Distances(start);
    __m256i order, p;
    if (sizeof(Sample) == 2) {
      // Bytes 2d .. 2d + 3: the two samples.
      order = _mm256_add_epi8(Spread(_mm256_slli_epi32(d, 1)),
                              _mm256_set1_epi32(0x03020100));
      p = _mm256_shuffle_epi8(Load2(src + start[4], src + start[0]), order);
    } else {
      // Bytes d, d + 1, each widened by a zero (index bit 7).
      order = _mm256_or_si256(
          _mm256_add_epi8(Spread(d), _mm256_set1_epi32(0x00010000)),
          _mm256_set1_epi32(static_cast<int32_t>(0x80008000u)));
      const __m128i lo =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + start[0]));
      const __m128i hi =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + start[4]));
      p = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), order);
    }
    const int16_t* w =
        f.pairs16.data() + static_cast<size_t>(i / 16) * 32 + (i % 16) * 2;
    acc = _mm256_madd_epi16(p, Load(w));
    return true;
  }
  __m256i m[4];
  for (int j = 0; j < 4; ++j) {
    const int a = i + 2 * j, b = a + 1;
    __m256i v;
    if (sizeof(Sample) == 2) {
      v = Load2(src + f.start[b], src + f.start[a]);
    } else {
      v = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + f.start[a])),
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + f.start[b]))));
    }
    m[j] = _mm256_madd_epi16(
        v, Load2(f.weights8.data() + 8 * b, f.weights8.data() + 8 * a));
  }
  acc = SumAcross(m);
  return true;
}

// Every block of 8 outputs through `emit(i, sums)`; the rest, and any
// block reading past the row, through `plain(i0, i1)`.
template <typename Sample, typename Emit, typename Plain>
inline bool RowFilter(const Sample* src, int readable, const AxisFilter& f,
                      Emit emit, Plain plain) {
  if (f.taps > 8 || f.pairs16.empty()) return false;
  const bool close = f.taps <= 2 && f.spread4 + 2 <= 8;
  const int n = f.dstLength;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i acc;
    const bool ok = close ? Sums8<true>(src, readable, f, i, acc)
                          : Sums8<false>(src, readable, f, i, acc);
    if (!ok) break;
    emit(i, acc);
  }
  plain(i, n);
  return true;
}

// ---------------------------------------------------------- packed pixels
// Pixels of four samples, two outputs a vector: output i in the low lane,
// i + 1 in the high. Each tap pair's two pixels, as words, interleaved
// sample by sample by one in-lane shuffle, so that one multiply-add by the
// pair's weights adds both taps of every channel, each channel in its own
// 32-bit lane; the weights of pair M from the outputs' eight, held in the
// lanes. Up to 8 taps (weights8).

template <typename F, int... kM>
inline void EachPair(F& f, std::integer_sequence<int, kM...>) {
  (f.template operator()<kM>(), ...);
}

// The sums of outputs i and i + 1, from their pixel pairs: `pairs(m)` the
// words of pair m of both.
template <int kPairs, typename Pairs>
inline __m256i PixelSums(const AxisFilter& f, int i, Pairs pairs) {
  const __m256i order =
      _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                       1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  const int16_t* w8 = f.weights8.data() + static_cast<size_t>(i) * 8;
  const __m256i w = Load2(w8 + 8, w8);
  __m256i acc = _mm256_setzero_si256();
  auto pair = [&]<int kM>() {
    const __m256i p = _mm256_shuffle_epi8(pairs(kM), order);
    acc = _mm256_add_epi32(
        acc, _mm256_madd_epi16(p, _mm256_shuffle_epi32(w, kM * 0x55)));
  };
  EachPair(pair, std::make_integer_sequence<int, kPairs>{});
  return acc;
}

// Blocks of 8 outputs while their reads stay in the row; each returns
// where they stopped.
template <int kPairs>
int PixelsH16to8(const uint16_t* src, uint8_t* dst, const AxisFilter& f) {
  const __m256i round = _mm256_set1_epi32(1 << 20);
  const int n = f.dstLength;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i r[4];
    for (int j = 0; j < 4; ++j) {
      const uint16_t* a = src + static_cast<ptrdiff_t>(f.start[i + 2 * j]) * 4;
      const uint16_t* b =
          src + static_cast<ptrdiff_t>(f.start[i + 2 * j + 1]) * 4;
      // Pair m reads pixels 2m, 2m + 1: past the taps only into the row's
      // padding, by a zero weight.
      const __m256i acc = PixelSums<kPairs>(
          f, i + 2 * j, [&](int m) { return Load2(b + 8 * m, a + 8 * m); });
      r[j] = _mm256_srai_epi32(_mm256_add_epi32(acc, round), 21);
    }
    // Dwords of outputs i, i + 2, i + 4, i + 6 in the low lane, the odd
    // ones in the high.
    const __m256i b = _mm256_packus_epi16(_mm256_packs_epi32(r[0], r[1]),
                                          _mm256_packs_epi32(r[2], r[3]));
    Store(dst + 4 * i, _mm256_permutevar8x32_epi32(
                           b, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  }
  return i;
}

template <int kPairs>
int PixelsH8to16(const uint8_t* src, uint16_t* dst, const AxisFilter& f) {
  const __m256i round = _mm256_set1_epi32(64);
  const int n = f.dstLength;
  // With odd taps the last pair reads one pixel past them, which must lie
  // in the row.
  const int lastStart = f.srcLength - 2 * kPairs;
  int i = 0;
  for (; i + 8 <= n && f.start[i + 7] <= lastStart; i += 8) {
    __m256i r[4];
    for (int j = 0; j < 4; ++j) {
      const uint8_t* a = src + static_cast<ptrdiff_t>(f.start[i + 2 * j]) * 4;
      const uint8_t* b =
          src + static_cast<ptrdiff_t>(f.start[i + 2 * j + 1]) * 4;
      const __m256i acc = PixelSums<kPairs>(f, i + 2 * j, [&](int m) {
        return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 8 * m)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 8 * m))));
      });
      r[j] = _mm256_srai_epi32(_mm256_add_epi32(acc, round), kInterBits);
    }
    // Quadwords of outputs i, i + 2 in the low lane, i + 1, i + 3 in the
    // high.
    Store(dst + 4 * i,
          _mm256_permute4x64_epi64(_mm256_packs_epi32(r[0], r[1]), 0xD8));
    Store(dst + 4 * i + 16,
          _mm256_permute4x64_epi64(_mm256_packs_epi32(r[2], r[3]), 0xD8));
  }
  return i;
}

// The block loop for the filter's pairs; -1 where it does not serve.
template <typename Run>
inline int PixelRows(const AxisFilter& f, Run run) {
  if (f.taps > 8 || f.weights8.empty()) return -1;
  switch ((f.taps + 1) / 2) {
    case 1:
      return run.template operator()<1>();
    case 2:
      return run.template operator()<2>();
    case 3:
      return run.template operator()<3>();
    default:
      return run.template operator()<4>();
  }
}

}  // namespace

void ScaleH16to8Avx2(const uint16_t* src, uint8_t* dst, const AxisFilter& f,
                     int ch) {
  if (ch == 4) {
    const int i = PixelRows(
        f, [&]<int kPairs>() { return PixelsH16to8<kPairs>(src, dst, f); });
    if (i >= 0) {
      ScaleH16to8Range(src, dst, f, 4, i, f.dstLength);
      return;
    }
  }
  const __m256i round = _mm256_set1_epi32(1 << 20);
  // The row carries 8 readable elements past its last sample.
  const bool done =
      ch == 1 &&
      RowFilter(
          src, f.srcLength + 8, f,
          [&](int i, __m256i acc) {
            const __m256i v =
                _mm256_srai_epi32(_mm256_add_epi32(acc, round), 21);
            const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(v),
                                              _mm256_extracti128_si256(v, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i),
                             _mm_packus_epi16(w, w));
          },
          [&](int i0, int i1) { ScaleH16to8Range(src, dst, f, 1, i0, i1); });
  if (!done) ScaleH16to8Sse2(src, dst, f, ch);
}

void ScaleH8to16Avx2(const uint8_t* src, uint16_t* dst, const AxisFilter& f,
                     int ch) {
  // The identity copies samples whatever the pixels; the SSE2 form has it.
  if (ch == 4 && !(f.taps == 1 && f.srcLength == f.dstLength)) {
    const int i = PixelRows(
        f, [&]<int kPairs>() { return PixelsH8to16<kPairs>(src, dst, f); });
    if (i >= 0) {
      ScaleH8to16Range(src, dst, f, 4, i, f.dstLength);
      return;
    }
  }
  const __m256i round = _mm256_set1_epi32(64);
  const bool done =
      ch == 1 &&
      RowFilter(
          src, f.srcLength, f,
          [&](int i, __m256i acc) {
            const __m256i v =
                _mm256_srai_epi32(_mm256_add_epi32(acc, round), kInterBits);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                             _mm_packs_epi32(_mm256_castsi256_si128(v),
                                             _mm256_extracti128_si256(v, 1)));
          },
          [&](int i0, int i1) { ScaleH8to16Range(src, dst, f, 1, i0, i1); });
  if (!done) ScaleH8to16Sse2(src, dst, f, ch);
}

void Box2x2Avx2(const uint8_t* r0, const uint8_t* r1, uint8_t* dst,
                int dstPixels, int ch) {
  int i = 0;
  if (ch == 1) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i two = _mm256_set1_epi16(2);
    // 16-bit lanes: low byte + high byte is the sum of a pixel pair.
    auto sixteen = [&](int at) {
      const __m256i a =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + at));
      const __m256i b =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + at));
      const __m256i sum = _mm256_add_epi16(
          _mm256_add_epi16(_mm256_and_si256(a, low), _mm256_srli_epi16(a, 8)),
          _mm256_add_epi16(_mm256_and_si256(b, low), _mm256_srli_epi16(b, 8)));
      return _mm256_srli_epi16(_mm256_add_epi16(sum, two), 2);
    };
    for (; i + 32 <= dstPixels; i += 32) {
      // Packing works per 128-bit half; the permute restores the order.
      const __m256i packed =
          _mm256_packus_epi16(sixteen(2 * i), sixteen(2 * i + 32));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                          _mm256_permute4x64_epi64(packed, 0xD8));
    }
  }
  Box2x2Sse2(r0 + 2 * i * ch, r1 + 2 * i * ch, dst + i * ch, dstPixels - i, ch);
}

}  // namespace qvx::kernels
