// Every pixel kernel of the module and the surface library, in every form.
//
// Naming: Op is the plain form, OpSse2, OpSsse3, OpAvx2 and OpAvx512 the
// vector tiers. Every tier of an operation takes the same arguments in the
// same order and writes exactly the bytes of the plain form, for every
// length and alignment. Vector forms need no alignment of any pointer.
//
// Choosing a form: each operation has a table of its tiers (kOpTiers
// below); a caller picks from it once per call with PickTier(table, sse2),
// where sse2 is the caller's own SSE2 test, and then runs its row loop
// with that one function. A tier above SSE2 is chosen only where the SSE2
// form would be, and only when CpuFlags() (kernels/cpu.h) offers it. A
// build that leaves out a tier has null in its slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernels/cpu.h"

namespace qvx::kernels {

// ------------------------------------------------------------ tier tables

template <typename Fn>
struct Tiers {
  Fn plain;
  Fn sse2;
  Fn ssse3;
  Fn avx2;
  Fn avx512;
};

// The plain form without sse2; else the highest tier the processor offers.
template <typename Fn>
Fn PickTier(const Tiers<Fn>& tiers, bool sse2) {
  if (!sse2) return tiers.plain;
  const uint32_t flags = CpuFlags();
  Fn chosen = tiers.sse2 != nullptr ? tiers.sse2 : tiers.plain;
  if (tiers.ssse3 != nullptr && (flags & kCpuSsse3)) chosen = tiers.ssse3;
  if (tiers.avx2 != nullptr && (flags & kCpuAvx2)) chosen = tiers.avx2;
  if (tiers.avx512 != nullptr && (flags & kCpuAvx512)) chosen = tiers.avx512;
  return chosen;
}

// ----------------------------------------------------------- byte rows
// Counts are element counts; a count of 0 or below writes nothing.

// dst[i] = srcEnd[-1 - i] for i in [0, n): the n bytes before srcEnd, last
// first. The ranges do not overlap. The SSE2 form reverses 16-byte blocks
// with shuffles alone and prefetches the next source block (non-temporal).
using ReverseCopyFn = void (*)(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
void ReverseCopyBytes(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
void ReverseCopyBytesSse2(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
void ReverseCopyBytesSsse3(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
void ReverseCopyBytesAvx2(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
void ReverseCopyBytesAvx512(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
extern const Tiers<ReverseCopyFn> kReverseCopyBytesTiers;

// Exchanges left[i] with rightEnd[-1 - i] for i in [0, n): with n half a
// row's length and rightEnd its end, the row is reversed where it lies;
// with two rows of n bytes, each takes the other reversed (a turn by half
// of a row pair). The ranges do not overlap. The plain
// form, as the surface-level kernels call it, takes the last byte of the
// right range instead of its end; its table slot takes the end.
using SwapMirrorFn = void (*)(uint8_t* left, uint8_t* rightEnd, int32_t n);
void SwapMirrorBytes(uint8_t* left, uint8_t* right, int32_t n);
// The plain form taking the end of the right range, as the tiers do.
void SwapMirrorBytesToEnd(uint8_t* left, uint8_t* rightEnd, int32_t n);
void SwapMirrorBytesSse2(uint8_t* left, uint8_t* rightEnd, int32_t n);
void SwapMirrorBytesSsse3(uint8_t* left, uint8_t* rightEnd, int32_t n);
void SwapMirrorBytesAvx2(uint8_t* left, uint8_t* rightEnd, int32_t n);
void SwapMirrorBytesAvx512(uint8_t* left, uint8_t* rightEnd, int32_t n);
extern const Tiers<SwapMirrorFn> kSwapMirrorBytesTiers;

// Exchanges n bytes of two rows that do not overlap. `scratch` holds at
// least 16 bytes; the tail below the tier's block passes through it, as
// SwapRowsSse2 does (the plain form moves every byte through it and needs n
// bytes).
using SwapRowFn = void (*)(uint8_t* a, uint8_t* b, int32_t n, uint8_t* scratch);
void SwapRowBytes(uint8_t* a, uint8_t* b, int32_t n, uint8_t* scratch);
void SwapRowBytesSse2(uint8_t* a, uint8_t* b, int32_t n, uint8_t* scratch);
void SwapRowBytesAvx2(uint8_t* a, uint8_t* b, int32_t n, uint8_t* scratch);
void SwapRowBytesAvx512(uint8_t* a, uint8_t* b, int32_t n, uint8_t* scratch);
extern const Tiers<SwapRowFn> kSwapRowBytesTiers;

// The whole-plane row exchanges over `pairs` row pairs: lower
// walks back and upper forward by pitch after each pair. Each obtains its
// one scratch block through KernelScratchAlloc (a pitch for the plain form,
// len mod 16 + 1 bytes for SSE2) and is false, having written nothing,
// when it can't be had.
bool SwapRows(uint8_t* lower, uint8_t* upper, int32_t pairs, int32_t len,
              int32_t pitch);
bool SwapRowsSse2(uint8_t* lower, uint8_t* upper, int32_t pairs, int32_t len,
                  int32_t pitch);

// Where the row exchanges get their scratch blocks (std::malloc unless
// replaced; blocks go back through std::free). Tests swap in a refusing
// allocator.
using KernelScratchAllocator = void* (*)(size_t bytes);
extern KernelScratchAllocator KernelScratchAlloc;

// ------------------------------------------------------------- row runs
// A plane's worth of row copies in one call: row k of `rows` writes len
// bytes at dst + k * dstPitch from the source row at src + k * srcPitch
// (pitches may be negative). The plain, SSE2 and SSSE3 forms call their
// row kernel once a row. The wider forms read each source row forward, so
// that consecutive rows make one stream, and prefetch the rows a few KiB
// ahead. With `stream` (a destination too large to stay in the cache,
// StreamsWrites below) they write the 64-byte lines of each row that it
// covers whole with non-temporal stores, the rest with ordinary ones, and
// fence before returning; the other forms ignore it.

// Row k takes the len bytes before srcEnd + k * srcPitch, last first, as
// ReverseCopyBytes. No destination row overlaps a source row.
using ReverseCopyRowsFn = void (*)(uint8_t* dst, ptrdiff_t dstPitch,
                                   const uint8_t* srcEnd, ptrdiff_t srcPitch,
                                   int32_t len, int32_t rows, bool stream);
void ReverseCopyRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* srcEnd,
                     ptrdiff_t srcPitch, int32_t len, int32_t rows,
                     bool stream);
void ReverseCopyRowsSse2(uint8_t* dst, ptrdiff_t dstPitch,
                         const uint8_t* srcEnd, ptrdiff_t srcPitch, int32_t len,
                         int32_t rows, bool stream);
void ReverseCopyRowsSsse3(uint8_t* dst, ptrdiff_t dstPitch,
                          const uint8_t* srcEnd, ptrdiff_t srcPitch,
                          int32_t len, int32_t rows, bool stream);
void ReverseCopyRowsAvx2(uint8_t* dst, ptrdiff_t dstPitch,
                         const uint8_t* srcEnd, ptrdiff_t srcPitch, int32_t len,
                         int32_t rows, bool stream);
void ReverseCopyRowsAvx512(uint8_t* dst, ptrdiff_t dstPitch,
                           const uint8_t* srcEnd, ptrdiff_t srcPitch,
                           int32_t len, int32_t rows, bool stream);
extern const Tiers<ReverseCopyRowsFn> kReverseCopyRowsTiers;

// Row k takes the len bytes at src + k * srcPitch in order. The plain form
// is one memmove a row and has no SSE2 form; the wider forms take it
// whenever a destination row may overlap a source row, so rows of one
// picture may be both.
using CopyRowsFn = void (*)(uint8_t* dst, ptrdiff_t dstPitch,
                            const uint8_t* src, ptrdiff_t srcPitch, int32_t len,
                            int32_t rows, bool stream);
void CopyRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src,
              ptrdiff_t srcPitch, int32_t len, int32_t rows, bool stream);
void CopyRowsAvx2(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src,
                  ptrdiff_t srcPitch, int32_t len, int32_t rows, bool stream);
void CopyRowsAvx512(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src,
                    ptrdiff_t srcPitch, int32_t len, int32_t rows, bool stream);
extern const Tiers<CopyRowsFn> kCopyRowsTiers;

// Whether a call that writes `bytes` in all streams: from an eighth of the
// last-level cache on (StreamingThreshold), where source and destination
// together take a quarter of it. Below, a destination written through the
// cache is still there for whoever reads it next, and with it the
// source; above, what it evicts costs more, and the stores that skip the
// reads of their lines save a third of the memory traffic. memcpy draws
// such a line too, from its own share of the cache.
bool StreamsWrites(int64_t bytes);
int64_t StreamingThreshold();

// ---------------------------------------------------------- packed pixels
// Pixels of 3 (B, G, R) or 4 (B, G, R, A) bytes; counts are pixels.

// Pixel i of dst takes pixel n - 1 - i of the n pixels before srcEnd.
void ReverseCopyPixels24(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
void ReverseCopyPixels24Ssse3(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
extern const Tiers<ReverseCopyFn> kReverseCopyPixels24Tiers;
void ReverseCopyPixels32(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
void ReverseCopyPixels32Sse2(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
void ReverseCopyPixels32Avx2(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
void ReverseCopyPixels32Avx512(uint8_t* dst, const uint8_t* srcEnd, int32_t n);
extern const Tiers<ReverseCopyFn> kReverseCopyPixels32Tiers;

// Pixel left[i] exchanges with the pixel i from the end of the right range.
void SwapMirrorPixels24(uint8_t* left, uint8_t* rightEnd, int32_t n);
void SwapMirrorPixels24Ssse3(uint8_t* left, uint8_t* rightEnd, int32_t n);
extern const Tiers<SwapMirrorFn> kSwapMirrorPixels24Tiers;
void SwapMirrorPixels32(uint8_t* left, uint8_t* rightEnd, int32_t n);
void SwapMirrorPixels32Sse2(uint8_t* left, uint8_t* rightEnd, int32_t n);
void SwapMirrorPixels32Avx2(uint8_t* left, uint8_t* rightEnd, int32_t n);
void SwapMirrorPixels32Avx512(uint8_t* left, uint8_t* rightEnd, int32_t n);
extern const Tiers<SwapMirrorFn> kSwapMirrorPixels32Tiers;

// ----------------------------------------------------------- pixel planes
// Four planes of one byte a pixel and the 4-byte pixels they make, in
// both directions: byte 4i + c of the packed row is byte i of plane c. The
// planes and the packed row do not overlap.

using SplitPixels32Fn = void (*)(const uint8_t* src, uint8_t* p0, uint8_t* p1,
                                 uint8_t* p2, uint8_t* p3, int32_t n);
void SplitPixels32(const uint8_t* src, uint8_t* p0, uint8_t* p1, uint8_t* p2,
                   uint8_t* p3, int32_t n);
void SplitPixels32Sse2(const uint8_t* src, uint8_t* p0, uint8_t* p1,
                       uint8_t* p2, uint8_t* p3, int32_t n);
void SplitPixels32Ssse3(const uint8_t* src, uint8_t* p0, uint8_t* p1,
                        uint8_t* p2, uint8_t* p3, int32_t n);
void SplitPixels32Avx2(const uint8_t* src, uint8_t* p0, uint8_t* p1,
                       uint8_t* p2, uint8_t* p3, int32_t n);
extern const Tiers<SplitPixels32Fn> kSplitPixels32Tiers;

using JoinPixels32Fn = void (*)(const uint8_t* p0, const uint8_t* p1,
                                const uint8_t* p2, const uint8_t* p3,
                                uint8_t* dst, int32_t n);
void JoinPixels32(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                  const uint8_t* p3, uint8_t* dst, int32_t n);
void JoinPixels32Sse2(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                      const uint8_t* p3, uint8_t* dst, int32_t n);
void JoinPixels32Avx2(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                      const uint8_t* p3, uint8_t* dst, int32_t n);
extern const Tiers<JoinPixels32Fn> kJoinPixels32Tiers;

// ---------------------------------------------------------------- scaling
// Separable fixed-point scaling of the surface library (surface/scaler.h
// has the formulas): 14-bit weights summing to exactly 16384 per output,
// a 16-bit intermediate holding sample * 128.

inline constexpr int kWeightBits = 14;
inline constexpr int kWeightOne = 1 << kWeightBits;
inline constexpr int kInterBits = 7;  // fraction bits of the intermediate

// Filter taps for one axis: output i reads `taps` consecutive source
// samples from start[i] with weights[i * taps ...]. start[i] + taps never
// exceeds the source length.
struct AxisFilter {
  int srcLength = 0;
  int dstLength = 0;
  int taps = 0;
  bool exactHalf = false;  // dst * 2 == src: taps 2, weights 8192, 8192
  // src == ratio * dst for a shrink (else 0): start[i] == ratio * i and
  // every output has the same weights.
  int ratio = 0;
  std::vector<int32_t> start;
  std::vector<int16_t> weights;
  // The same weights padded with zeros to 8 an output (taps <= 8 only),
  // for vector forms that read 8 samples at once.
  std::vector<int16_t> weights8;
  // The same weights by tap pairs, for vector forms that gather the
  // samples of 16 outputs at once (taps <= 8 only): with P = (taps + 1) / 2
  // pairs, pairs16[((b * P + m) * 16 + j) * 2 + e] is weight 2m + e of
  // output 16b + j, zero past the taps and past the last output.
  std::vector<int16_t> pairs16;
  // How far the starts of the outputs of one block of 16 (8, 4) from a
  // multiple of 16 (8, 4) lie apart at most, with pairs16.
  int spread16 = 0;
  int spread8 = 0;
  int spread4 = 0;
};

// dst[i * ch + c] = (sum_k w[k] * src[(start[i] + k) * ch + c] + 64) >> 7.
using ScaleH8to16Fn = void (*)(const uint8_t* src, uint16_t* dst,
                               const AxisFilter& f, int channels);
void ScaleH8to16(const uint8_t* src, uint16_t* dst, const AxisFilter& f,
                 int channels);
void ScaleH8to16Sse2(const uint8_t* src, uint16_t* dst, const AxisFilter& f,
                     int channels);
void ScaleH8to16Avx2(const uint8_t* src, uint16_t* dst, const AxisFilter& f,
                     int channels);
void ScaleH8to16Avx512(const uint8_t* src, uint16_t* dst, const AxisFilter& f,
                       int channels);
extern const Tiers<ScaleH8to16Fn> kScaleH8to16Tiers;
// The plain form for the outputs [i0, i1) only: the part of a row a vector
// form leaves.
void ScaleH8to16Range(const uint8_t* src, uint16_t* dst, const AxisFilter& f,
                      int channels, int i0, int i1);

// dst[i * ch + c] = (sum_k w[k] * src[...] + (1 << 20)) >> 21. src holds 8
// readable elements past its last sample (zero padded).
using ScaleH16to8Fn = void (*)(const uint16_t* src, uint8_t* dst,
                               const AxisFilter& f, int channels);
void ScaleH16to8(const uint16_t* src, uint8_t* dst, const AxisFilter& f,
                 int channels);
void ScaleH16to8Sse2(const uint16_t* src, uint8_t* dst, const AxisFilter& f,
                     int channels);
void ScaleH16to8Avx2(const uint16_t* src, uint8_t* dst, const AxisFilter& f,
                     int channels);
void ScaleH16to8Avx512(const uint16_t* src, uint8_t* dst, const AxisFilter& f,
                       int channels);
extern const Tiers<ScaleH16to8Fn> kScaleH16to8Tiers;
void ScaleH16to8Range(const uint16_t* src, uint8_t* dst, const AxisFilter& f,
                      int channels, int i0, int i1);

// Vertical: `count` independent samples of `taps` rows.
// dst[x] = (sum_k w[k] * rows[k][x] + 64) >> 7.
using ScaleV8to16Fn = void (*)(const uint8_t* const* rows, const int16_t* w,
                               int taps, uint16_t* dst, int count);
void ScaleV8to16(const uint8_t* const* rows, const int16_t* w, int taps,
                 uint16_t* dst, int count);
void ScaleV8to16Sse2(const uint8_t* const* rows, const int16_t* w, int taps,
                     uint16_t* dst, int count);
void ScaleV8to16Avx2(const uint8_t* const* rows, const int16_t* w, int taps,
                     uint16_t* dst, int count);
void ScaleV8to16Avx512(const uint8_t* const* rows, const int16_t* w, int taps,
                       uint16_t* dst, int count);
extern const Tiers<ScaleV8to16Fn> kScaleV8to16Tiers;

// dst[x] = (sum_k w[k] * rows[k][x] + (1 << 20)) >> 21.
using ScaleV16to8Fn = void (*)(const uint16_t* const* rows, const int16_t* w,
                               int taps, uint8_t* dst, int count);
void ScaleV16to8(const uint16_t* const* rows, const int16_t* w, int taps,
                 uint8_t* dst, int count);
void ScaleV16to8Sse2(const uint16_t* const* rows, const int16_t* w, int taps,
                     uint8_t* dst, int count);
void ScaleV16to8Avx2(const uint16_t* const* rows, const int16_t* w, int taps,
                     uint8_t* dst, int count);
void ScaleV16to8Avx512(const uint16_t* const* rows, const int16_t* w, int taps,
                       uint8_t* dst, int count);
extern const Tiers<ScaleV16to8Fn> kScaleV16to8Tiers;

// Vertical straight to bytes, rounded as ScaleV8to16 followed by an
// identity horizontal pass: p = (((sum w * p + 64) >> 7) + 64) >> 7. For
// 2:1 that is (a + b + 1) >> 1.
using ScaleV8to8Fn = void (*)(const uint8_t* const* rows, const int16_t* w,
                              int taps, uint8_t* dst, int count);
void ScaleV8to8(const uint8_t* const* rows, const int16_t* w, int taps,
                uint8_t* dst, int count);
void ScaleV8to8Sse2(const uint8_t* const* rows, const int16_t* w, int taps,
                    uint8_t* dst, int count);
void ScaleV8to8Avx2(const uint8_t* const* rows, const int16_t* w, int taps,
                    uint8_t* dst, int count);
void ScaleV8to8Avx512(const uint8_t* const* rows, const int16_t* w, int taps,
                      uint8_t* dst, int count);
extern const Tiers<ScaleV8to8Fn> kScaleV8to8Tiers;

// Exact 2:1 on both axes: dst[i] = (a + b + c + d + 2) >> 2 for each channel
// of the 2x2 pixel block; the same bytes as the filters give.
using Box2x2Fn = void (*)(const uint8_t* row0, const uint8_t* row1,
                          uint8_t* dst, int dstPixels, int channels);
void Box2x2(const uint8_t* row0, const uint8_t* row1, uint8_t* dst,
            int dstPixels, int channels);
void Box2x2Sse2(const uint8_t* row0, const uint8_t* row1, uint8_t* dst,
                int dstPixels, int channels);
void Box2x2Avx2(const uint8_t* row0, const uint8_t* row1, uint8_t* dst,
                int dstPixels, int channels);
void Box2x2Avx512(const uint8_t* row0, const uint8_t* row1, uint8_t* dst,
                  int dstPixels, int channels);
extern const Tiers<Box2x2Fn> kBox2x2Tiers;

// One pick of every scaling kernel for a call.
struct ScaleKernels {
  ScaleH8to16Fn h8to16;
  ScaleH16to8Fn h16to8;
  ScaleV8to16Fn v8to16;
  ScaleV16to8Fn v16to8;
  ScaleV8to8Fn v8to8;
  Box2x2Fn box2x2;
};
ScaleKernels PickScaleKernels(bool sse2);

// --------------------------------------------------------------- rotation

// Writes src (width x height pixels of bytesPerPixel bytes) turned
// clockwise by degrees (90, 180 or 270) into dst, which holds height x width
// pixels for 90 and 270 and width x height for 180. No overlap.
using RotatePlaneFn = void (*)(const uint8_t* src, ptrdiff_t srcPitch,
                               int width, int height, uint8_t* dst,
                               ptrdiff_t dstPitch, int degrees,
                               int bytesPerPixel);
void RotatePlane(const uint8_t* src, ptrdiff_t srcPitch, int width, int height,
                 uint8_t* dst, ptrdiff_t dstPitch, int degrees,
                 int bytesPerPixel);
void RotatePlaneSse2(const uint8_t* src, ptrdiff_t srcPitch, int width,
                     int height, uint8_t* dst, ptrdiff_t dstPitch, int degrees,
                     int bytesPerPixel);
void RotatePlaneAvx2(const uint8_t* src, ptrdiff_t srcPitch, int width,
                     int height, uint8_t* dst, ptrdiff_t dstPitch, int degrees,
                     int bytesPerPixel);
void RotatePlaneAvx512(const uint8_t* src, ptrdiff_t srcPitch, int width,
                       int height, uint8_t* dst, ptrdiff_t dstPitch,
                       int degrees, int bytesPerPixel);
extern const Tiers<RotatePlaneFn> kRotatePlaneTiers;

// The plain rotation restricted to the destination pixels [x0, x1) x
// [y0, y1): the edges a vector form's blocks do not cover.
void RotateRegion(const uint8_t* src, ptrdiff_t srcPitch, int width, int height,
                  uint8_t* dst, ptrdiff_t dstPitch, int degrees,
                  int bytesPerPixel, int x0, int y0, int x1, int y1);

// ----------------------------------------------------------------- gather

// dst[i] = src[index[i]] for i in [0, n): the plain gather, which the
// window gather's forms use for what fits no window.
void GatherBytes(const uint8_t* src, const uint32_t* index, uint8_t* dst,
                 int32_t n);

// ---------------------------------------------------------- window gather
// A fixed index list for GatherBytes compiled for indices that lie close
// together, at about a third of its size and read faster. The n samples go
// in groups of 16; group g looks up its samples in the 256 source bytes
// from bases[g]: dst[16g + i] = src[bases[g] + offsets[16g + i]]. A group
// whose indices spread wider has kSpreadGroup as its base and takes its
// 16 indices from `spread` in order, and the last n % 16 samples follow
// them there. Every window ends at an index of its group, so no form reads
// a source byte past the highest index compiled.
inline constexpr uint32_t kSpreadGroup = 0xFFFFFFFFu;
inline constexpr int32_t kWindowGroup = 16;
inline constexpr uint32_t kWindowBytes = 256;

struct WindowedIndex {
  int32_t n;
  const uint32_t* bases;   // n / 16 entries
  const uint8_t* offsets;  // 16 * (n / 16) entries
  const uint32_t* spread;  // as many as ChooseWindows counts
};

// Compiling index[0 .. n) takes two steps, so that the caller can size the
// spread list in between. ChooseWindows fills bases and returns how many
// spread entries the list needs; four groups that fit one window share it,
// so that the widest vector forms look up 64 samples at a time.
// FillWindows then fills offsets and spread from those bases.
int32_t ChooseWindows(const uint32_t* index, int32_t n, uint32_t* bases);
void FillWindows(const uint32_t* index, int32_t n, const uint32_t* bases,
                 uint8_t* offsets, uint32_t* spread);

using GatherWindowsFn = void (*)(const uint8_t* src, const WindowedIndex& index,
                                 uint8_t* dst);
void GatherWindows(const uint8_t* src, const WindowedIndex& index,
                   uint8_t* dst);
void GatherWindowsAvx2(const uint8_t* src, const WindowedIndex& index,
                       uint8_t* dst);
void GatherWindowsAvx512(const uint8_t* src, const WindowedIndex& index,
                         uint8_t* dst);
extern const Tiers<GatherWindowsFn> kGatherWindowsTiers;

}  // namespace qvx::kernels
