// The tier table of every operation, in one place: plain first, then each
// vector tier this build has (x86-64 builds have them all).
#include "kernels/kernels.h"

namespace qvx::kernels {

// The slot decides the tier: plain, SSE2, SSSE3, AVX2, AVX-512, in that order in every table here.
// All five share one function type, so a form put in the wrong slot still compiles, yet could run
// instructions the processor lacks. A tier without a form of its own holds nullptr to keep the
// later ones in place.
const Tiers<ReverseCopyFn> kReverseCopyBytesTiers = {
    ReverseCopyBytes, ReverseCopyBytesSse2, ReverseCopyBytesSsse3,
    ReverseCopyBytesAvx2, ReverseCopyBytesAvx512};

const Tiers<SwapMirrorFn> kSwapMirrorBytesTiers = {
    SwapMirrorBytesToEnd, SwapMirrorBytesSse2, SwapMirrorBytesSsse3,
    SwapMirrorBytesAvx2, SwapMirrorBytesAvx512};

const Tiers<SwapRowFn> kSwapRowBytesTiers = {SwapRowBytes, SwapRowBytesSse2,
                                             nullptr, SwapRowBytesAvx2,
                                             SwapRowBytesAvx512};

const Tiers<ReverseCopyRowsFn> kReverseCopyRowsTiers = {
    ReverseCopyRows, ReverseCopyRowsSse2, ReverseCopyRowsSsse3,
    ReverseCopyRowsAvx2, ReverseCopyRowsAvx512};

const Tiers<CopyRowsFn> kCopyRowsTiers = {CopyRows, nullptr, nullptr,
                                          CopyRowsAvx2, CopyRowsAvx512};

// The one vector form sits in the SSSE3 slot, the level that brought the byte shuffle to x86.
const Tiers<ReverseCopyFn> kReverseCopyPixels24Tiers = {
    ReverseCopyPixels24, nullptr, ReverseCopyPixels24Ssse3, nullptr, nullptr};

const Tiers<ReverseCopyFn> kReverseCopyPixels32Tiers = {
    ReverseCopyPixels32, ReverseCopyPixels32Sse2, nullptr,
    ReverseCopyPixels32Avx2, ReverseCopyPixels32Avx512};

const Tiers<SwapMirrorFn> kSwapMirrorPixels24Tiers = {
    SwapMirrorPixels24, nullptr, SwapMirrorPixels24Ssse3, nullptr, nullptr};

const Tiers<SwapMirrorFn> kSwapMirrorPixels32Tiers = {
    SwapMirrorPixels32, SwapMirrorPixels32Sse2, nullptr, SwapMirrorPixels32Avx2,
    SwapMirrorPixels32Avx512};

const Tiers<SplitPixels32Fn> kSplitPixels32Tiers = {
    SplitPixels32, SplitPixels32Sse2, SplitPixels32Ssse3, SplitPixels32Avx2,
    nullptr};

const Tiers<JoinPixels32Fn> kJoinPixels32Tiers = {
    JoinPixels32, JoinPixels32Sse2, nullptr, JoinPixels32Avx2, nullptr};

// The tiers must agree bit for bit. A source byte of 255 at weight 16384 gives (16384 * 255 + 64)
// >> 7 = 32640 in the plain and SSE2 forms alike.
const Tiers<ScaleH8to16Fn> kScaleH8to16Tiers = {
    ScaleH8to16, ScaleH8to16Sse2, nullptr, ScaleH8to16Avx2, ScaleH8to16Avx512};

// The SSE2 form loads up to 8 elements past the taps, so source rows need that padding whenever it
// may be picked.
const Tiers<ScaleH16to8Fn> kScaleH16to8Tiers = {
    ScaleH16to8, ScaleH16to8Sse2, nullptr, ScaleH16to8Avx2, ScaleH16to8Avx512};

const Tiers<ScaleV8to16Fn> kScaleV8to16Tiers = {
    ScaleV8to16, ScaleV8to16Sse2, nullptr, ScaleV8to16Avx2, ScaleV8to16Avx512};

const Tiers<ScaleV16to8Fn> kScaleV16to8Tiers = {
    ScaleV16to8, ScaleV16to8Sse2, nullptr, ScaleV16to8Avx2, ScaleV16to8Avx512};

// The SSE2 form rounds twice except for two weights of 8192, where one byte average gives the
// same: 10 and 11 become 1344, then 11.
const Tiers<ScaleV8to8Fn> kScaleV8to8Tiers = {
    ScaleV8to8, ScaleV8to8Sse2, nullptr, ScaleV8to8Avx2, ScaleV8to8Avx512};

const Tiers<Box2x2Fn> kBox2x2Tiers = {Box2x2, Box2x2Sse2, nullptr, Box2x2Avx2,
                                      Box2x2Avx512};

const Tiers<RotatePlaneFn> kRotatePlaneTiers = {
    RotatePlane, RotatePlaneSse2, nullptr, RotatePlaneAvx2, RotatePlaneAvx512};

const Tiers<GatherWindowsFn> kGatherWindowsTiers = {
    GatherWindows, nullptr, nullptr, GatherWindowsAvx2, GatherWindowsAvx512};

// The results fill the struct by position, so this order must follow its members. The same flag
// goes to all six picks.
ScaleKernels PickScaleKernels(bool sse2) {
  return {PickTier(kScaleH8to16Tiers, sse2), PickTier(kScaleH16to8Tiers, sse2),
          PickTier(kScaleV8to16Tiers, sse2), PickTier(kScaleV16to8Tiers, sse2),
          PickTier(kScaleV8to8Tiers, sse2),  PickTier(kBox2x2Tiers, sse2)};
}

}  // namespace qvx::kernels
