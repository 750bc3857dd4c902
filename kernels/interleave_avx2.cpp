// AVX2 forms of the plane splits and joins: 32 pixels a block, with half
// the shuffles of a transpose by unpacks, as the shuffle port is what these
// wait on. A split's byte shuffle gathers, in each 128-bit half of every
// loaded vector, the bytes of one plane into each 32-bit lane, rotating the
// planes by the vector's place in the block, so that one blend of the four
// vectors puts a plane in every lane; a lane permute then orders each
// plane's 4-pixel groups. A join does the same backwards. The last 31
// pixels or fewer go to the forms below. Built with -mavx2 for this file
// alone.
#include <immintrin.h>

#include <array>

#include "any.h"
#include "kernels/kernels.h"

namespace qvx::kernels {

namespace {

inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// In each half, lane j of vector k holds plane (j - k) mod 4 of its four
// pixels, and lane j of plane c comes from vector (j - c) mod 4: the lanes
// of vector k in plane c (or of plane c in vector k, for a join) are
// j = (k + c) mod 4 in both halves.
constexpr int Lanes(int k, int c) { return 0x11 << ((k + c) & 3); }

template <int kC>
inline __m256i Blend4(__m256i v0, __m256i v1, __m256i v2, __m256i v3) {
  // Named constants: an unoptimised build folds no call into an immediate.
  constexpr int kOne = Lanes(1, kC), kThree = Lanes(3, kC);
  constexpr int kUpper = Lanes(2, kC) | kThree;
  const __m256i low = _mm256_blend_epi32(v0, v1, kOne);
  const __m256i high = _mm256_blend_epi32(v2, v3, kThree);
  return _mm256_blend_epi32(low, high, kUpper);
}

using Bytes32 = std::array<uint8_t, 32>;
using Lanes8 = std::array<int32_t, 8>;

// Split: byte 4j + p of a half of vector k takes byte 4p + (j - k) mod 4.
constexpr Bytes32 SplitOrder(int k) {
  Bytes32 b{};
  for (int i = 0; i < 32; ++i) {
    const int j = (i % 16) / 4, p = i % 4;
    b[i] = uint8_t(4 * p + ((j - k) & 3));
  }
  return b;
}
// Split: group g (pixels 4g to 4g + 3) of plane c lies in half g mod 2 of
// vector g / 2, at lane (g / 2 + c) mod 4.
constexpr Lanes8 SplitGroups(int c) {
  Lanes8 l{};
  for (int g = 0; g < 8; ++g) l[g] = (g & 1) * 4 + (((g >> 1) + c) & 3);
  return l;
}
// Join: lane j of half h of plane c takes the group of vector
// (j - c) mod 4 in that half.
constexpr Lanes8 JoinGroups(int c) {
  Lanes8 l{};
  for (int i = 0; i < 8; ++i) l[i] = 2 * (((i % 4) - c) & 3) + i / 4;
  return l;
}
// Join: byte 4p + c of a half of vector k takes byte p of lane
// (c + k) mod 4.
constexpr Bytes32 JoinOrder(int k) {
  Bytes32 b{};
  for (int i = 0; i < 32; ++i) {
    const int p = (i % 16) / 4, c = i % 4;
    b[i] = uint8_t(4 * ((c + k) & 3) + p);
  }
  return b;
}

constexpr std::array<Bytes32, 4> kSplitOrder = {SplitOrder(0), SplitOrder(1),
                                                SplitOrder(2), SplitOrder(3)};
constexpr std::array<Lanes8, 4> kSplitGroups = {SplitGroups(0), SplitGroups(1),
                                                SplitGroups(2), SplitGroups(3)};
constexpr std::array<Lanes8, 4> kJoinGroups = {JoinGroups(0), JoinGroups(1),
                                               JoinGroups(2), JoinGroups(3)};
constexpr std::array<Bytes32, 4> kJoinOrder = {JoinOrder(0), JoinOrder(1),
                                               JoinOrder(2), JoinOrder(3)};

inline __m256i Constant(const Bytes32& b) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.data()));
}
inline __m256i Constant(const Lanes8& l) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.data()));
}

void SplitBlocks(const uint8_t* src, uint8_t* p0, uint8_t* p1, uint8_t* p2,
                 uint8_t* p3, int32_t n) {
  const __m256i o0 = Constant(kSplitOrder[0]), o1 = Constant(kSplitOrder[1]);
  const __m256i o2 = Constant(kSplitOrder[2]), o3 = Constant(kSplitOrder[3]);
  const __m256i g0 = Constant(kSplitGroups[0]), g1 = Constant(kSplitGroups[1]);
  const __m256i g2 = Constant(kSplitGroups[2]), g3 = Constant(kSplitGroups[3]);
  for (int32_t i = 0; i < n; i += 32) {
    const uint8_t* s = src + 4 * ptrdiff_t{i};
    const __m256i v0 = _mm256_shuffle_epi8(Load(s), o0);
    const __m256i v1 = _mm256_shuffle_epi8(Load(s + 32), o1);
    const __m256i v2 = _mm256_shuffle_epi8(Load(s + 64), o2);
    const __m256i v3 = _mm256_shuffle_epi8(Load(s + 96), o3);
    Store(p0 + i, _mm256_permutevar8x32_epi32(Blend4<0>(v0, v1, v2, v3), g0));
    Store(p1 + i, _mm256_permutevar8x32_epi32(Blend4<1>(v0, v1, v2, v3), g1));
    Store(p2 + i, _mm256_permutevar8x32_epi32(Blend4<2>(v0, v1, v2, v3), g2));
    Store(p3 + i, _mm256_permutevar8x32_epi32(Blend4<3>(v0, v1, v2, v3), g3));
  }
}

void JoinBlocks(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                const uint8_t* p3, uint8_t* dst, int32_t n) {
  const __m256i g0 = Constant(kJoinGroups[0]), g1 = Constant(kJoinGroups[1]);
  const __m256i g2 = Constant(kJoinGroups[2]), g3 = Constant(kJoinGroups[3]);
  const __m256i o0 = Constant(kJoinOrder[0]), o1 = Constant(kJoinOrder[1]);
  const __m256i o2 = Constant(kJoinOrder[2]), o3 = Constant(kJoinOrder[3]);
  for (int32_t i = 0; i < n; i += 32) {
    const __m256i q0 = _mm256_permutevar8x32_epi32(Load(p0 + i), g0);
    const __m256i q1 = _mm256_permutevar8x32_epi32(Load(p1 + i), g1);
    const __m256i q2 = _mm256_permutevar8x32_epi32(Load(p2 + i), g2);
    const __m256i q3 = _mm256_permutevar8x32_epi32(Load(p3 + i), g3);
    uint8_t* out = dst + 4 * ptrdiff_t{i};
    Store(out, _mm256_shuffle_epi8(Blend4<0>(q0, q1, q2, q3), o0));
    Store(out + 32, _mm256_shuffle_epi8(Blend4<1>(q0, q1, q2, q3), o1));
    Store(out + 64, _mm256_shuffle_epi8(Blend4<2>(q0, q1, q2, q3), o2));
    Store(out + 96, _mm256_shuffle_epi8(Blend4<3>(q0, q1, q2, q3), o3));
  }
}

}  // namespace

void SplitPixels32Avx2(const uint8_t* src, uint8_t* p0, uint8_t* p1,
                       uint8_t* p2, uint8_t* p3, int32_t n) {
  Any<&SplitBlocks, &SplitPixels32Ssse3, 32, 4, 1, 1, 1, 1>(src, p0, p1, p2, p3,
                                                            n);
}

void JoinPixels32Avx2(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                      const uint8_t* p3, uint8_t* dst, int32_t n) {
  Any<&JoinBlocks, &JoinPixels32Sse2, 32, 1, 1, 1, 1, 4>(p0, p1, p2, p3, dst,
                                                         n);
}

}  // namespace qvx::kernels
