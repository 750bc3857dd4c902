// Bitmap resources turned into packed device-independent bitmaps, the form
// the surface library's CreateFromDib takes.
#pragma once

#include <cstdint>

#include "interfaces/result_codes.h"
#include "platform/platform.h"

namespace VideoEdit {

struct BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // positive: rows stored bottom-up
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

inline constexpr uint32_t kDibSpareBytes = 8;
inline constexpr int32_t kDibPelsPerMeter = 3780;
inline constexpr uint16_t kDefaultPreviewBitmap = 4001;

// Colour entries a header implies: biClrUsed when set, else by bit count.
uint32_t DibColourCount(const void* header);
// Bytes of the colour table that follows a header.
uint32_t DibColourTableSize(const void* header);

// The block: header, colour table, pixel rows, 8 spare bytes.
class CTDib {
 public:
  CTDib() = default;
  virtual ~CTDib();

  CTDib(const CTDib&) = delete;
  CTDib& operator=(const CTDib&) = delete;

  // Builds the block from an uncompressed bitmap resource with a 40-byte
  // header and no colour table; false when the resource is missing, of
  // another kind, or shorter than its rows.
  bool LoadBitmap(Platform::ModuleHandle module, uint16_t id);
  // Lays out a block; false for sizes that do not fit 32 bits, bit counts
  // other than 1, 4, 8, 16, 24, 32, a width below 1 or a height of 0.
  bool CreateBlock(int32_t width, int32_t height, int32_t bitCount);
  // A movable global copy of the whole block, or null. The caller frees it.
  Platform::GlobalHandle ToGlobal() const;
  void FreeBlock();

  uint8_t* Bits() const { return bits_; }
  BitmapInfoHeader* Header() const { return header_; }
  uint8_t* Block() const { return block_; }
  uint8_t* ColourTable() const { return colourTable_; }
  uint32_t Stride() const { return stride_; }
  uint32_t Size() const { return size_; }

 private:
  uint8_t* bits_ = nullptr;
  BitmapInfoHeader* header_ = nullptr;
  uint8_t* block_ = nullptr;
  uint8_t* colourTable_ = nullptr;
  uint32_t stride_ = 0;
  uint32_t size_ = 0;
};

// Builds DefaultPreviewSurface from bitmap 4001 through the surface library.
Result BuildDefaultPreviewSurface();

}  // namespace VideoEdit
