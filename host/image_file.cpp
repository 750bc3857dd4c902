/*
 * Loads and saves PNG and BMP pictures, with the file name's extension choosing the format.
 * LoadPicture limits the file's size, reads it and passes it to DecodePicture, which compares the
 * signature with the expected kind before a decoder runs. A BMP then has its headers checked by
 * CheckBmp before stb_image decodes it. SavePicture encodes in memory first and writes the
 * finished bytes atomically. The pixel limit is one process-wide value, read by CheckPictureSize
 * on each call.
 */
#include "host/image_file.h"

#include <algorithm>
#include <memory>

#include "host/files.h"
#include "host/host_error.h"
#include "stb_image.h"
#include "stb_image_write.h"

namespace qvx::host {

// Only the last extension counts, in either case: "a.png.BMP" is a BMP. When the answer is false,
// kind is left unset, so callers must not read it.
bool PictureKindOf(const std::filesystem::path& path, PictureKind& kind) {
  std::string ext = PathText(path.extension());
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  });
  if (ext == ".png") {
    kind = PictureKind::kPng;
    return true;
  }
  if (ext == ".bmp") {
    kind = PictureKind::kBmp;
    return true;
  }
  return false;
}

namespace {

int64_t g_maxPixels = kDefaultMaxPicturePixels;

HostError Unreadable(const std::string& name, const std::string& what) {
  return HostError("cannot read the picture " + name + ": " + what);
}

// BMP numbers are little-endian: bytes 0x28 0x00 give 40. Neither reader checks bounds, so the
// caller must know that the bytes are there.
uint32_t U16At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return U16At(b, at) | U16At(b, at + 2) << 16;
}

// The BMP's headers, palette and pixel rows against the file's length and
// the limits, before the decoder sees a byte: it would read past a short
// file as zeros and allocate what any header claims.
void CheckBmp(const std::vector<uint8_t>& b, const std::string& name) {
  const size_t size = b.size();
  auto bytes = [](uint64_t n) { return std::to_string(n) + " bytes"; };
  // The 14-byte file header and the 4-byte size field after it must be present before U32At reads
  // at 14.
  if (size < 18)
    throw Unreadable(name,
                     "the file ends inside its header (" + bytes(size) + ")");
  const uint32_t infoSize = U32At(b, 14);
  if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 &&
      infoSize != 108 && infoSize != 124)
    throw Unreadable(name, "its header size " + std::to_string(infoSize) +
                               " is none of a BMP's");
  const uint64_t headers = 14 + uint64_t(infoSize);
  if (headers > size)
    throw Unreadable(name, "the file ends inside its header (" + bytes(size) +
                               " of " + bytes(headers) + ")");
  // The 12-byte header has unsigned 16-bit sides and no compression or palette count, so those two
  // count as 0. The longer headers have signed 32-bit sides.
  const bool core = infoSize == 12;
  const int64_t width = core ? int64_t(U16At(b, 18)) : int32_t(U32At(b, 18));
  const int64_t rawHeight =
      core ? int64_t(U16At(b, 20)) : int32_t(U32At(b, 22));
  // A negative height marks rows stored from the top down. In 64 bits even the lowest 32-bit value
  // can be negated without overflow.
  const int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  const uint32_t bits = core ? U16At(b, 24) : U16At(b, 28);
  const uint32_t compression = core ? 0 : U32At(b, 30);
  const uint32_t used = core ? 0 : U32At(b, 46);
  const std::string dims =
      std::to_string(width) + "x" + std::to_string(rawHeight);
  if (width <= 0 || height == 0)
    throw Unreadable(name, "it claims no pixels (" + dims + ")");
  CheckPictureSize(width, height, name);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 &&
      bits != 32)
    throw Unreadable(name, std::to_string(bits) + " bits a pixel");
  // Uncompressed rows or ones with bit masks: the only forms whose size the
  // header fixes.
  if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32)))
    throw Unreadable(name, "compression " + std::to_string(compression) +
                               " with " + std::to_string(bits) +
                               " bits a pixel is not read");
  // From here on, before is the first byte at which pixels may start.
  uint64_t before = headers;
  // Only the 40-byte header has its masks after it; the longer ones hold them inside.
  if (compression == 3 && infoSize == 40) before += 12;  // the masks
  if (bits <= 8) {
    const uint32_t most = 1u << bits;
    if (used > most)
      throw Unreadable(name, "its palette of " + std::to_string(used) +
                                 " colours overflows " + std::to_string(bits) +
                                 "-bit pixels");
    // A count of 0 means a full palette: 8 bits with a 40-byte header give 54 + 256 * 4 = 1078,
    // and the 12-byte header with its 3-byte entries gives 26 + 768 = 794.
    before += uint64_t(used != 0 ? used : most) * (core ? 3 : 4);
  }
  const uint64_t offset = U32At(b, 10);
  if (before > size)
    throw Unreadable(name, "the file ends inside its palette (" + bytes(size) +
                               " of " + bytes(before) + ")");
  if (offset < before)
    throw Unreadable(name, "its pixels start at byte " +
                               std::to_string(offset) +
                               ", inside its headers and palette");
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes and take (120 + 31) / 32 * 4 =
  // 16. The arithmetic is in 64 bits so that a large claim cannot wrap round and look short.
  const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  const uint64_t end = offset + stride * uint64_t(height);
  if (end > size)
    throw Unreadable(name, "the file is truncated: its " + dims +
                               " pixels end at byte " + std::to_string(end) +
                               " and the file has " + bytes(size));
}

Image DecodeBmp(const std::vector<uint8_t>& bytes, const std::string& name) {
  // The decoder takes the length as an int.
  if (bytes.size() > size_t(INT32_MAX)) throw HostError(name + " is too large");
  CheckBmp(bytes, name);
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h,
                             &channels))
    throw HostError("cannot read the picture " + name + ": " +
                    stbi_failure_reason());
  // The limit is applied again to the sides the decoder itself found, as those decide what it
  // allocates.
  CheckPictureSize(w, h, name);
  // Grey with alpha and RGBA become four channels, everything else three, so grey pictures come
  // out as RGB.
  const int want = (channels == 2 || channels == 4) ? 4 : 3;
  // The deleter frees the decoder's buffer also when making the Image throws.
  std::unique_ptr<stbi_uc, void (*)(void*)> data(
      stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels,
                            want),
      stbi_image_free);
  if (!data)
    throw HostError("cannot read the picture " + name + ": " +
                    stbi_failure_reason());
  Image image(w, h, want);
  std::copy_n(data.get(), image.pixels.size(), image.pixels.begin());
  return image;
}

// The encoder may hand over its output in several pieces; appending keeps them in order.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Deeper samples are refused rather than silently reduced to 8 bits.
std::vector<uint8_t> EncodeBmp(const Image& image, const std::string& name) {
  if (image.depth != 8)
    throw HostError("a BMP file holds 8-bit samples, and the picture for " +
                    name + " has " + std::to_string(image.depth) +
                    "-bit ones: write a .png");
  const Image rgb = ToRgb8(image);
  std::vector<uint8_t> bytes;
  if (!stbi_write_bmp_to_func(AppendBytes, &bytes, rgb.width, rgb.height,
                              rgb.channels, rgb.pixels.data()))
    throw HostError("cannot encode " + name);
  return bytes;
}

}  // namespace

void SetMaxPicturePixels(int64_t pixels) { g_maxPixels = pixels; }
int64_t MaxPicturePixels() { return g_maxPixels; }

// Only upper limits are tested, so zero or negative sides pass; CheckBmp refuses those before it
// calls this.
void CheckPictureSize(int64_t width, int64_t height, const std::string& name) {
  if (width > kMaxPictureSide || height > kMaxPictureSide ||
      width * height > g_maxPixels)
    throw HostError("the picture " + name + " is too large (" +
                    std::to_string(width) + "x" + std::to_string(height) +
                    "; at most " + std::to_string(g_maxPixels) +
                    " pixels, --max-pixels, and " +
                    std::to_string(kMaxPictureSide) + " a side)");
}

Image LoadPicture(const std::filesystem::path& path) {
  const std::string name = PathText(path);
  // The decoder is the one the name asks for, and the bytes must agree:
  // a decoder handed another format's bytes is a trap for both.
  PictureKind kind;
  if (!PictureKindOf(path, kind))
    throw UsageError("cannot tell the picture format of " + name +
                     " (use .png or .bmp)");
  std::error_code error;
  // Asked before reading, so that an oversized file never fills memory. A failed size query is
  // passed over here, since ReadWholeFile reports a missing file or a directory in clearer words.
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > kMaxPictureFileBytes)
    throw HostError("the picture " + name + " is too large (" +
                    std::to_string(size) + " bytes)");
  return DecodePicture(kind, ReadWholeFile(path), name);
}

Image DecodePicture(PictureKind kind, const std::vector<uint8_t>& bytes,
                    const std::string& name) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P',  'N',  'G',
                                            '\r', '\n', 0x1A, '\n'};
  // Both signatures are tested whatever the kind, so that the message can say when a file holds
  // the other format. The length tests come first and keep short input from being read past its
  // end.
  const bool png =
      bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, bytes.data());
  const bool bmp = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
  if (kind == PictureKind::kPng && !png)
    throw Unreadable(name, bmp ? "it is named .png and holds a BMP"
                               : "it does not begin with PNG's signature");
  if (kind == PictureKind::kBmp && !bmp)
    throw Unreadable(name, png ? "it is named .bmp and holds a PNG"
                               : "it does not begin with BMP's signature");
  return kind == PictureKind::kPng ? DecodePng(bytes, name)
                                   : DecodeBmp(bytes, name);
}

void SavePicture(const std::filesystem::path& path, const Image& image) {
  PictureKind kind;
  if (!PictureKindOf(path, kind))
    throw UsageError("cannot tell the picture format of " + PathText(path) +
                     " (use .png or .bmp)");
  // The encoder runs before the output file is opened, so a picture that cannot be encoded leaves
  // an existing file as it was.
  WriteFileAtomically(path, kind == PictureKind::kPng
                                ? EncodePng(image)
                                : EncodeBmp(image, PathText(path)));
}

// Accepts one to four channels of 8 or 16 bits with positive sides; unlike EncodeBmp it lets
// 16-bit samples through.
void CheckPngLayout(const Image& image) {
  if (image.channels < 1 || image.channels > 4 ||
      (image.depth != 8 && image.depth != 16) || image.width <= 0 ||
      image.height <= 0)
    throw HostError("cannot encode a picture of " +
                    std::to_string(image.channels) + " channels of " +
                    std::to_string(image.depth) + " bits");
}

}  // namespace qvx::host
