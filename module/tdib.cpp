/*
 * Turns a bitmap resource into one heap block of header, colour table and rows, and makes
 * global-memory copies of it. LoadBitmap checks the resource, lets CreateBlock size and lay out
 * the block, then copies the rows in. The header, table and pixel pointers all point into that
 * block and die with it. BuildDefaultPreviewSurface works apart from the class's state and stores
 * its surface in a module-wide pointer.
 */
#include "module/tdib.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/module_services.h"
#include "interfaces/surface.h"
#include "module/module_state.h"
#include "module/resource_operate.h"

namespace VideoEdit {
namespace {

constexpr uint32_t kInfoHeaderSize = 40;

uint32_t ColourCountForBits(uint32_t bitCount) {
  switch (bitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

}  // namespace

// The header must have 40 readable bytes when its size field says 40, otherwise at least 12. It is
// read by memcpy, so it need not be aligned.
uint32_t DibColourCount(const void* header) {
  uint32_t size = 0;
  std::memcpy(&size, header, sizeof(size));
  if (size == kInfoHeaderSize) {
    BitmapInfoHeader info;
    std::memcpy(&info, header, sizeof(info));
    if (info.biClrUsed != 0) return info.biClrUsed & 0xFFFFu;
    return ColourCountForBits(info.biBitCount);
  }
  // The core header keeps its bit count at byte 10.
  uint16_t bitCount = 0;
  std::memcpy(&bitCount, static_cast<const uint8_t*>(header) + 10,
              sizeof(bitCount));
  return ColourCountForBits(bitCount);
}

// Entries take 4 bytes after a 40-byte header and 3 after a core header: 256 colours need 1024 or
// 768 bytes.
uint32_t DibColourTableSize(const void* header) {
  uint32_t size = 0;
  std::memcpy(&size, header, sizeof(size));
  return DibColourCount(header) * (size == kInfoHeaderSize ? 4u : 3u);
}

CTDib::~CTDib() { FreeBlock(); }

// The stride and size keep their last values, so a null block_ is what marks the object as empty.
void CTDib::FreeBlock() {
  std::free(block_);
  block_ = nullptr;
  header_ = nullptr;
  bits_ = nullptr;
  colourTable_ = nullptr;
}

// The old block goes first, so a refused call leaves the object empty. Only the header is filled
// in; the colour table and rows are left to the caller.
bool CTDib::CreateBlock(int32_t width, int32_t height, int32_t bitCount) {
  FreeBlock();
  uint32_t tableBytes = 0;
  // These sizes must agree with DibColourTableSize, which later places the pixels: 2, 16 or 256
  // entries of 4 bytes.
  switch (bitCount) {
    case 1:
      tableBytes = 8;
      break;
    case 4:
      tableBytes = 64;
      break;
    case 8:
      tableBytes = 1024;
      break;
    case 16:
    case 24:
    case 32:
      break;
    default:
      // Other counts would imply a colour table the block has no room for.
      return false;
  }
  if (width < 1 || height == 0) return false;
  // A negative height stores rows top-down; the rows are as many.
  const uint64_t rows =
      height < 0
          ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(height))
          : static_cast<uint64_t>(height);
  // Bits are rounded up to whole bytes, then to a multiple of 4. Three pixels of 24 bits take 9
  // bytes and get a stride of 12.
  const uint64_t stride =
      ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount) + 7) /
           8 +
       3) /
      4 * 4;
  // Even the largest width and height at 32 bits stay below 2^64 here, so the limit check sees the
  // true total.
  const uint64_t image = stride * rows;
  const uint64_t total = kInfoHeaderSize + kDibSpareBytes + tableBytes + image;
  // This bound also lets the size, stride and image bytes be narrowed to 32 bits without loss.
  if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    return false;
  }

  auto* block = static_cast<uint8_t*>(std::malloc(total));
  if (block == nullptr) return false;
  size_ = static_cast<uint32_t>(total);

  BitmapInfoHeader header{};
  header.biSize = kInfoHeaderSize;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<uint16_t>(bitCount);
  header.biCompression = 0;
  header.biSizeImage = static_cast<uint32_t>(image);
  header.biXPelsPerMeter = kDibPelsPerMeter;
  header.biYPelsPerMeter = kDibPelsPerMeter;
  header.biClrUsed = bitCount <= 8 ? (1u << bitCount) : 0;
  header.biClrImportant = header.biClrUsed;
  std::memcpy(block, &header, sizeof(header));

  block_ = block;
  header_ = reinterpret_cast<BitmapInfoHeader*>(block);
  colourTable_ = block + kInfoHeaderSize;
  // The table size is read back from the block, so the header must already be copied in. Pixels
  // start at byte 40 for 24 bits and at byte 1064 for 8 bits.
  bits_ = block + kInfoHeaderSize + DibColourTableSize(block);
  stride_ = static_cast<uint32_t>(stride);
  return true;
}

bool CTDib::LoadBitmap(Platform::ModuleHandle module, uint16_t id) {
  if (module == nullptr) return false;
  Platform::ResourceHandle found =
      Platform::FindResourceW(module, id, Platform::kResourceTypeBitmap);
  if (found == nullptr) return false;
  Platform::LoadedResource loaded = Platform::LoadResource(module, found);
  if (loaded == nullptr) return false;
  const auto* data =
      static_cast<const uint8_t*>(Platform::LockResource(loaded));
  if (data == nullptr) return false;
  const uint64_t available = Platform::SizeofResource(module, found);

  // Both the header copy below and the later subtraction of 40 rely on this check.
  if (available < kInfoHeaderSize) return false;
  BitmapInfoHeader source;
  std::memcpy(&source, data, sizeof(source));
  // Rows are read from right after a 40-byte header: a core header, a
  // colour table or a compressed picture would be read as pixels.
  if (source.biSize != kInfoHeaderSize || source.biCompression != 0 ||
      DibColourCount(data) != 0) {
    return false;
  }
  // Counts of 1, 4 and 8 bits imply colours and were refused above, so only 16, 24 and 32 can
  // succeed here.
  if (!CreateBlock(source.biWidth, source.biHeight, source.biBitCount)) {
    return false;
  }
  // This is the size CreateBlock worked out, not the field in the resource. A 100 by 50 picture of
  // 24 bits needs 15000 bytes after the header.
  const uint64_t rowBytes = header_->biSizeImage;
  if (available - kInfoHeaderSize < rowBytes) {
    FreeBlock();
    return false;
  }
  // Rows keep their stored order, since the sign of the height was carried over too.
  std::memcpy(bits_, data + kInfoHeaderSize, rowBytes);
  return true;
}

Platform::GlobalHandle CTDib::ToGlobal() const {
  if (block_ == nullptr) return nullptr;
  // A movable block is known by its handle, so it must be locked to get an address and unlocked
  // before it is handed over.
  Platform::GlobalHandle memory = Platform::GlobalAlloc(
      Platform::kGmemMoveable | Platform::kGmemZeroInit, size_);
  if (memory == nullptr) return nullptr;
  void* target = Platform::GlobalLock(memory);
  if (target == nullptr) {
    Platform::GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(target, block_, size_);
  Platform::GlobalUnlock(memory);
  return memory;
}

Result BuildDefaultPreviewSurface() {
  ISurface* surface = nullptr;
  const Result made = SurfaceFromBitmap(kDefaultPreviewBitmap, &surface);
  // On either failure DefaultPreviewSurface keeps the value it had.
  if (made == VED_E_RESOURCE) return VED_E_INVALIDARG;
  if (Failed(made)) return E_FAIL;

  DefaultPreviewSurface = surface;
  surface->SetMode(4);
  surface->Update();
  surface->SetAttribute(0);
  return VED_S_OK;
}

}  // namespace VideoEdit
