// AVX-512 (F, BW, VL, VBMI) forms of the scaling kernels: the formulas of
// the plain forms, 64 columns or 16 outputs at a time. Column filters
// whose weights split (scale_split.h) multiply bytes by bytes; the others
// multiply 16-bit pairs. Row filters gather the samples of 16 outputs from
// a window of the row with one permute per tap pair, the weights of an
// exact N:1 held in registers. A last partial block is moved back to end
// at the row's end (the same values written twice) or, in the row
// filters, masked; rows shorter than one block go to the AVX2 form.
#include <immintrin.h>

#include <algorithm>
#include <utility>

#include "kernels/kernels.h"
#include "kernels/scale_split.h"

namespace qvx::kernels {

namespace {

inline __m512i Load(const void* p) { return _mm512_loadu_si512(p); }
inline void Store(void* p, __m512i v) { _mm512_storeu_si512(p, v); }

// The zero-masked forms with every lane kept: GCC 12's plain forms of these
// start from an undefined register that -Wmaybe-uninitialized reports.
constexpr __mmask16 kAll16 = 0xFFFF;
constexpr __mmask32 kAll32 = 0xFFFFFFFFu;
inline __m512i Srai32(__m512i v, unsigned n) {
  return _mm512_maskz_srai_epi32(kAll16, v, n);
}
inline __m512i Slli32(__m512i v, unsigned n) {
  return _mm512_maskz_slli_epi32(kAll16, v, n);
}
inline __m128i Dwords8(__m512i v) {  // unsigned saturation
  return _mm512_maskz_cvtusepi32_epi8(kAll16, v);
}
inline __m256i Dwords16(__m512i v) {  // truncation
  return _mm512_maskz_cvtepi32_epi16(kAll16, v);
}
inline __m256i Words8(__m512i v) {  // unsigned saturation
  return _mm512_maskz_cvtusepi16_epi8(kAll32, v);
}

inline __m512i BytePairs(int8_t a, int8_t b) {
  return _mm512_set1_epi16(static_cast<int16_t>(
      static_cast<uint8_t>(a) |
      (static_cast<uint16_t>(static_cast<uint8_t>(b)) << 8)));
}

inline __m512i WordPairs(int16_t a, int16_t b) {
  return _mm512_set1_epi32(static_cast<int32_t>(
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

// Words of 64 columns in the order the in-lane unpacks leave them: `lo`
// has columns 16L .. 16L + 7 in lane L, `hi` columns 16L + 8 .. 16L + 15.
struct Split64 {
  __m512i lo, hi;
};

// The split weights, held for the row.
struct HeldSplit {
  __m512i high[4], low[4];
  __m512i bias, finish;
  HeldSplit(const WeightSplit& s, bool bytes) {
    for (int m = 0; m < 4; ++m) {
      high[m] = BytePairs(s.high[2 * m], s.high[2 * m + 1]);
      low[m] = BytePairs(s.low[2 * m], s.low[2 * m + 1]);
    }
    bias = _mm512_set1_epi16(static_cast<int16_t>(s.bias));
    // Bytes take the second rounding, +64 then >> 7, in the same add.
    finish = _mm512_set1_epi16(
        static_cast<int16_t>((bytes ? 64 : 0) - int{s.unbias}));
  }
};

// t of the 64 columns at x from byte products (see scale_split.h).
// kBytes: the words are the bytes of the height-only shrink, t's second
// rounding taken.
template <int kTaps, bool kBytes>
inline Split64 SplitSums(const uint8_t* const* rows, ptrdiff_t x,
                         const HeldSplit& s) {
  __m512i hLo = _mm512_setzero_si512(), hHi = hLo, lLo = hLo, lHi = hLo;
  // Unrolled, so that the pairs' weights stay in registers.
  auto pair = [&](int m) {
    const __m512i a = Load(rows[2 * m] + x);
    const __m512i b =
        2 * m + 1 < kTaps ? Load(rows[2 * m + 1] + x) : _mm512_setzero_si512();
    const __m512i pl = _mm512_unpacklo_epi8(a, b);
    const __m512i ph = _mm512_unpackhi_epi8(a, b);
    hLo = _mm512_add_epi16(hLo, _mm512_maddubs_epi16(pl, s.high[m]));
    hHi = _mm512_add_epi16(hHi, _mm512_maddubs_epi16(ph, s.high[m]));
    lLo = _mm512_add_epi16(lLo, _mm512_maddubs_epi16(pl, s.low[m]));
    lHi = _mm512_add_epi16(lHi, _mm512_maddubs_epi16(ph, s.low[m]));
  };
  Unroll<(kTaps + 1) / 2>(pair);
  auto words = [&](__m512i h, __m512i l) {
    const __m512i q = _mm512_srli_epi16(_mm512_add_epi16(l, s.bias), 7);
    const __m512i t = _mm512_add_epi16(_mm512_add_epi16(h, q), s.finish);
    return kBytes ? _mm512_srli_epi16(t, 7) : t;
  };
  return {words(hLo, lLo), words(hHi, lHi)};
}

// Weight pairs of up to this many taps are made once per row; beyond, each
// is read from the weights as it is needed.
constexpr int kHeldTaps = 8;

struct HeldPairs {
  __m512i pair[kHeldTaps / 2];
  const int16_t* w;
  int taps;
  HeldPairs(const int16_t* weights, int n) : w(weights), taps(n) {
    for (int m = 0; m < kHeldTaps / 2 && 2 * m < n; ++m)
      pair[m] = WordPairs(w[2 * m], 2 * m + 1 < n ? w[2 * m + 1] : 0);
  }
  __m512i operator()(int k) const {
    if (taps <= kHeldTaps) return pair[k / 2];
    return WordPairs(w[k], k + 1 < taps ? w[k + 1] : 0);
  }
};

// t of the 64 columns at x from 16-bit pair products: any weights.
template <bool kBytes>
inline Split64 PairSums(const uint8_t* const* rows, ptrdiff_t x,
                        const HeldPairs& w) {
  const __m512i zero = _mm512_setzero_si512();
  __m512i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
  for (int k = 0; k < w.taps; k += 2) {
    const __m512i a = Load(rows[k] + x);
    const __m512i b = k + 1 < w.taps ? Load(rows[k + 1] + x) : zero;
    const __m512i wp = w(k);
    const __m512i lo = _mm512_unpacklo_epi8(a, b);
    const __m512i hi = _mm512_unpackhi_epi8(a, b);
    acc0 = _mm512_add_epi32(
        acc0, _mm512_madd_epi16(_mm512_unpacklo_epi8(lo, zero), wp));
    acc1 = _mm512_add_epi32(
        acc1, _mm512_madd_epi16(_mm512_unpackhi_epi8(lo, zero), wp));
    acc2 = _mm512_add_epi32(
        acc2, _mm512_madd_epi16(_mm512_unpacklo_epi8(hi, zero), wp));
    acc3 = _mm512_add_epi32(
        acc3, _mm512_madd_epi16(_mm512_unpackhi_epi8(hi, zero), wp));
  }
  // Both roundings at once for bytes: ((acc + 64) >> 7 + 64) >> 7 is
  // (acc + 64 + 64 * 128) >> 14.
  const __m512i round = _mm512_set1_epi32(kBytes ? 64 + 64 * 128 : 64);
  auto t = [&](__m512i acc) {
    return Srai32(_mm512_add_epi32(acc, round), kBytes ? 14 : kInterBits);
  };
  return {_mm512_packs_epi32(t(acc0), t(acc1)),
          _mm512_packs_epi32(t(acc2), t(acc3))};
}

// Stores the words of 64 columns in column order.
inline void StoreWords(uint16_t* dst, const Split64& t) {
  const __m512i first = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
  const __m512i second = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
  Store(dst, _mm512_permutex2var_epi64(t.lo, first, t.hi));
  Store(dst + 32, _mm512_permutex2var_epi64(t.lo, second, t.hi));
}

// The height-only shrink's bytes, both roundings taken: the packs undo the
// unpacks' order.
inline void StoreBytes(uint8_t* dst, const Split64& t) {
  Store(dst, _mm512_packus_epi16(t.lo, t.hi));
}

// Every 64-column block of a row of `count` (at least 64) columns; the
// last moved back to end at the row's end.
template <typename Block>
inline void Blocks64(int count, Block block) {
  // One call of the block, which the compiler then inlines.
  for (ptrdiff_t x = 0;; x += 64) {
    if (x + 64 > count) x = count - 64;
    block(x);
    if (x + 64 >= count) return;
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
  // Inlined always: GCC takes a function that does nothing but prefetch
  // for one without effects, and drops its calls.
  [[gnu::always_inline]] void operator()(ptrdiff_t x) const {
    if (step_ == 0) return;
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
  Blocks64(count, [&](ptrdiff_t x) {
    ahead(x);
    out(x, SplitSums<kTaps, kBytes>(rows, x, s));
  });
}

// The column filter of a row through `out(x, t)`: by byte products when
// the weights split, else by pair products.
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
  Blocks64(count, [&](ptrdiff_t x) {
    ahead(x);
    out(x, PairSums<kBytes>(rows, x, held));
  });
}

}  // namespace

void ScaleV8to16Avx512(const uint8_t* const* rows, const int16_t* w, int taps,
                       uint16_t* dst, int count) {
  if (count < 64) {
    ScaleV8to16Avx2(rows, w, taps, dst, count);
    return;
  }
  ColumnFilter<false>(rows, w, taps, count, [&](ptrdiff_t x, const Split64& t) {
    StoreWords(dst + x, t);
  });
}

void ScaleV8to8Avx512(const uint8_t* const* rows, const int16_t* w, int taps,
                      uint8_t* dst, int count) {
  if (count < 64) {
    ScaleV8to8Avx2(rows, w, taps, dst, count);
    return;
  }
  if (taps == 2 && w[0] == 8192 && w[1] == 8192) {
    // (a + b + 1) >> 1, as the SSE2 form shows.
    const uint8_t* a = rows[0];
    const uint8_t* b = rows[1];
    const Ahead ahead(rows, 2);
    Blocks64(count, [&](ptrdiff_t x) {
      ahead(x);
      Store(dst + x, _mm512_avg_epu8(Load(a + x), Load(b + x)));
    });
    return;
  }
  if (taps == 2 && w[0] + w[1] == kWeightOne && RoundingMultiplyExact(w[1])) {
    // a + ((2 w1 (b - a) + 16384) >> 15), in 16-bit lanes.
    const uint8_t* a = rows[0];
    const uint8_t* b = rows[1];
    const __m512i weight = _mm512_set1_epi16(static_cast<int16_t>(2 * w[1]));
    const __m512i zero = _mm512_setzero_si512();
    const Ahead ahead(rows, 2);
    auto half = [&](__m512i va, __m512i vb) {
      return _mm512_add_epi16(
          va, _mm512_mulhrs_epi16(_mm512_sub_epi16(vb, va), weight));
    };
    Blocks64(count, [&](ptrdiff_t x) {
      ahead(x);
      const __m512i va = Load(a + x), vb = Load(b + x);
      Store(dst + x, _mm512_packus_epi16(half(_mm512_unpacklo_epi8(va, zero),
                                              _mm512_unpacklo_epi8(vb, zero)),
                                         half(_mm512_unpackhi_epi8(va, zero),
                                              _mm512_unpackhi_epi8(vb, zero))));
    });
    return;
  }
  ColumnFilter<true>(rows, w, taps, count, [&](ptrdiff_t x, const Split64& t) {
    StoreBytes(dst + x, t);
  });
}

void ScaleV16to8Avx512(const uint16_t* const* rows, const int16_t* w, int taps,
                       uint8_t* dst, int count) {
  if (count < 32) {
    ScaleV16to8Avx2(rows, w, taps, dst, count);
    return;
  }
  const HeldPairs held(w, taps);
  const __m512i round = _mm512_set1_epi32(1 << 20);
  const __m512i zero = _mm512_setzero_si512();
  auto block = [&](ptrdiff_t x) {
    __m512i lo = zero, hi = zero;
    for (int k = 0; k < taps; k += 2) {
      const __m512i a = Load(rows[k] + x);
      const __m512i b = k + 1 < taps ? Load(rows[k + 1] + x) : zero;
      const __m512i wp = held(k);
      lo = _mm512_add_epi32(lo,
                            _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), wp));
      hi = _mm512_add_epi32(hi,
                            _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), wp));
    }
    lo = Srai32(_mm512_add_epi32(lo, round), 21);
    hi = Srai32(_mm512_add_epi32(hi, round), 21);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x),
                        Words8(_mm512_packs_epi32(lo, hi)));
  };
  for (ptrdiff_t x = 0;; x += 32) {
    if (x + 32 > count) x = count - 32;
    block(x);
    if (x + 32 >= count) return;
  }
}

// ------------------------------------------------------------ row filters

namespace {

// How a filter's blocks of 16 outputs gather their samples, chosen once
// per row: from one window of 64 elements at the block's first start, or,
// spread wider, from one window for each half (outputs 0-7 from the first
// start, 8-15 from the ninth). Filters spread wider still go to the SSE2
// form.
enum class Windows { kOne, kHalves, kNone };

inline Windows WindowsOf(const AxisFilter& f) {
  const int reach = 2 * ((f.taps + 1) / 2);  // elements a tap pair reads
  if (f.spread16 + reach <= 64) return Windows::kOne;
  if (f.spread8 + reach <= 64) return Windows::kHalves;
  return Windows::kNone;
}

// Lanes of the 16 outputs, the first `valid`.
inline __mmask16 Lanes(int valid) {
  return static_cast<__mmask16>((1u << valid) - 1);
}

// The window positions of tap pair 0 of each output, one output a 32-bit
// lane: (d, d + 1) with d its start less its window's. Pair m adds 2m to
// both. Lanes past the valid outputs read position 0.
inline __m512i PairIndex(__m512i d) {
  return _mm512_add_epi32(_mm512_or_si512(d, Slli32(d, 16)),
                          _mm512_set1_epi32(0x10000));
}

template <Windows kW>
inline __m512i BlockIndex(const int32_t* start, int valid, int base0,
                          int base1) {
  const __m512i s =
      valid == 16 ? Load(start) : _mm512_maskz_loadu_epi32(Lanes(valid), start);
  __m512i bases = _mm512_set1_epi32(base0);
  if (kW == Windows::kHalves)
    bases = _mm512_mask_blend_epi32(0xFF00, bases, _mm512_set1_epi32(base1));
  return PairIndex(_mm512_maskz_sub_epi32(Lanes(valid), s, bases));
}

// The same for an exact N:1, the same for every block.
template <Windows kW>
inline __m512i RatioIndex(int n) {
  alignas(64) int32_t d[16];
  for (int j = 0; j < 16; ++j)
    d[j] = kW == Windows::kHalves ? n * (j % 8) : n * j;
  return PairIndex(_mm512_load_si512(d));
}

// Window of 32 elements of 16 bits at p, only the first `readable` of
// which may be read; zeros for the others.
inline __m512i LoadWords(const uint16_t* p, int readable) {
  if (readable >= 32) return Load(p);
  const __mmask32 k =
      readable <= 0 ? 0 : static_cast<__mmask32>((1u << readable) - 1);
  return _mm512_maskz_loadu_epi16(k, p);
}

inline __m512i LoadBytes(const uint8_t* p, int readable) {
  if (readable >= 64) return Load(p);
  const __mmask64 k = readable <= 0 ? 0 : (__mmask64{1} << readable) - 1;
  return _mm512_maskz_loadu_epi8(k, p);
}

// The 32-bit sums of a block of 16-bit samples. kFull: both windows lie
// wholly in the readable row.
template <Windows kW, int kPairs, bool kFull, typename Weights>
inline __m512i SumWords(const uint16_t* src, int readable, int base0, int base1,
                        __m512i index, Weights weights) {
  const uint16_t* a = src + base0;
  const uint16_t* b = src + base1;
  const __m512i a0 = kFull ? Load(a) : LoadWords(a, readable - base0);
  const __m512i a1 =
      kFull ? Load(a + 32) : LoadWords(a + 32, readable - base0 - 32);
  __m512i b0 = a0, b1 = a1;
  if (kW == Windows::kHalves) {
    b0 = kFull ? Load(b) : LoadWords(b, readable - base1);
    b1 = kFull ? Load(b + 32) : LoadWords(b + 32, readable - base1 - 32);
  }
  __m512i acc = _mm512_setzero_si512();
  Unroll<kPairs>([&](int m) {
    const __m512i at = _mm512_add_epi32(index, _mm512_set1_epi32(0x20002 * m));
    __m512i p = _mm512_permutex2var_epi16(a0, at, a1);
    if (kW == Windows::kHalves)
      p = _mm512_mask_blend_epi16(0xFFFF0000u, p,
                                  _mm512_permutex2var_epi16(b0, at, b1));
    acc = _mm512_add_epi32(acc, _mm512_madd_epi16(p, weights(m)));
  });
  return acc;
}

// The same for bytes: the even bytes of each output's two words take the
// samples, the odd ones zero.
template <Windows kW, int kPairs, bool kFull, typename Weights>
inline __m512i SumBytes(const uint8_t* src, int readable, int base0, int base1,
                        __m512i index, Weights weights) {
  const __mmask64 even = 0x5555555555555555ull;
  const __m512i a =
      kFull ? Load(src + base0) : LoadBytes(src + base0, readable - base0);
  __m512i b = a;
  if (kW == Windows::kHalves)
    b = kFull ? Load(src + base1) : LoadBytes(src + base1, readable - base1);
  __m512i acc = _mm512_setzero_si512();
  Unroll<kPairs>([&](int m) {
    const __m512i at = _mm512_add_epi32(index, _mm512_set1_epi32(0x20002 * m));
    __m512i p = _mm512_maskz_permutexvar_epi8(even, at, a);
    if (kW == Windows::kHalves)
      p = _mm512_mask_blend_epi16(0xFFFF0000u, p,
                                  _mm512_maskz_permutexvar_epi8(even, at, b));
    acc = _mm512_add_epi32(acc, _mm512_madd_epi16(p, weights(m)));
  });
  return acc;
}

// Every block of 16 outputs through `emit(i, valid, sums)`; Sample is the
// element type of the row, `readable` how many of its elements may be
// read. An exact N:1 holds its gather and weights for the row.
template <Windows kW, int kPairs, bool kRatio, typename Sample, typename Emit>
inline void RowBlocks(const Sample* src, int readable, const AxisFilter& f,
                      Emit emit) {
  const int n = f.dstLength;
  const int32_t* start = f.start.data();
  __m512i heldIndex = _mm512_setzero_si512(), held[kPairs];
  if (kRatio) {
    heldIndex = RatioIndex<kW>(f.ratio);
    for (int m = 0; m < kPairs; ++m)
      held[m] = WordPairs(f.weights[2 * m],
                          2 * m + 1 < f.taps ? f.weights[2 * m + 1] : 0);
  }
  for (int i = 0; i < n; i += 16) {
    const int valid = std::min(16, n - i);
    const int base0 = start[i];
    const int base1 = kW != Windows::kHalves ? base0
                      : kRatio               ? base0 + 8 * f.ratio
                      : valid > 8            ? start[i + 8]
                                             : base0;
    const __m512i index =
        kRatio ? heldIndex : BlockIndex<kW>(start + i, valid, base0, base1);
    const int16_t* w =
        f.pairs16.data() + static_cast<size_t>(i / 16) * kPairs * 32;
    auto weights = [&](int m) { return kRatio ? held[m] : Load(w + 32 * m); };
    auto sums = [&]<bool kFull>() {
      if constexpr (sizeof(Sample) == 2) {
        return SumWords<kW, kPairs, kFull>(src, readable, base0, base1, index,
                                           weights);
      } else {
        return SumBytes<kW, kPairs, kFull>(src, readable, base0, base1, index,
                                           weights);
      }
    };
    // Windows are 64 elements of either size.
    if (valid == 16 && std::max(base0, base1) + 64 <= readable)
      emit(i, valid, sums.template operator()<true>());
    else
      emit(i, valid, sums.template operator()<false>());
  }
}

// RowBlocks for the filter's windows and pairs; false for filters spread
// too wide.
template <typename Sample, typename Emit>
inline bool RowFilter(const Sample* src, int readable, const AxisFilter& f,
                      Emit emit) {
  const int pairs = (f.taps + 1) / 2;
  const bool ratio = f.ratio >= 2 && f.ratio <= 8;
  const Windows w =
      ratio ? (f.ratio <= 4 ? Windows::kOne : Windows::kHalves) : WindowsOf(f);
  if (w == Windows::kNone) return false;
  auto run = [&]<Windows kW, bool kRatio>() {
    switch (pairs) {
      case 1:
        return RowBlocks<kW, 1, kRatio>(src, readable, f, emit);
      case 2:
        return RowBlocks<kW, 2, kRatio>(src, readable, f, emit);
      case 3:
        return RowBlocks<kW, 3, kRatio>(src, readable, f, emit);
      default:
        return RowBlocks<kW, 4, kRatio>(src, readable, f, emit);
    }
  };
  if (w == Windows::kOne) {
    if (ratio)
      run.template operator()<Windows::kOne, true>();
    else
      run.template operator()<Windows::kOne, false>();
  } else {
    if (ratio)
      run.template operator()<Windows::kHalves, true>();
    else
      run.template operator()<Windows::kHalves, false>();
  }
  return true;
}

}  // namespace

void ScaleH16to8Avx512(const uint16_t* src, uint8_t* dst, const AxisFilter& f,
                       int ch) {
  const __m512i round = _mm512_set1_epi32(1 << 20);
  // The row carries 8 readable elements past its last sample.
  const bool done =
      ch == 1 && f.taps <= 8 && !f.pairs16.empty() &&
      RowFilter(src, f.srcLength + 8, f, [&](int i, int valid, __m512i acc) {
        const __m128i out = Dwords8(Srai32(_mm512_add_epi32(acc, round), 21));
        if (valid == 16)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
        else
          _mm_mask_storeu_epi8(dst + i, Lanes(valid), out);
      });
  // Packed pixels take the AVX2 form.
  if (!done) (ch == 1 ? ScaleH16to8Sse2 : ScaleH16to8Avx2)(src, dst, f, ch);
}

void ScaleH8to16Avx512(const uint8_t* src, uint16_t* dst, const AxisFilter& f,
                       int ch) {
  const __m512i round = _mm512_set1_epi32(64);
  const bool done =
      ch == 1 && f.taps <= 8 && !f.pairs16.empty() &&
      RowFilter(src, f.srcLength, f, [&](int i, int valid, __m512i acc) {
        const __m256i out =
            Dwords16(Srai32(_mm512_add_epi32(acc, round), kInterBits));
        if (valid == 16)
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
        else
          _mm256_mask_storeu_epi16(dst + i, Lanes(valid), out);
      });
  if (!done) (ch == 1 ? ScaleH8to16Sse2 : ScaleH8to16Avx2)(src, dst, f, ch);
}

void Box2x2Avx512(const uint8_t* r0, const uint8_t* r1, uint8_t* dst,
                  int dstPixels, int ch) {
  int i = 0;
  if (ch == 1) {
    // Byte multiply-adds by ones sum the pixel pairs.
    const __m512i ones = _mm512_set1_epi8(1);
    const __m512i two = _mm512_set1_epi16(2);
    const __m512i order = _mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0);
    auto half = [&](int at) {
      const __m512i s =
          _mm512_add_epi16(_mm512_maddubs_epi16(Load(r0 + at), ones),
                           _mm512_maddubs_epi16(Load(r1 + at), ones));
      return _mm512_srli_epi16(_mm512_add_epi16(s, two), 2);
    };
    for (; i + 64 <= dstPixels; i += 64) {
      const __m512i packed = _mm512_packus_epi16(half(2 * i), half(2 * i + 64));
      Store(dst + i, _mm512_permutex2var_epi64(packed, order, packed));
    }
  }
  Box2x2Avx2(r0 + 2 * i * ch, r1 + 2 * i * ch, dst + i * ch, dstPixels - i, ch);
}

}  // namespace qvx::kernels
