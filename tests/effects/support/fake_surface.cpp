/*
 * Runs surface operations on a plain heap block and logs them as text, so that a test can compare
 * both the pixels and the order of calls. The pixel operations share one path: description and
 * block are split into planes, then each plane is copied pixel by pixel. Where the layout changes,
 * the old block is moved aside, the description rewritten, a zeroed block allocated from it, and
 * only then are pixels copied. The factory puts itself into the shared test services while it
 * lives and hands its journal and Update result to each surface it makes.
 */
#include "tests/effects/support/fake_surface.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/effects/support/test_services.h"

namespace qvx::test {

using VideoEdit::E_FAIL;
using VideoEdit::RECT;
using VideoEdit::Result;
using VideoEdit::SurfaceDesc;

namespace {

// Format 4 takes the last case: 1 is the size of a sample in each of its planes, so its
// description says 8 bits per pixel although chroma adds more bytes.
int32_t PixelBytes(int32_t format) {
  return format == VideoEdit::kFormatBgr24    ? 3
         : format == VideoEdit::kFormatBgra32 ? 4
                                              : 1;
}

std::string RectText(const RECT* r) {
  if (r == nullptr) return "null";
  return std::to_string(r->left) + "," + std::to_string(r->top) + "," +
         std::to_string(r->right) + "," + std::to_string(r->bottom);
}

// One plane (or the packed picture) as rows of pixels of `px` bytes.
struct PlaneView {
  uint8_t* data;
  int32_t pitch;
  int32_t width;
  int32_t height;
  int32_t px;
};

// Chroma rows and chroma pitch are halved separately, rounding down. For 5 x 5 with pitch 5 the
// luma takes 25 bytes, the first chroma plane starts at 25, the second at 29, and the picture ends
// at 33.
std::vector<PlaneView> Planes(uint8_t* bits, const SurfaceDesc& d) {
  if (d.format != VideoEdit::kFormatI420) {
    return {{bits, d.pitch, d.width, d.height, PixelBytes(d.format)}};
  }
  const int32_t ch = d.height / 2;
  const int32_t cp = d.pitch / 2;
  uint8_t* c1 = bits + static_cast<size_t>(d.height) * d.pitch;
  uint8_t* c2 = c1 + static_cast<size_t>(ch) * cp;
  return {{bits, d.pitch, d.width, d.height, 1},
          {c1, cp, d.width / 2, ch, 1},
          {c2, cp, d.width / 2, ch, 1}};
}

// Nearest-sample scaling of part `s` of one plane into part `d` of another.
void ScalePlane(const PlaneView& from, const RECT& s, const PlaneView& to,
                const RECT& d) {
  const int32_t sw = s.right - s.left, sh = s.bottom - s.top;
  const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
  // A luma rect one pixel wide at 0 halves to an empty chroma rect and ends here, leaving chroma
  // alone. Without this test an empty source would still be sampled at its left or top edge.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  for (int32_t y = 0; y < dh; ++y) {
    // Rounds down, so the row stays below sh because y is below dh: 4 rows into 2 take rows 0 and
    // 2, 2 into 4 take 0, 0, 1, 1. The 64-bit product cannot overflow.
    const int32_t sy = s.top + static_cast<int32_t>(int64_t{y} * sh / dh);
    for (int32_t x = 0; x < dw; ++x) {
      const int32_t sx = s.left + static_cast<int32_t>(int64_t{x} * sw / dw);
      std::memcpy(to.data + static_cast<size_t>(d.top + y) * to.pitch +
                      static_cast<size_t>(d.left + x) * to.px,
                  from.data + static_cast<size_t>(sy) * from.pitch +
                      static_cast<size_t>(sx) * from.px,
                  static_cast<size_t>(to.px));
    }
  }
}

RECT Halved(const RECT& r) {
  return {r.left / 2, r.top / 2, r.right / 2, r.bottom / 2};
}

// Edges in the wrong order can pass, but ScalePlane then finds a negative extent and copies
// nothing.
bool InsidePlane(const RECT& r, const PlaneView& p) {
  return r.left >= 0 && r.top >= 0 && r.right <= p.width &&
         r.bottom <= p.height;
}

}  // namespace

FakeSurface::FakeSurface(int32_t width, int32_t height, int32_t format,
                         int32_t pitch)
    : desc_{} {
  desc_.size = sizeof(SurfaceDesc);
  desc_.width = width;
  desc_.height = height;
  desc_.format = format;
  desc_.bitsPerPixel = 8 * PixelBytes(format);
  desc_.pitch = pitch != 0 ? pitch : width * PixelBytes(format);
  Allocate();
}

// Keeps the fields as given apart from size. A pitch of 0 is not replaced by the natural one here.
FakeSurface::FakeSurface(const SurfaceDesc& desc) : desc_(desc) {
  desc_.size = sizeof(SurfaceDesc);
  Allocate();
}

FakeSurface::~FakeSurface() = default;

// Reads only desc_, so callers set the layout first. The reset frees the previous block unless the
// caller has moved it out, as Rotate and Resize do.
void FakeSurface::Allocate() {
  size_ = SurfaceBytes(desc_);
  // Exactly size_ bytes: the sanitizer's red zone starts right after.
  bytes_.reset(new uint8_t[size_ == 0 ? 1 : size_]);
  std::memset(bytes_.get(), 0, size_);
}

void FakeSurface::Log(std::string call) {
  // The journal line is built first because the move below gives the text away.
  if (journal != nullptr) journal->push_back(name + "." + call);
  calls_.push_back(std::move(call));
}

uint32_t FakeSurface::AddRef() {
  Log("AddRef");
  return ++refs_;
}
uint32_t FakeSurface::Release() {
  Log("Release");
  // Follows the "Release" entry as one of its own. The wrapped count is no longer 0, so
  // AllReleased also reports false.
  if (refs_ == 0) Log("OverRelease");
  return --refs_;
}
Result FakeSurface::QueryInterface(const VideoEdit::IID*, void** out) {
  Log("QueryInterface");
  if (out != nullptr) *out = nullptr;
  return VideoEdit::VED_E_UNSUPPORTED;
}
Result FakeSurface::GetDesc(SurfaceDesc* desc) {
  Log("GetDesc");
  *desc = desc_;
  return 0;
}
Result FakeSurface::GetTag(int32_t* first, int32_t* second) {
  Log("GetTag");
  *first = tagFirst;
  *second = tagSecond;
  return 0;
}
Result FakeSurface::SetTag(int32_t first, int32_t second) {
  Log("SetTag(" + std::to_string(first) + "," + std::to_string(second) + ")");
  tagFirst = first;
  tagSecond = second;
  return 0;
}
Result FakeSurface::SetAttribute(int32_t value) {
  Log("SetAttribute(" + std::to_string(value) + ")");
  return 0;
}
Result FakeSurface::Reserved8() {
  Log("Reserved8");
  return E_FAIL;
}
Result FakeSurface::SetMode(int32_t mode) {
  Log("SetMode(" + std::to_string(mode) + ")");
  return 0;
}
Result FakeSurface::Reserved12() {
  Log("Reserved12");
  return E_FAIL;
}
Result FakeSurface::Reserved13() {
  Log("Reserved13");
  return E_FAIL;
}
Result FakeSurface::Reserved15() {
  Log("Reserved15");
  return E_FAIL;
}
Result FakeSurface::Reserved16() {
  Log("Reserved16");
  return E_FAIL;
}
Result FakeSurface::Reserved17() {
  Log("Reserved17");
  return E_FAIL;
}
Result FakeSurface::Clone(VideoEdit::ISurface** copy) {
  Log("Clone");
  *copy = nullptr;
  return E_FAIL;
}
Result FakeSurface::GetBits(uint8_t** bits) {
  Log("GetBits");
  // Noted before the failure switch, so a refused call updates it too. The pointer handed out goes
  // stale on Resize or a quarter turn, which replace the block; a half turn keeps it.
  refsAtGetBits_ = refs_;
  if (failGetBits) {
    *bits = nullptr;
    return E_FAIL;
  }
  *bits = bytes_.get();
  return 0;
}
Result FakeSurface::Update() {
  Log("Update");
  return updateResult;
}

Result FakeSurface::CopyFrom(const RECT* dstRect, VideoEdit::ISurface* source,
                             const RECT* srcRect, int32_t mode) {
  Log("CopyFrom(" + RectText(dstRect) + ";" +
      (source == this ? "self" : "src") + ";" + RectText(srcRect) + ";" +
      std::to_string(mode) + ")");
  // The cast gives null for a null source and for another kind of surface. Equal formats guarantee
  // equal plane counts, on which the loop below relies. The source's members are read directly, so
  // its own log gains no entry.
  auto* from = dynamic_cast<FakeSurface*>(source);
  if (from == nullptr || from == this || from->desc_.format != desc_.format) {
    return E_FAIL;
  }
  const SurfaceDesc& sd = from->desc_;
  const RECT s = srcRect ? *srcRect : RECT{0, 0, sd.width, sd.height};
  const RECT d = dstRect ? *dstRect : RECT{0, 0, desc_.width, desc_.height};
  const auto sp = Planes(from->bytes_.get(), sd);
  const auto dp = Planes(bytes_.get(), desc_);
  // Checking the first plane is enough: halving rounds down on both sides, so a right edge within
  // width stays within width / 2. Nothing has been written yet, so a refused copy leaves the
  // pixels unchanged.
  if (!InsidePlane(s, sp[0]) || !InsidePlane(d, dp[0])) return E_FAIL;
  ScalePlane(sp[0], s, dp[0], d);
  // Runs only for format 4. Copying 0,0,8,4 into 0,0,4,2 scales each chroma plane from 0,0,4,2
  // into 0,0,2,1.
  for (size_t i = 1; i < sp.size(); ++i) {
    ScalePlane(sp[i], Halved(s), dp[i], Halved(d));
  }
  return 0;
}

Result FakeSurface::Rotate(int32_t degrees) {
  Log("Rotate(" + std::to_string(degrees) + ")");
  if (degrees != 90 && degrees != 180 && degrees != 270) return E_FAIL;
  const SurfaceDesc before = desc_;
  std::unique_ptr<uint8_t[]> old;
  if (degrees == 180) {
    // Same layout: the pixels are turned over a copy, the rest stays.
    old.reset(new uint8_t[size_ == 0 ? 1 : size_]);
    std::memcpy(old.get(), bytes_.get(), size_);
  } else {
    old = std::move(bytes_);
    // The swap comes before the pitch, which depends on the new width: a 6 x 4 picture of 3-byte
    // pixels becomes 4 x 6 with pitch 12. Padding in the old rows is dropped.
    std::swap(desc_.width, desc_.height);
    desc_.pitch = desc_.width * PixelBytes(desc_.format);
    Allocate();
  }
  // The old block must be read through the old description, since desc_ may already hold the
  // turned layout.
  const auto sp = Planes(old.get(), before);
  const auto dp = Planes(bytes_.get(), desc_);
  for (size_t i = 0; i < sp.size(); ++i) {
    const PlaneView& f = sp[i];
    const PlaneView& t = dp[i];
    for (int32_t y = 0; y < t.height; ++y) {
      for (int32_t x = 0; x < t.width; ++x) {
        // Clockwise: destination (x, y) comes from the source pixel that
        // the turn carries there.
        int32_t sx = 0, sy = 0;
        // With a source 3 wide and 2 high, destination (0, 0) takes (0, 1), the bottom left pixel;
        // for 270 it takes (2, 0), the top right one.
        if (degrees == 90) {
          sx = y, sy = f.height - 1 - x;
        } else if (degrees == 270) {
          sx = f.width - 1 - y, sy = x;
        } else {
          sx = f.width - 1 - x, sy = f.height - 1 - y;
        }
        if (sx < 0 || sy < 0 || sx >= f.width || sy >= f.height) continue;
        std::memcpy(t.data + static_cast<size_t>(y) * t.pitch +
                        static_cast<size_t>(x) * t.px,
                    f.data + static_cast<size_t>(sy) * f.pitch +
                        static_cast<size_t>(sx) * f.px,
                    static_cast<size_t>(t.px));
      }
    }
  }
  return 0;
}

Result FakeSurface::Resize(int32_t width, int32_t height, int32_t mode1,
                           int32_t mode2) {
  Log("Resize(" + std::to_string(width) + "," + std::to_string(height) + "," +
      std::to_string(mode1) + "," + std::to_string(mode2) + ")");
  // Tested before the block is moved out, so a refused size leaves the surface as it was. The two
  // modes only appear in the log.
  if (width <= 0 || height <= 0) return E_FAIL;
  const SurfaceDesc before = desc_;
  const std::unique_ptr<uint8_t[]> old = std::move(bytes_);
  desc_.width = width;
  desc_.height = height;
  desc_.pitch = width * PixelBytes(desc_.format);
  Allocate();
  const auto sp = Planes(old.get(), before);
  const auto dp = Planes(bytes_.get(), desc_);
  for (size_t i = 0; i < sp.size(); ++i) {
    // Each plane is scaled over its own full size, so going from 5 to 3 pixels wide takes chroma
    // from 2 to 1.
    ScalePlane(sp[i], {0, 0, sp[i].width, sp[i].height}, dp[i],
               {0, 0, dp[i].width, dp[i].height});
  }
  return 0;
}

// Copies the whole block, including padding past the last pixel of a row, so a comparison also
// shows stray writes there.
std::vector<uint8_t> FakeSurface::Snapshot() const {
  return std::vector<uint8_t>(bytes_.get(), bytes_.get() + size_);
}

// Shorter content leaves the tail as it was; longer content is cut at the block's end.
void FakeSurface::Load(const std::vector<uint8_t>& content) {
  std::memcpy(bytes_.get(), content.data(), std::min(size_, content.size()));
}

void FakeSurface::FillPattern(uint32_t salt) {
  for (size_t i = 0; i < size_; ++i) {
    // Salt 3 gives 3, 10, 17 and so on. The sequence repeats after 251 bytes, and padding is
    // filled as well.
    bytes_[i] = static_cast<uint8_t>((i * 7 + salt) % 251);
  }
}

void FakeSurface::FillRandom(uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < size_; ++i) bytes_[i] = static_cast<uint8_t>(rng());
}

// Compares whole entries, so "OverRelease" stays in the result.
std::vector<std::string> FakeSurface::operations() const {
  std::vector<std::string> out;
  for (const std::string& call : calls_) {
    if (call != "AddRef" && call != "Release") out.push_back(call);
  }
  return out;
}

// "SetTag" counts calls with any arguments, "SetTag(1,2)" just those with these. An empty prefix
// counts every entry.
int FakeSurface::Count(const std::string& prefix) const {
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [&](const std::string& c) {
        return c.compare(0, prefix.size(), prefix) == 0;
      }));
}

// The earlier factory is saved before the body replaces it. Nested factories must end in reverse
// order, or a pointer to one already gone would be put back.
FakeFactory::FakeFactory() : previous_(TestServices().factory) {
  TestServices().factory = this;
}

FakeFactory::~FakeFactory() { TestServices().factory = previous_; }

uint32_t FakeFactory::AddRef() { return ++refs_; }
// Stops at 0 instead of wrapping, and never deletes the factory.
uint32_t FakeFactory::Release() { return refs_ == 0 ? 0 : --refs_; }
Result FakeFactory::QueryInterface(const VideoEdit::IID*, void** out) {
  if (out != nullptr) *out = nullptr;
  return VideoEdit::VED_E_UNSUPPORTED;
}
Result FakeFactory::CreateFromDib(void*, int32_t, int32_t, int32_t,
                                  VideoEdit::ISurface** out) {
  *out = nullptr;
  return E_FAIL;
}
Result FakeFactory::CreateSurface(const SurfaceDesc* desc, int32_t* reserved,
                                  VideoEdit::ISurface** out) {
  // Recorded before any refusal, so failed requests are listed and counted. With failFrom 1 the
  // first request makes the size 1 and passes, the second makes it 2 and fails; 0 refuses them
  // all.
  requests_.push_back(*desc);
  reservedSeen_ = reserved != nullptr ? *reserved : -1;
  // Descriptions that claim more than a test could hold are refused, as a
  // library would refuse what it cannot allocate.
  if ((failFrom >= 0 && requests_.size() > static_cast<size_t>(failFrom)) ||
      desc->width < 0 || desc->height < 0 ||
      SurfaceBytes(*desc) > (size_t{1} << 28)) {
    *out = nullptr;
    return VideoEdit::VED_E_SURFACE;
  }
  // Held by pointer, so addresses already handed out stay valid when the vector grows. The
  // settings below are copied now; changing them on the factory later does not reach this surface.
  made_.push_back(std::make_unique<FakeSurface>(*desc));
  made_.back()->journal = journal;
  made_.back()->updateResult = madeUpdateResult;
  // Numbered by surfaces made, not by requests, so a refused request leaves no gap.
  made_.back()->name = "made" + std::to_string(made_.size() - 1);
  *out = made_.back().get();
  return 0;
}

// True when no surface was made.
bool FakeFactory::AllReleased() const {
  return std::all_of(made_.begin(), made_.end(),
                     [](const auto& s) { return s->refs() == 0; });
}

uint32_t Fnv1a(const uint8_t* data, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) {
    h ^= data[i];
    // Unsigned arithmetic wraps modulo 2^32, as the hash requires. An empty range returns the
    // starting value.
    h *= 16777619u;
  }
  return h;
}

}  // namespace qvx::test
