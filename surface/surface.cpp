#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "interfaces/interfaces.h"
#include "kernels/kernels.h"
#include "kernels/layout.h"
#include "kernels/planar.h"
#include "platform/platform.h"
#include "surface/buffer_pool.h"
#include "surface/convert.h"
#include "surface/scaler.h"
#include "surface/surface_impl.h"

namespace zel {

using VideoEdit::E_FAIL;
using VideoEdit::ISurface;
using VideoEdit::ISurfaceFactory;
using VideoEdit::RECT;
using VideoEdit::Result;
using VideoEdit::SurfaceDesc;
using VideoEdit::VED_E_INVALIDARG;
using VideoEdit::VED_E_UNSUPPORTED;
using VideoEdit::VED_S_OK;

namespace {

// The library's own SSE2 test: the kernels' tiers are chosen per call
// from it, as the module chooses its own.
bool HasSse2() {
  return (qvx::kernels::CpuFlags() & qvx::kernels::kCpuSse2) != 0;
}

// Large blocks in pieces: the C library moves one large block with stores
// that bypass the caches, and the next operation reads the copy at once.
void CopyBytes(uint8_t* dst, const uint8_t* src, size_t n) {
  constexpr size_t kPiece = size_t{256} << 10;
  for (size_t at = 0; at < n; at += kPiece)
    std::memcpy(dst + at, src + at, std::min(kPiece, n - at));
}

int BytesPerPixel(int32_t format) {
  return format == VideoEdit::kFormatBgr24    ? 3
         : format == VideoEdit::kFormatBgra32 ? 4
                                              : 1;
}

bool KnownFormat(int32_t format) {
  return format == VideoEdit::kFormatBgr24 ||
         format == VideoEdit::kFormatBgra32 || format == VideoEdit::kFormatI420;
}

// Where the planes of a picture lie, for our own buffers and for any
// other surface described by its format, size and pitch.
struct PlaneGeometry {
  ptrdiff_t offset;
  ptrdiff_t pitch;
  int width;
  int height;
};

struct Planes {
  int count = 0;
  int channels = 1;
  PlaneGeometry plane[3] = {};
  size_t extent = 0;  // bytes from the first to one past the last
};

// False when the description cannot be a picture of that format.
bool DescribePlanes(int32_t format, int32_t width, int32_t height,
                    int32_t pitch, Planes& out) {
  if (!KnownFormat(format) || width <= 0 || height <= 0 ||
      width > kMaxDimension || height > kMaxDimension)
    return false;
  const int bpp = BytesPerPixel(format);
  if (pitch < int64_t{width} * bpp) return false;
  out.channels = bpp;
  out.plane[0] = {0, pitch, width, height};
  if (format != VideoEdit::kFormatI420) {
    out.count = 1;
    out.extent = static_cast<size_t>(int64_t{pitch} * (height - 1) +
                                     int64_t{width} * bpp);
    return out.extent <= kMaxBufferBytes;
  }
  const qvx::kernels::PlanarGeometry g =
      qvx::kernels::PlanarGeometryOf(width, height, pitch);
  out.count = 3;
  for (int k = 0; k < 2; ++k) {
    out.plane[k + 1] = {static_cast<ptrdiff_t>(g.chromaOffset[k]),
                        static_cast<ptrdiff_t>(g.chromaPitch), g.chromaWidth,
                        g.chromaHeight};
  }
  out.extent = static_cast<size_t>(g.bytes);
  return out.extent <= kMaxBufferBytes;
}

void FillBlack(const Layout& layout, uint8_t* bits) {
  if (layout.format != VideoEdit::kFormatI420) {
    std::memset(bits, 0, layout.bytes);
    return;
  }
  const size_t luma = static_cast<size_t>(layout.pitch) * layout.height;
  std::memset(bits, 16, luma);
  std::memset(bits + luma, 128, layout.bytes - luma);
}

// Bytes past the pixels of each row of a packed picture; kept defined.
void ClearRowPadding(const Layout& layout, uint8_t* bits, int rowTop,
                     int rowBottom) {
  if (layout.format == VideoEdit::kFormatI420) return;
  const size_t row = static_cast<size_t>(layout.width) *
                     static_cast<size_t>(BytesPerPixel(layout.format));
  const size_t pitch = static_cast<size_t>(layout.pitch);
  if (pitch == row) return;
  for (int y = std::max(rowTop, 0); y < std::min(rowBottom, layout.height); ++y)
    std::memset(bits + y * pitch + row, 0, pitch - row);
}
void ClearRowPadding(const Layout& layout, uint8_t* bits) {
  ClearRowPadding(layout, bits, 0, layout.height);
}

uint8_t BlackOf(int32_t format, int plane) {
  return format != VideoEdit::kFormatI420 ? 0 : plane == 0 ? 16 : 128;
}

// Black in the rows [rowTop, rowBottom) of the plane from pixel `from` on,
// except the rectangle `keep` (pixels, may be empty), row padding
// included: what a copy into `keep` leaves unwritten there.
void FillBlackAround(uint8_t* base, const PlaneGeometry& g, int ch,
                     uint8_t value, const RECT& keep, int rowTop, int rowBottom,
                     int from = 0) {
  if (g.width <= 0 || g.height <= 0) return;
  rowTop = std::clamp(rowTop, 0, g.height);
  rowBottom = std::clamp(rowBottom, rowTop, g.height);
  const size_t pitch = static_cast<size_t>(g.pitch);
  uint8_t* plane = base + g.offset;
  const bool empty = keep.right <= keep.left || keep.bottom <= keep.top;
  const int top = empty ? rowBottom : std::clamp(keep.top, rowTop, rowBottom);
  const int bottom =
      empty ? rowBottom : std::clamp(keep.bottom, top, rowBottom);
  const size_t start = static_cast<size_t>(std::clamp(from, 0, g.width)) * ch;
  auto rows = [&](int y0, int y1) {
    if (start == 0) {
      std::memset(plane + y0 * pitch, value,
                  static_cast<size_t>(y1 - y0) * pitch);
      return;
    }
    for (int y = y0; y < y1; ++y)
      std::memset(plane + y * pitch + start, value, pitch - start);
  };
  rows(rowTop, top);
  rows(bottom, rowBottom);
  const size_t left = std::max(start, static_cast<size_t>(keep.left) * ch);
  const size_t right = std::max(start, static_cast<size_t>(keep.right) * ch);
  for (int y = top; y < bottom; ++y) {
    uint8_t* row = plane + y * pitch;
    std::memset(row + start, value, left - start);
    std::memset(row + right, value, pitch - right);
  }
}

// Intersection with the picture; false when nothing is left.
bool ClipRect(const RECT* given, int width, int height, RECT& out) {
  out = given ? *given : RECT{0, 0, width, height};
  out.left = std::max(out.left, 0);
  out.top = std::max(out.top, 0);
  out.right = std::min(out.right, width);
  out.bottom = std::min(out.bottom, height);
  return out.right > out.left && out.bottom > out.top;
}

RECT HalfRect(const RECT& r) {
  return {r.left / 2, r.top / 2, r.right / 2, r.bottom / 2};
}

class CSurface;

class CSurfaceFactory final : public ISurfaceFactory,
                              public VideoEdit::ISurfaceOverMemory {
 public:
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    // The class object is static: its count only reports, it never frees.
    uint32_t current = refs_.load();
    while (current > 1 && !refs_.compare_exchange_weak(current, current - 1)) {
    }
    return current > 1 ? current - 1 : 1;
  }
  Result QueryInterface(const VideoEdit::IID* iid, void** out) override {
    if (iid == nullptr || out == nullptr) return VED_E_INVALIDARG;
    if (*iid == VideoEdit::IID_ISurfaceFactory ||
        *iid == VideoEdit::IID_IVedUnknown) {
      AddRef();
      *out = static_cast<ISurfaceFactory*>(this);
      return VED_S_OK;
    }
    if (*iid == VideoEdit::IID_ISurfaceOverMemory) {
      AddRef();
      *out = static_cast<VideoEdit::ISurfaceOverMemory*>(this);
      return VED_S_OK;
    }
    *out = nullptr;
    return VED_E_UNSUPPORTED;
  }
  Result CreateOver(const SurfaceDesc* desc, uint8_t* bits, uint64_t bytes,
                    ISurface** out) override;
  Result CreateFromDib(void* dib, int32_t a, int32_t b, int32_t format,
                       ISurface** out) override;
  Result CreateSurface(const SurfaceDesc* desc, int32_t* reserved,
                       ISurface** out) override;

 private:
  // The library's own reference keeps it above zero.
  std::atomic<uint32_t> refs_{1};
};

class CSurface final : public ISurface {
 public:
  // Null when memory cannot be had.
  static CSurface* Make(const SurfaceDesc& hostFields, const Layout& layout) {
    PixelBuffer bits = AcquirePixelBuffer(layout.bytes);
    if (!bits) return nullptr;
    CSurface* s = new (std::nothrow) CSurface(hostFields, layout);
    if (s != nullptr) s->bits_ = std::move(bits);
    return s;
  }

  // Over the caller's pixels, which are neither black-filled nor freed.
  static CSurface* MakeOver(const SurfaceDesc& hostFields, const Layout& layout,
                            uint8_t* pixels) {
    CSurface* s = new (std::nothrow) CSurface(hostFields, layout);
    if (s != nullptr) s->bits_ = PixelBuffer(pixels, {layout.bytes, true});
    return s;
  }

  uint8_t* bits() { return bits_.get(); }
  // The pixels are black, but only once someone looks or writes part of
  // them: a copy over the whole picture never pays for the fill.
  void MarkBlackPending() {
    owed_ = {0, layout_.height};
    black_.store(kBlackPending);
  }
  const Layout& layout() const { return layout_; }

  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  Result QueryInterface(const VideoEdit::IID* iid, void** out) override {
    if (iid == nullptr || out == nullptr) return VED_E_INVALIDARG;
    if (*iid == VideoEdit::IID_IVedUnknown) {
      AddRef();
      *out = static_cast<ISurface*>(this);
      return VED_S_OK;
    }
    *out = nullptr;
    return VED_E_UNSUPPORTED;
  }

  Result GetDesc(SurfaceDesc* desc) override {
    if (desc == nullptr) return VED_E_INVALIDARG;
    *desc = desc_;
    return VED_S_OK;
  }
  Result GetTag(int32_t* first, int32_t* second) override {
    if (first == nullptr || second == nullptr) return VED_E_INVALIDARG;
    *first = tag_[0];
    *second = tag_[1];
    return VED_S_OK;
  }
  Result SetTag(int32_t first, int32_t second) override {
    tag_[0] = first;
    tag_[1] = second;
    return VED_S_OK;
  }
  // Kept for the host; nothing in the library depends on it.
  Result SetAttribute(int32_t value) override {
    attribute_ = value;
    return VED_S_OK;
  }
  Result Reserved8() override { return VED_E_UNSUPPORTED; }
  Result Resize(int32_t width, int32_t height, int32_t mode1,
                int32_t mode2) override;
  // Kept for the host; every mode renders the same way.
  Result SetMode(int32_t mode) override {
    mode_ = mode;
    return VED_S_OK;
  }
  Result Rotate(int32_t degrees) override;
  Result Reserved12() override { return VED_E_UNSUPPORTED; }
  Result Reserved13() override { return VED_E_UNSUPPORTED; }
  Result CopyFrom(const RECT* dstRect, ISurface* source, const RECT* srcRect,
                  int32_t mode) override;
  Result Reserved15() override { return VED_E_UNSUPPORTED; }
  Result Reserved16() override { return VED_E_UNSUPPORTED; }
  Result Reserved17() override { return VED_E_UNSUPPORTED; }
  Result GetBits(uint8_t** bits) override {
    if (bits == nullptr) return VED_E_INVALIDARG;
    MakeBlackReal();
    *bits = bits_.get();
    return VED_S_OK;
  }
  // Writes go straight into the buffer; nothing is left to commit.
  Result Update() override { return VED_S_OK; }
  Result Clone(ISurface** copy) override {
    if (copy == nullptr) return VED_E_INVALIDARG;
    CSurface* s = Make(desc_, layout_);
    if (s == nullptr) return E_FAIL;
    MakeBlackReal();
    CopyBytes(s->bits_.get(), bits_.get(), layout_.bytes);
    s->tag_[0] = tag_[0];
    s->tag_[1] = tag_[1];
    s->attribute_ = attribute_;
    s->mode_ = mode_;
    s->AddRef();
    *copy = s;
    return VED_S_OK;
  }

 private:
  CSurface(const SurfaceDesc& hostFields, const Layout& layout)
      : desc_(hostFields) {
    SetLayout(layout);
  }
  ~CSurface() = default;

  void SetLayout(const Layout& layout) {
    layout_ = layout;
    desc_.size = sizeof(SurfaceDesc);
    desc_.width = layout.width;
    desc_.height = layout.height;
    desc_.format = layout.format;
    desc_.bitsPerPixel = layout.bitsPerPixel;
    desc_.pitch = layout.pitch;
  }

  Planes OwnPlanes() const {
    Planes p;
    DescribePlanes(layout_.format, layout_.width, layout_.height, layout_.pitch,
                   p);
    return p;
  }

  // Swaps in a new buffer of the given layout, filled by `fill(newBits)`.
  template <typename Fill>
  Result Replace(const Layout& layout, Fill fill) {
    PixelBuffer bits = AcquirePixelBuffer(layout.bytes);
    if (!bits) return E_FAIL;
    if (!fill(bits.get())) return E_FAIL;
    bits_ = std::move(bits);
    SetLayout(layout);
    return VED_S_OK;
  }

  // Rows of a new surface still owed their black: luma rows [top, bottom)
  // and, in format 4, chroma rows [top / 2, bottom / 2). Copies of whole
  // rows take rows off either end; the rows never split. Copies of rows
  // from the top one down to `band` take columns off their front, from
  // the left one after another (tiles): with `done` above 0 the band's
  // luma columns [0, done) (chroma [0, done / 2)) are real; a copy that
  // reaches the right edge takes the band's rows off.
  struct Owed {
    int top = 0, bottom = 0;
    int band = 0, done = 0;
    bool empty() const { return bottom <= top; }
  };

  // The owed pixels of plane k, black with their padding.
  void FillOwed(const Planes& p, int k, Owed owed, const RECT& keep) {
    const int scale = k == 0 ? 1 : 2;
    const uint8_t black = BlackOf(layout_.format, k);
    int top = owed.top / scale;
    if (owed.done > 0) {
      FillBlackAround(bits_.get(), p.plane[k], p.channels, black, keep, top,
                      owed.band / scale, owed.done / scale);
      top = owed.band / scale;
    }
    FillBlackAround(bits_.get(), p.plane[k], p.channels, black, keep, top,
                    owed.bottom / scale);
  }

  // Fills whatever black is owed; once done the buffer is never pending
  // again. Safe against other threads reading the same new surface.
  void MakeBlackReal() {
    if (black_.load(std::memory_order_acquire) == kBlackDone) return;
    if (TakeBlackPending()) {
      const Planes p = OwnPlanes();
      for (int k = 0; k < p.count; ++k) FillOwed(p, k, owed_, RECT{});
      black_.store(kBlackDone, std::memory_order_release);
    }
  }
  // True when the caller now owns the owed rows and must end with black_
  // kBlackDone or, rows still owed, kBlackPending; false when the pixels
  // are real.
  bool TakeBlackPending() {
    for (;;) {
      int expected = kBlackPending;
      if (black_.compare_exchange_weak(expected, kBlackFilling,
                                       std::memory_order_acq_rel))
        return true;
      if (expected == kBlackDone) return false;
      std::this_thread::yield();
    }
  }

  static constexpr int kBlackDone = 0, kBlackPending = 1, kBlackFilling = 2;

  std::atomic<uint32_t> refs_{0};
  std::atomic<int> black_{kBlackDone};
  Owed owed_;  // read and written only by the owner of kBlackFilling
  SurfaceDesc desc_;
  Layout layout_;
  PixelBuffer bits_;
  int32_t tag_[2] = {0, 0};
  int32_t attribute_ = 0;
  int32_t mode_ = 0;
};

// Scales plane rectangles; a source plane with no samples leaves the
// destination neutral grey (only chroma of one-pixel pictures).
bool ScaleRegion(const uint8_t* srcBase, const PlaneGeometry& sp, RECT sr,
                 uint8_t* dstBase, const PlaneGeometry& dp, const RECT& dr,
                 int ch, bool copySource, ScaleFilters& kept) {
  uint8_t* d = dstBase + dp.offset + dr.top * dp.pitch + dr.left * ch;
  const Plane dst{d, dp.pitch, dr.right - dr.left, dr.bottom - dr.top};
  if (sp.width <= 0 || sp.height <= 0) {
    for (int y = 0; y < dst.height; ++y)
      std::memset(d + y * dp.pitch, 128, static_cast<size_t>(dst.width) * ch);
    return true;
  }
  // A rectangle narrower than a chroma sample still reads the sample it
  // lies on.
  if (sr.right <= sr.left) {
    sr.left = std::min(sr.left, sp.width - 1);
    sr.right = sr.left + 1;
  }
  if (sr.bottom <= sr.top) {
    sr.top = std::min(sr.top, sp.height - 1);
    sr.bottom = sr.top + 1;
  }
  ConstPlane src{srcBase + sp.offset + sr.top * sp.pitch + sr.left * ch,
                 sp.pitch, sr.right - sr.left, sr.bottom - sr.top};
  std::vector<uint8_t> copy;
  if (copySource) {
    // Source and destination share memory: read from a snapshot.
    const size_t row = static_cast<size_t>(src.width) * ch;
    try {
      copy.resize(row * static_cast<size_t>(src.height));
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int y = 0; y < src.height; ++y)
      std::memcpy(copy.data() + y * row, src.data + y * src.pitch, row);
    src.data = copy.data();
    src.pitch = static_cast<ptrdiff_t>(row);
  }
  return ScalePlane(src, dst, ch, qvx::kernels::PickScaleKernels(HasSse2()),
                    &kept);
}

// Each rectangle (absent: the whole picture) is first cut to its own
// surface; what is left of the source part is then scaled into what is
// left of the destination part. Either part empty: nothing is copied and
// the call succeeds. The source is read through its own interface, so any
// surface of the same format will do; the mode selects nothing.
Result CSurface::CopyFrom(const RECT* dstRect, ISurface* source,
                          const RECT* srcRect, int32_t /*mode*/) {
  if (source == nullptr) return VED_E_INVALIDARG;
  source->AddRef();
  struct Hold {
    ISurface* s;
    ~Hold() { s->Release(); }
  } hold{source};

  SurfaceDesc sd{};
  sd.size = sizeof(SurfaceDesc);
  uint8_t* sbits = nullptr;
  if (VideoEdit::Failed(source->GetDesc(&sd)) ||
      VideoEdit::Failed(source->GetBits(&sbits)) || sbits == nullptr)
    return E_FAIL;
  Planes sp;
  if (!DescribePlanes(sd.format, sd.width, sd.height, sd.pitch, sp))
    return VED_E_INVALIDARG;
  if (sd.format != layout_.format) return VED_E_UNSUPPORTED;

  RECT dr, sr;
  if (!ClipRect(dstRect, layout_.width, layout_.height, dr) ||
      !ClipRect(srcRect, sd.width, sd.height, sr))
    return VED_S_OK;  // nothing to copy

  const Planes dp = OwnPlanes();
  uint8_t* dbits = bits_.get();
  const auto s0 = reinterpret_cast<uintptr_t>(sbits);
  const auto d0 = reinterpret_cast<uintptr_t>(dbits);
  const bool shared = s0 < d0 + layout_.bytes && d0 < s0 + sp.extent;
  // Whole picture onto a whole picture of the same geometry with rows back
  // to back: one block copy.
  const bool whole = dr.left == 0 && dr.top == 0 && dr.right == layout_.width &&
                     dr.bottom == layout_.height && sr.left == 0 &&
                     sr.top == 0 && sr.right == sd.width &&
                     sr.bottom == sd.height;
  // A new surface still owed black rows: a copy of whole rows at either
  // end of them (or clear of them) takes those off and leaves the rest
  // owed; any other copy has the owed rows filled around it.
  const bool fresh = TakeBlackPending();
  const Owed owed = fresh ? owed_ : Owed{};
  Owed next;
  bool keepOwing = false;
  if (fresh) {
    const bool fullRows = dr.left == 0 && dr.right == layout_.width;
    if (dr.bottom <= owed.top || dr.top >= owed.bottom) {
      next = owed;
      keepOwing = true;
    } else if (owed.done > 0) {
      // Only the band's next tile, from where the last ended.
      if (dr.top <= owed.top && dr.bottom == owed.band &&
          dr.left == owed.done) {
        next = owed;
        next.done = dr.right;
        if (dr.right == layout_.width) next = {owed.band, owed.bottom};
        keepOwing = true;
      }
    } else if (fullRows && dr.top <= owed.top) {
      next = {dr.bottom, owed.bottom};
      keepOwing = true;
    } else if (fullRows && dr.bottom >= owed.bottom) {
      next = {owed.top, dr.top};
      keepOwing = true;
    } else if (dr.left == 0 && dr.top <= owed.top && dr.bottom <= owed.bottom) {
      // The first tile of a band.
      next = {owed.top, owed.bottom, dr.bottom, dr.right};
      keepOwing = true;
    }
    // Rows taken off are written only up to their pixels.
    if (keepOwing) {
      ClearRowPadding(layout_, bits_.get(), owed.top,
                      std::min(next.top, owed.bottom));
      ClearRowPadding(layout_, bits_.get(), std::max(next.bottom, owed.top),
                      owed.bottom);
    }
  }
  struct Settle {
    CSurface* self;
    bool fresh;
    Owed left;
    ~Settle() {
      if (!fresh) return;
      self->owed_ = left;
      self->black_.store(left.empty() ? kBlackDone : kBlackPending,
                         std::memory_order_release);
    }
  } settle{this, fresh, keepOwing ? next : Owed{}};
  if (whole && !shared && sd.width == layout_.width &&
      sd.height == layout_.height && sd.pitch == layout_.pitch &&
      int64_t{layout_.pitch} == int64_t{layout_.width} * dp.channels) {
    CopyBytes(dbits, sbits, std::min(sp.extent, layout_.bytes));
    return VED_S_OK;
  }
  ScaleFilters filters;
  for (int k = 0; k < dp.count; ++k) {
    RECT pd = dr, ps = sr;
    if (k > 0) {
      pd = HalfRect(dr);
      ps = HalfRect(sr);
    }
    const bool none = pd.right <= pd.left || pd.bottom <= pd.top;
    if (fresh && !keepOwing) FillOwed(dp, k, owed, none ? RECT{} : pd);
    if (none) continue;
    if (!ScaleRegion(sbits, sp.plane[k], ps, dbits, dp.plane[k], pd,
                     dp.channels, shared, filters)) {
      // Nothing of this plane was written: the owed rows become black
      // here and in the planes not reached, and in those reached the rows
      // still owed.
      if (fresh) {
        for (int j = 0; j < dp.count; ++j) {
          if (j >= k)
            FillOwed(dp, j, owed, RECT{});
          else if (keepOwing)
            FillOwed(dp, j, next, RECT{});
        }
        settle.left = Owed{};
      }
      return E_FAIL;
    }
  }
  return VED_S_OK;
}

Result CSurface::Rotate(int32_t degrees) {
  if (degrees != 90 && degrees != 180 && degrees != 270)
    return VED_E_INVALIDARG;
  const bool quarter = degrees != 180;
  Layout next;
  if (!ComputeLayout(layout_.format, quarter ? layout_.height : layout_.width,
                     quarter ? layout_.width : layout_.height,
                     quarter ? 0 : layout_.pitch, next))
    return E_FAIL;
  MakeBlackReal();
  const Planes from = OwnPlanes();
  Planes to;
  DescribePlanes(next.format, next.width, next.height, next.pitch, to);
  const uint8_t* old = bits_.get();
  const qvx::kernels::RotatePlaneFn turn =
      qvx::kernels::PickTier(qvx::kernels::kRotatePlaneTiers, HasSse2());
  return Replace(next, [&](uint8_t* fresh) {
    const PlaneGeometry& luma = from.plane[0];
    for (int k = 0; k < from.count; ++k) {
      const PlaneGeometry& f = from.plane[k];
      if (f.width <= 0 || f.height <= 0) continue;
      if (k == 0) {
        turn(old + f.offset, f.pitch, f.width, f.height,
             fresh + to.plane[k].offset, to.plane[k].pitch, degrees,
             from.channels);
      } else {
        // At odd sizes the chroma follows its luma, not its own plane's
        // edges.
        qvx::kernels::TurnChromaPlane(turn, old + f.offset, f.pitch, luma.width,
                                      luma.height, fresh + to.plane[k].offset,
                                      to.plane[k].pitch, degrees);
      }
    }
    // Rows may have gained padding; keep it defined.
    ClearRowPadding(next, fresh);
    return true;
  });
}

// The two modes select nothing: every resize uses the library's one
// scaler (area average to shrink, bilinear to enlarge).
Result CSurface::Resize(int32_t width, int32_t height, int32_t /*mode1*/,
                        int32_t /*mode2*/) {
  Layout next;
  if (!ComputeLayout(layout_.format, width, height, 0, next))
    return VED_E_INVALIDARG;
  if (width == layout_.width && height == layout_.height) return VED_S_OK;
  MakeBlackReal();
  const Planes from = OwnPlanes();
  Planes to;
  DescribePlanes(next.format, next.width, next.height, next.pitch, to);
  const uint8_t* old = bits_.get();
  // The scaled planes cover every pixel; only row padding is left over.
  return Replace(next, [&](uint8_t* fresh) {
    ClearRowPadding(next, fresh);
    ScaleFilters filters;
    for (int k = 0; k < to.count; ++k) {
      const PlaneGeometry& t = to.plane[k];
      if (t.width <= 0 || t.height <= 0) continue;
      const PlaneGeometry& f = from.plane[k];
      if (!ScaleRegion(old, f, RECT{0, 0, f.width, f.height}, fresh, t,
                       RECT{0, 0, t.width, t.height}, from.channels, false,
                       filters))
        return false;
    }
    return true;
  });
}

Result CSurfaceFactory::CreateSurface(const SurfaceDesc* desc,
                                      int32_t* reserved, ISurface** out) {
  if (desc == nullptr || out == nullptr) return VED_E_INVALIDARG;
  // Reserved for later use: absent or 0.
  if (reserved != nullptr && *reserved != 0) return VED_E_INVALIDARG;
  Layout layout;
  if (!ComputeLayout(desc->format, desc->width, desc->height, desc->pitch,
                     layout))
    return VED_E_INVALIDARG;
  CSurface* s = CSurface::Make(*desc, layout);
  if (s == nullptr) return E_FAIL;
  s->MarkBlackPending();
  s->AddRef();
  *out = s;
  return VED_S_OK;
}

Result CSurfaceFactory::CreateOver(const SurfaceDesc* desc, uint8_t* bits,
                                   uint64_t bytes, ISurface** out) {
  if (desc == nullptr || bits == nullptr || out == nullptr)
    return VED_E_INVALIDARG;
  Layout layout;
  if (!ComputeLayout(desc->format, desc->width, desc->height, desc->pitch,
                     layout) ||
      bytes < layout.bytes)
    return VED_E_INVALIDARG;
  CSurface* s = CSurface::MakeOver(*desc, layout, bits);
  if (s == nullptr) return E_FAIL;
  s->AddRef();
  *out = s;
  return VED_S_OK;
}

// `a` 2: the source is a packed DIB in global memory; `b` 1: its pixels
// are copied (the caller frees the memory). Other values are refused.
Result CSurfaceFactory::CreateFromDib(void* dib, int32_t a, int32_t b,
                                      int32_t format, ISurface** out) {
  if (dib == nullptr || out == nullptr) return VED_E_INVALIDARG;
  if (a != 2 || b != 1 || !KnownFormat(format)) return VED_E_INVALIDARG;
  const size_t size = Platform::GlobalSize(dib);
  const auto* block = static_cast<const uint8_t*>(Platform::GlobalLock(dib));
  if (block == nullptr) return VED_E_INVALIDARG;
  struct Unlock {
    void* h;
    ~Unlock() { Platform::GlobalUnlock(h); }
  } unlock{dib};

  DibInfo info;
  if (!ParseDib(block, size, info)) return VED_E_INVALIDARG;
  Layout layout;
  if (!ComputeLayout(format, info.width, info.height, 0, layout))
    return VED_E_INVALIDARG;
  SurfaceDesc fields{};  // empty rect (the whole picture), not in place
  CSurface* s = CSurface::Make(fields, layout);
  if (s == nullptr) return E_FAIL;
  FillBlack(layout, s->bits());
  if (format == VideoEdit::kFormatI420)
    DibToI420(info, s->bits(), layout.pitch);
  else
    DibToPacked(info, s->bits(), layout.pitch, BytesPerPixel(format));
  s->AddRef();
  *out = s;
  return VED_S_OK;
}

}  // namespace

bool ComputeLayout(int32_t format, int32_t width, int32_t height, int32_t pitch,
                   Layout& layout) {
  if (!KnownFormat(format) || width <= 0 || height <= 0 ||
      width > kMaxDimension || height > kMaxDimension)
    return false;
  const int bpp = BytesPerPixel(format);
  int64_t p;
  uint64_t bytes;
  if (format == VideoEdit::kFormatI420) {
    p = width;
    bytes = static_cast<uint64_t>(
        qvx::kernels::PlanarGeometryOf(width, height, width).bytes);
  } else {
    const int64_t row = int64_t{width} * bpp;
    p = pitch >= row ? pitch : (row + 3) / 4 * 4;
    bytes = static_cast<uint64_t>(p) * height;
  }
  if (p > INT32_MAX || bytes > kMaxBufferBytes) return false;
  layout.format = format;
  layout.width = width;
  layout.height = height;
  layout.pitch = static_cast<int32_t>(p);
  layout.bitsPerPixel = format == VideoEdit::kFormatI420 ? 12 : bpp * 8;
  layout.bytes = static_cast<size_t>(bytes);
  return true;
}

ISurfaceFactory* SurfaceFactory() {
  static CSurfaceFactory factory;
  return &factory;
}

}  // namespace zel
