// Any bytes as bitmap resource 100 of a resource module, through CTDib's
// loader. A refusal leaves no block; a block holds a header for the
// resource's size and bit count, and the resource's rows.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "module/module_state.h"
#include "module/tdib.h"
#include "platform/platform.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "tdib_fuzz: %s\n", what);
  std::abort();
}

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFFu);
  Put16(b, at + 2, v >> 16);
}

constexpr uint16_t kId = 100;

// The smallest PE32+ image the loader reads: one section holding a
// resource tree of bitmap kId, its one language, and the data.
std::vector<uint8_t> ImageAround(const uint8_t* data, size_t size) {
  constexpr size_t kPe = 64, kOptional = kPe + 24, kOptionalSize = 240;
  constexpr size_t kSection = kOptional + kOptionalSize, kRaw = 512;
  constexpr uint32_t kRva = 0x1000, kData = 0x58;
  const uint32_t sectionSize = static_cast<uint32_t>(kData + size);
  std::vector<uint8_t> b(kRaw + sectionSize, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, kPe);
  b[kPe] = 'P';
  b[kPe + 1] = 'E';
  Put16(b, kPe + 4, 0x8664);
  Put16(b, kPe + 6, 1);  // sections
  Put16(b, kPe + 20, kOptionalSize);
  Put16(b, kOptional, 0x20b);
  Put32(b, kOptional + 108, 16);  // data directories
  Put32(b, kOptional + 112 + 2 * 8, kRva);
  Put32(b, kOptional + 112 + 2 * 8 + 4, sectionSize);
  std::memcpy(&b[kSection], ".rsrc", 5);
  Put32(b, kSection + 8, sectionSize);
  Put32(b, kSection + 12, kRva);
  Put32(b, kSection + 16, sectionSize);
  Put32(b, kSection + 20, kRaw);
  // Type, name and language directories, one id entry each, then the
  // data entry.
  const uint32_t ids[] = {Platform::kResourceTypeBitmap, kId, 0x409};
  for (uint32_t level = 0; level < 3; ++level) {
    const size_t dir = kRaw + level * 0x18;
    Put16(b, dir + 14, 1);
    Put32(b, dir + 16, ids[level]);
    Put32(b, dir + 20, level < 2 ? (0x80000000u | (level + 1) * 0x18) : 0x48u);
  }
  Put32(b, kRaw + 0x48, kRva + kData);
  Put32(b, kRaw + 0x4C, static_cast<uint32_t>(size));
  if (size > 0) std::memcpy(&b[kRaw + kData], data, size);
  return b;
}

const std::string& ImagePath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && dir[0] != 0 ? dir : "/tmp") +
           "/tdib_fuzz_" + std::to_string(getpid()) + ".ae";
  }();
  return path;
}

std::vector<Platform::WChar> Wide(const std::string& s) {
  return std::vector<Platform::WChar>(s.begin(), s.end() + 1);
}

}  // namespace

// The module keeps this with its class objects (factories.cpp), which the
// loader does not need; only the preview builder beside it writes it.
VideoEdit::ISurface* VideoEdit::DefaultPreviewSurface = nullptr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace VideoEdit;
  if (size > (size_t{1} << 16)) return 0;
  const std::vector<uint8_t> image = ImageAround(data, size);
  std::FILE* file = std::fopen(ImagePath().c_str(), "wb");
  if (file == nullptr ||
      std::fwrite(image.data(), 1, image.size(), file) != image.size() ||
      std::fclose(file) != 0)
    Fail("cannot write the image");
  Platform::ModuleHandle module =
      Platform::LoadLibraryW(Wide(ImagePath()).data());
  std::remove(ImagePath().c_str());
  if (module == nullptr) Fail("the image does not load");

  CTDib dib;
  if (!dib.LoadBitmap(module, kId)) {
    if (dib.Block() != nullptr || dib.ToGlobal() != nullptr)
      Fail("a refusal that keeps a block");
    Platform::FreeLibrary(module);
    return 0;
  }
  BitmapInfoHeader source;
  if (size < sizeof(source)) Fail("a block from a resource without a header");
  std::memcpy(&source, data, sizeof(source));
  const BitmapInfoHeader* h = dib.Header();
  if (h->biWidth != source.biWidth || h->biHeight != source.biHeight ||
      h->biBitCount != source.biBitCount)
    Fail("a header unlike the resource's");
  const uint64_t rows = source.biHeight < 0 ? -int64_t{source.biHeight}
                                            : int64_t{source.biHeight};
  const uint64_t stride =
      (uint64_t(source.biWidth) * source.biBitCount + 31) / 32 * 4;
  if (h->biSizeImage != stride * rows || dib.Stride() != stride ||
      sizeof(source) + h->biSizeImage > size)
    Fail("rows of the wrong size");
  if (std::memcmp(dib.Bits(), data + sizeof(source), h->biSizeImage) != 0)
    Fail("rows that are not the resource's");
  Platform::GlobalHandle copy = dib.ToGlobal();
  if (copy == nullptr || Platform::GlobalSize(copy) != dib.Size())
    Fail("no whole copy");
  Platform::GlobalFree(copy);
  Platform::FreeLibrary(module);
  return 0;
}
