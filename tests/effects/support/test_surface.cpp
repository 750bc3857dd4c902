/*
 * Keeps a picture in one heap block and records calls by name, without arguments except for the
 * degrees of a turn. Its pixel work is a half turn of the packed formats; scaling, copying and
 * cloning fail, so other pixel access goes through GetBits or the test's own helpers. The factory
 * builds surfaces from descriptions and owns them, which keeps their counts and bytes readable
 * after release.
 */
#include "tests/effects/support/test_surface.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace qvx::test {

using VideoEdit::Result;

// Height and pitch must not be negative, as they are converted to unsigned. Each is halved on its
// own: 5 rows with pitch 5 give 25 + 2 * 2 * 2 = 33 bytes. Width plays no part.
size_t SurfaceBytes(int32_t format, int32_t height, int32_t pitch) {
  const size_t h = static_cast<size_t>(height);
  const size_t p = static_cast<size_t>(pitch);
  if (format == VideoEdit::kFormatI420) return h * p + 2 * (h / 2) * (p / 2);
  return h * p;
}

namespace {
int32_t PixelBytes(int32_t format) {
  return format == VideoEdit::kFormatBgr24    ? 3
         : format == VideoEdit::kFormatBgra32 ? 4
                                              : 1;
}
}  // namespace

TestSurface::TestSurface(int32_t width, int32_t height, int32_t format,
                         int32_t pitch)
    : desc_{} {
  desc_.size = sizeof(VideoEdit::SurfaceDesc);
  desc_.width = width;
  desc_.height = height;
  desc_.format = format;
  desc_.bitsPerPixel = 8 * PixelBytes(format);
  desc_.pitch = pitch != 0 ? pitch : width * PixelBytes(format);
  desc_.rect = {0, 0, width, height};
  // Uses the pitch stored in desc_, because the argument may be 0.
  size_ = SurfaceBytes(format, height, desc_.pitch);
  // Exactly size_ bytes: the sanitizer's red zone begins at the last byte.
  bytes_.reset(new uint8_t[size_ == 0 ? 1 : size_]);
  std::memset(bytes_.get(), 0, size_);
}

TestSurface::~TestSurface() = default;

uint32_t TestSurface::AddRef() {
  calls_.push_back("AddRef");
  return ++refs_;
}
uint32_t TestSurface::Release() {
  calls_.push_back("Release");
  return --refs_;
}
Result TestSurface::QueryInterface(const VideoEdit::IID*, void** out) {
  calls_.push_back("QueryInterface");
  if (out != nullptr) *out = nullptr;
  return VideoEdit::VED_E_UNSUPPORTED;
}

// Reports changes made through desc() as they stand; the block keeps the size it got at
// construction.
Result TestSurface::GetDesc(VideoEdit::SurfaceDesc* desc) {
  calls_.push_back("GetDesc");
  *desc = desc_;
  return 0;
}
Result TestSurface::GetTag(int32_t* first, int32_t* second) {
  calls_.push_back("GetTag");
  *first = tagFirst;
  *second = tagSecond;
  return 0;
}
Result TestSurface::SetTag(int32_t first, int32_t second) {
  calls_.push_back("SetTag");
  tagFirst = first;
  tagSecond = second;
  return 0;
}
Result TestSurface::SetAttribute(int32_t) {
  calls_.push_back("SetAttribute");
  return 0;
}
Result TestSurface::Reserved8() {
  calls_.push_back("Reserved8");
  return VideoEdit::E_FAIL;
}
Result TestSurface::Resize(int32_t, int32_t, int32_t, int32_t) {
  calls_.push_back("Resize");
  return VideoEdit::E_FAIL;
}
Result TestSurface::SetMode(int32_t) {
  calls_.push_back("SetMode");
  return 0;
}

// A half turn of the pixels inside the width; the bytes past each row's
// last pixel stay. Other turns are not needed by the tests.
Result TestSurface::Rotate(int32_t degrees) {
  calls_.push_back("Rotate" + std::to_string(degrees));
  // The loop below handles a single plane, so format 4 is refused. The call has been recorded by
  // then, and the pixels are untouched.
  if (degrees != 180 || (desc_.format != VideoEdit::kFormatBgr24 &&
                         desc_.format != VideoEdit::kFormatBgra32)) {
    return VideoEdit::E_FAIL;
  }
  const int32_t bpp = PixelBytes(desc_.format);
  // The turn writes into the block it reads from, so without this copy the second half would read
  // pixels already replaced.
  const std::vector<uint8_t> before = Snapshot();
  for (int32_t y = 0; y < desc_.height; ++y) {
    for (int32_t x = 0; x < desc_.width; ++x) {
      // For 2 x 2 pixels of 3 bytes with pitch 8, destination (0, 0) at byte 0 takes pixel (1, 1)
      // from byte 8 + 3 = 11.
      const size_t to = static_cast<size_t>(y) * desc_.pitch + x * bpp;
      const size_t from =
          static_cast<size_t>(desc_.height - 1 - y) * desc_.pitch +
          (desc_.width - 1 - x) * bpp;
      std::memcpy(bytes_.get() + to, before.data() + from, bpp);
    }
  }
  return 0;
}
Result TestSurface::Reserved12() {
  calls_.push_back("Reserved12");
  return VideoEdit::E_FAIL;
}
Result TestSurface::Reserved13() {
  calls_.push_back("Reserved13");
  return VideoEdit::E_FAIL;
}
Result TestSurface::CopyFrom(const VideoEdit::RECT*, VideoEdit::ISurface*,
                             const VideoEdit::RECT*, int32_t) {
  calls_.push_back("CopyFrom");
  return VideoEdit::E_FAIL;
}
Result TestSurface::Reserved15() {
  calls_.push_back("Reserved15");
  return VideoEdit::E_FAIL;
}
Result TestSurface::Reserved16() {
  calls_.push_back("Reserved16");
  return VideoEdit::E_FAIL;
}
Result TestSurface::Reserved17() {
  calls_.push_back("Reserved17");
  return VideoEdit::E_FAIL;
}
Result TestSurface::GetBits(uint8_t** bits) {
  calls_.push_back("GetBits");
  // Lets a test check that the code under test holds a reference while it uses the bits. It is set
  // on a failing call too.
  refsAtGetBits_ = refs_;
  if (failGetBits) {
    *bits = nullptr;
    return VideoEdit::E_FAIL;
  }
  *bits = bytes_.get();
  return 0;
}
Result TestSurface::Update() {
  calls_.push_back("Update");
  return updateResult;
}
Result TestSurface::Clone(VideoEdit::ISurface** copy) {
  calls_.push_back("Clone");
  *copy = nullptr;
  return VideoEdit::E_FAIL;
}

std::vector<uint8_t> TestSurface::Snapshot() const {
  return std::vector<uint8_t>(bytes_.get(), bytes_.get() + size_);
}

void TestSurface::FillRandom(uint32_t seed) {
  // The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes
  // everywhere. Padding is filled too.
  std::mt19937 rng(seed);
  for (size_t i = 0; i < size_; ++i) bytes_[i] = static_cast<uint8_t>(rng());
}

void TestSurface::FillPattern(uint32_t salt) {
  for (size_t i = 0; i < size_; ++i) {
    bytes_[i] = static_cast<uint8_t>((i * 7 + salt) % 251);
  }
}

void TestSurface::Load(const std::vector<uint8_t>& content) {
  // Copies no more than the smaller size: surplus content is ignored, and missing content leaves
  // the remaining bytes unchanged.
  std::memcpy(bytes_.get(), content.data(), std::min(size_, content.size()));
}

// Matches the whole entry, so a half turn is found as "Rotate180" and not as "Rotate".
int TestSurface::Count(const std::string& call) const {
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

TestFactory::TestFactory() = default;
TestFactory::~TestFactory() = default;

uint32_t TestFactory::AddRef() { return ++refs_; }
uint32_t TestFactory::Release() { return --refs_; }
Result TestFactory::QueryInterface(const VideoEdit::IID*, void** out) {
  if (out != nullptr) *out = nullptr;
  return VideoEdit::VED_E_UNSUPPORTED;
}
Result TestFactory::CreateFromDib(void*, int32_t, int32_t, int32_t,
                                  VideoEdit::ISurface** out) {
  if (out != nullptr) *out = nullptr;
  return VideoEdit::E_FAIL;
}
Result TestFactory::CreateSurface(const VideoEdit::SurfaceDesc* desc,
                                  int32_t* reserved,
                                  VideoEdit::ISurface** out) {
  // Counted before the failure switch, so refused calls show as well. On that failure out is not
  // written.
  ++createCalls;
  reservedSeen = reserved != nullptr ? *reserved : -1;
  if (failCreate) return VideoEdit::E_FAIL;
  auto made = std::make_unique<TestSurface>(desc->width, desc->height,
                                            desc->format, desc->pitch);
  // The constructor has sized the block; overwriting the record afterwards makes GetDesc return
  // the remaining fields, such as rect, just as the caller gave them.
  made->desc() = *desc;
  *out = made.get();
  // The caller's pointer is taken before this move, which leaves made empty. The surface itself
  // does not move, so the pointer holds as long as the factory lives.
  made_.push_back(std::move(made));
  return 0;
}

}  // namespace qvx::test
