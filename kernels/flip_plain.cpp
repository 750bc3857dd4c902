// The plain forms of the row kernels: byte and pixel loops, the reference
// every vector tier must match.
#include <cstdlib>
#include <cstring>

#include "kernels/kernels.h"
#include "row_runs.h"

namespace qvx::kernels {

namespace {
void* MallocScratch(size_t bytes) { return std::malloc(bytes); }
}  // namespace

// Read afresh at each call; replace it only while no row exchange runs on another thread.
KernelScratchAllocator KernelScratchAlloc = &MallocScratch;

void ReverseCopyBytes(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = *(srcEnd - 1 - i);
}

void ReverseCopyRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* srcEnd,
                     ptrdiff_t srcPitch, int32_t len, int32_t rows, bool) {
  EachRow<&ReverseCopyBytes>(dst, dstPitch, srcEnd, srcPitch, len, rows);
}

namespace {
// memmove lets a row overlap its own source, but n must not be negative: as a size_t it would
// become huge.
void MoveRow(uint8_t* dst, const uint8_t* src, int32_t n) {
  std::memmove(dst, src, static_cast<size_t>(n));
}
}  // namespace

void CopyRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src,
              ptrdiff_t srcPitch, int32_t len, int32_t rows, bool) {
  EachRow<&MoveRow>(dst, dstPitch, src, srcPitch, len, rows);
}

void SwapMirrorBytes(uint8_t* left, uint8_t* right, int32_t n) {
  // With a five-byte row, right on its last byte and n = 2, bytes 0 and 4 then 1 and 3 trade
  // places; byte 2 stays.
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t held = left[i];
    left[i] = *(right - i);
    *(right - i) = held;
  }
}

void SwapMirrorBytesToEnd(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  // The test comes first because an empty range may have no byte before its end to point at.
  if (n > 0) SwapMirrorBytes(left, rightEnd - 1, n);
}

void SwapRowBytes(uint8_t* a, uint8_t* b, int32_t n, uint8_t* scratch) {
  for (int32_t i = 0; i < n; ++i) scratch[i] = a[i];
  for (int32_t i = 0; i < n; ++i) a[i] = b[i];
  for (int32_t i = 0; i < n; ++i) b[i] = scratch[i];
}

// The cursors move apart: for four rows and pairs = 2, lower starts on row 1 and upper on row 2,
// then they take rows 0 and 3.
bool SwapRows(uint8_t* lower, uint8_t* upper, int32_t pairs, int32_t len,
              int32_t pitch) {
  if (pairs <= 0 || len <= 0) return true;
  // One row of pitch bytes; never less than the exchanged length.
  const size_t bytes = static_cast<size_t>(pitch > len ? pitch : len);
  // len is positive here, so the size is never zero and null means the allocation failed. One
  // block serves every pair.
  auto* scratch = static_cast<uint8_t*>(KernelScratchAlloc(bytes));
  if (scratch == nullptr) return false;
  for (int32_t p = 0; p < pairs; ++p) {
    SwapRowBytes(lower, upper, len, scratch);
    if (p + 1 < pairs) {  // no cursor is formed beyond the last pair
      lower -= pitch;
      upper += pitch;
    }
  }
  std::free(scratch);
  return true;
}

namespace {

template <int kBytes>
void ReverseCopyPixels(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  // Bytes within a pixel keep their order: with kBytes = 3 and n = 2, source bytes 0 to 5 arrive
  // as 3 4 5 0 1 2.
  for (int32_t i = 0; i < n; ++i) {
    std::memcpy(dst + ptrdiff_t{kBytes} * i,
                srcEnd - ptrdiff_t{kBytes} * (i + 1), kBytes);
  }
}

template <int kBytes>
void SwapMirrorPixels(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  // memcpy needs a and b apart, so n must stop before the middle pixel of an odd row, as half the
  // width rounded down does.
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* a = left + ptrdiff_t{kBytes} * i;
    uint8_t* b = rightEnd - ptrdiff_t{kBytes} * (i + 1);
    uint8_t held[kBytes];
    std::memcpy(held, a, kBytes);
    std::memcpy(a, b, kBytes);
    std::memcpy(b, held, kBytes);
  }
}

}  // namespace

void ReverseCopyPixels24(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  ReverseCopyPixels<3>(dst, srcEnd, n);
}
void ReverseCopyPixels32(uint8_t* dst, const uint8_t* srcEnd, int32_t n) {
  ReverseCopyPixels<4>(dst, srcEnd, n);
}
void SwapMirrorPixels24(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  SwapMirrorPixels<3>(left, rightEnd, n);
}
void SwapMirrorPixels32(uint8_t* left, uint8_t* rightEnd, int32_t n) {
  SwapMirrorPixels<4>(left, rightEnd, n);
}

}  // namespace qvx::kernels
