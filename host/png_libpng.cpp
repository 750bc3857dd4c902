// PNG through libpng. libpng reports errors by longjmp back to the setjmp
// of the calling function; no frame it jumps over, and nothing alive in the
// frames with the setjmp, has a destructor to run, so every C++ object here
// lives outside them.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "host/host_error.h"
#include "host/image_file.h"

namespace qvx::host {

namespace {

// Serves as both the error and the read pointer of the callbacks. `at` never passes `size`.
struct Reading {
  const uint8_t* data;
  size_t size;
  size_t at;
  char message[200];
};

struct Writing {
  std::vector<uint8_t>* out;
  bool outOfMemory;
  char message[200];
};

// strncpy adds no zero when the text fills its 199 characters. The text is copied because libpng
// may keep it in a frame that the jump discards.
void KeepMessage(char (&to)[200], const char* message) {
  std::strncpy(to, message ? message : "unknown error", sizeof to - 1);
  to[sizeof to - 1] = 0;
}

// libpng requires that an error handler does not return; the jump lands in the setjmp of the
// running stage.
void ReadError(png_structp png, png_const_charp message) {
  KeepMessage(static_cast<Reading*>(png_get_error_ptr(png))->message, message);
  png_longjmp(png, 1);
}

void WriteError(png_structp png, png_const_charp message) {
  KeepMessage(static_cast<Writing*>(png_get_error_ptr(png))->message, message);
  png_longjmp(png, 1);
}

void Ignore(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep to, png_size_t count) {
  auto* r = static_cast<Reading*>(png_get_io_ptr(png));
  // Compared with what is left, which cannot wrap: at 96 of 100 bytes a request for 8 exceeds the
  // 4 left. png_error does not return, so the copy is not reached then.
  if (count > r->size - r->at) png_error(png, "the file ends early");
  std::memcpy(to, r->data + r->at, count);
  r->at += count;
}

void WriteBytes(png_structp png, png_bytep from, png_size_t count) {
  auto* w = static_cast<Writing*>(png_get_io_ptr(png));
  // The exception must be over before libpng's jump.
  try {
    w->out->insert(w->out->end(), from, from + count);
  } catch (const std::bad_alloc&) {
    w->outOfMemory = true;
  }
  if (w->outOfMemory) png_error(png, "out of memory");
}

// Nothing is buffered here, but with a null flush function libpng would use its own, which takes
// the io pointer for a FILE.
void Flush(png_structp) {}

enum class Stage { kDone, kFailed, kTooLarge };

// The header with libpng's transformations to 8- or 16-bit grey, grey and
// alpha, RGB or RGBA; then the rows into `image`, which Size() allocates.
struct Decoded {
  // As they are after the transformations: a palette picture with transparency gives 4 channels of
  // 8 bits.
  uint32_t width, height;
  int channels, depth;
};

// Each stage calls setjmp itself, since a jump into a function that has returned is undefined.
// Failures are returned, and DecodePng throws outside the reach of the jumps.
Stage ReadHeader(png_structp png, png_infop info, Decoded* d) {
  if (setjmp(png_jmpbuf(png))) return Stage::kFailed;
  // Set before the header is read, so that a side over the limit ends in ReadError.
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_interlace_handling(png);
  // Applies the transformations asked for above, so they must come first; the getters below then
  // give the output's values, not the file's.
  png_read_update_info(png, info);
  d->width = png_get_image_width(png, info);
  d->height = png_get_image_height(png, info);
  d->channels = png_get_channels(png, info);
  d->depth = png_get_bit_depth(png, info);
  // The product needs 64 bits: 65536 x 65536 would be 0 in 32.
  if (int64_t(d->width) * d->height > MaxPicturePixels())
    return Stage::kTooLarge;
  return Stage::kDone;
}

Stage ReadRows(png_structp png, png_infop info, uint8_t* pixels,
               size_t rowBytes, uint32_t height, int passes) {
  if (setjmp(png_jmpbuf(png))) return Stage::kFailed;
  // Interlaced pictures fill each row over several passes.
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < height; ++y)
      png_read_row(png, pixels + y * rowBytes, nullptr);
  // Reads on to the end chunk, so a file cut off after its last row fails too.
  png_read_end(png, info);
  return Stage::kDone;
}

Stage WriteAll(png_structp png, png_infop info, const Image& image) {
  if (setjmp(png_jmpbuf(png))) return Stage::kFailed;
  // Indexed by channels - 1, so the count must be 1 to 4.
  static constexpr int kTypes[] = {PNG_COLOR_TYPE_GRAY,
                                   PNG_COLOR_TYPE_GRAY_ALPHA,
                                   PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA};
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height),
               image.depth, kTypes[image.channels - 1], PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t row = size_t(image.width) * size_t(image.pixelBytes());
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, image.pixels.data() + size_t(y) * row);
  png_write_end(png, info);
  return Stage::kDone;
}

}  // namespace

Image DecodePng(std::span<const uint8_t> bytes, const std::string& name) {
  Reading reading{bytes.data(), bytes.size(), 0, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading,
                                           ReadError, Ignore);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // One test serves both failures: without png there is no info, and the destroy call accepts a
  // null png.
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw HostError("out of memory for the picture " + name);
  }
  png_set_read_fn(png, &reading, ReadBytes);
  // Frees libpng's structs on every exit from here on, the throws included.
  struct Release {
    png_structp* png;
    png_infop* info;
    ~Release() { png_destroy_read_struct(png, info, nullptr); }
  } release{&png, &info};

  auto failure = [&] {
    return HostError("cannot read the picture " + name + ": " +
                     reading.message);
  };
  Decoded d{};
  switch (ReadHeader(png, info, &d)) {
    case Stage::kFailed:
      throw failure();
    case Stage::kTooLarge:
      CheckPictureSize(d.width, d.height, name);
      throw failure();
    case Stage::kDone:
      break;
  }
  if (d.channels < 1 || d.channels > 4 || (d.depth != 8 && d.depth != 16))
    throw HostError("cannot read the picture " + name + ": " +
                    std::to_string(d.channels) + " channels of " +
                    std::to_string(d.depth) + " bits");
  Image image(int(d.width), int(d.height), d.channels, d.depth);
  // ReadRows steps by the Image's row size while libpng writes its own; a longer row from libpng
  // would run past the end of the pixels.
  if (png_get_rowbytes(png, info) !=
      size_t(image.width) * size_t(image.pixelBytes()))
    throw HostError("cannot read the picture " + name +
                    ": its rows are not of the size its header gives");
  // Called again for its return value, the number of passes: 7 for an interlaced picture,
  // otherwise 1.
  const int passes = png_set_interlace_handling(png);
  if (ReadRows(png, info, image.pixels.data(),
               size_t(image.width) * size_t(image.pixelBytes()), d.height,
               passes) != Stage::kDone)
    throw failure();
  return image;
}

std::vector<uint8_t> EncodePng(const Image& image) {
  CheckPngLayout(image);
  std::vector<uint8_t> out;
  Writing writing{&out, false, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing,
                                            WriteError, Ignore);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw HostError("out of memory for a PNG picture");
  }
  png_set_write_fn(png, &writing, WriteBytes, Flush);
  const Stage stage = WriteAll(png, info, image);
  // Destroyed before the throw, so both outcomes free the structs.
  png_destroy_write_struct(&png, &info);
  if (stage != Stage::kDone)
    throw HostError(std::string("cannot encode the picture: ") +
                    writing.message);
  return out;
}

}  // namespace qvx::host
