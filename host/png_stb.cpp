// PNG through stb_image where the build has no libpng (the Windows build).
// stb_image reads 8- and 16-bit pictures; stb_image_write writes only 8-bit
// ones, so 16-bit pictures are written here: the chunks and their CRCs by
// hand around stb's zlib compressor, every row with filter 0.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "host/host_error.h"
#include "host/image_file.h"
#include "stb_image.h"
#include "stb_image_write.h"

// stb_image_write's compressor, defined with its implementation but not
// declared by its header.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int size,
                                             int* outSize, int quality);

namespace qvx::host {

namespace {

using Free = void (*)(void*);

// The complement on entry undoes the one on exit, so passing an earlier result as `crc` continues
// it over more bytes. The table is built once, on the first call.
uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Bits go low end first, hence the right shift and the reversed polynomial.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < count; ++i)
    crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  // High byte first, as PNG stores numbers: 258 gives 00 00 01 02. The shift is signed because it
  // ends the loop at -8.
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(v >> shift));
}

// The length counts the data alone, while the CRC covers the type and the data; `start` therefore
// lies after the length. `type + 4` leaves out the literal's zero. An empty chunk takes 4 + 4 + 4
// = 12 bytes.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5],
              const uint8_t* data, size_t size) {
  PutU32(out, uint32_t(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  PutU32(out, Crc32(out.data() + start, size + 4));
}

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Pixels go in unchanged, since an Image and PNG both hold the high byte of a sample first.
std::vector<uint8_t> Encode16(const Image& image) {
  const size_t row = size_t(image.width) * size_t(image.pixelBytes());
  // Each row gets a filter byte in front: 3 x 2 pixels of 6 bytes give (18 + 1) * 2 = 38.
  const size_t total = (row + 1) * size_t(image.height);
  // The compressor takes its size as an int; the test comes before the allocation.
  if (total > size_t(INT32_MAX))
    throw HostError("the picture is too large to encode");
  std::vector<uint8_t> filtered(total);
  for (int y = 0; y < image.height; ++y) {
    filtered[size_t(y) * (row + 1)] = 0;  // filter type: none
    std::copy_n(image.pixels.data() + size_t(y) * row, row,
                filtered.data() + size_t(y) * (row + 1) + 1);
  }
  int zlibSize = 0;
  std::unique_ptr<unsigned char, Free> zlib(
      stbi_zlib_compress(filtered.data(), int(total), &zlibSize, 8), std::free);
  if (!zlib) throw HostError("out of memory encoding the picture");

  static constexpr uint8_t kSignature[8] = {0x89, 'P',  'N',  'G',
                                            '\r', '\n', 0x1A, '\n'};
  // PNG's colour types by channels - 1: grey, grey and alpha, RGB, RGBA.
  static constexpr uint8_t kColourTypes[] = {0, 4, 2, 6};
  std::vector<uint8_t> out(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutU32(header, uint32_t(image.width));
  PutU32(header, uint32_t(image.height));
  // Depth, colour type, then zeros for the standard compression, the standard filtering and no
  // interlacing; 13 bytes with the sizes.
  header.insert(header.end(),
                {uint8_t(16), kColourTypes[image.channels - 1], 0, 0, 0});
  PutChunk(out, "IHDR", header.data(), header.size());
  PutChunk(out, "IDAT", zlib.get(), size_t(zlibSize));
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace

Image DecodePng(std::span<const uint8_t> bytes, const std::string& name) {
  if (bytes.size() > size_t(INT32_MAX)) throw HostError(name + " is too large");
  const int size = int(bytes.size());
  int w = 0, h = 0, channels = 0;
  // Reads no pixels yet, so the size is checked before they are decoded.
  if (!stbi_info_from_memory(bytes.data(), size, &w, &h, &channels))
    throw HostError("cannot read the picture " + name + ": " +
                    stbi_failure_reason());
  CheckPictureSize(w, h, name);
  const bool wide = stbi_is_16_bit_from_memory(bytes.data(), size) != 0;
  Image image(w, h, channels, wide ? 16 : 8);
  if (wide) {
    // Asking for image.channels makes the buffer match the Image allocated above.
    std::unique_ptr<stbi_us, Free> data(
        stbi_load_16_from_memory(bytes.data(), size, &w, &h, &channels,
                                 image.channels),
        stbi_image_free);
    if (!data)
      throw HostError("cannot read the picture " + name + ": " +
                      stbi_failure_reason());
    // Samples come in the machine's order; an Image holds the high byte
    // first.
    for (size_t i = 0, n = image.pixels.size() / 2; i < n; ++i) {
      // Shifting works on the value, so the machine's byte order does not matter: 0x1234 gives 12
      // 34.
      image.pixels[2 * i] = uint8_t(data.get()[i] >> 8);
      image.pixels[2 * i + 1] = uint8_t(data.get()[i]);
    }
  } else {
    std::unique_ptr<stbi_uc, Free> data(
        stbi_load_from_memory(bytes.data(), size, &w, &h, &channels,
                              image.channels),
        stbi_image_free);
    if (!data)
      throw HostError("cannot read the picture " + name + ": " +
                      stbi_failure_reason());
    std::copy_n(data.get(), image.pixels.size(), image.pixels.begin());
  }
  return image;
}

std::vector<uint8_t> EncodePng(const Image& image) {
  CheckPngLayout(image);
  if (image.depth == 16) return Encode16(image);
  std::vector<uint8_t> bytes;
  // The last argument is the stride in bytes; at 8 bits a sample is one byte.
  if (!stbi_write_png_to_func(AppendBytes, &bytes, image.width, image.height,
                              image.channels, image.pixels.data(),
                              image.width * image.channels))
    throw HostError("cannot encode the picture");
  return bytes;
}

}  // namespace qvx::host
