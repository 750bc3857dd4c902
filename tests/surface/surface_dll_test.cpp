// Tests of the built ZelSurface.dll, loaded the way a host loads it:
// LoadLibraryW on dist/ZelSurface.dll and GetProcAddress("CreateObject").
// Expected pixels are worked out here, by hand or by simple references.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "interfaces/interfaces.h"
#include "interfaces/surface.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

using namespace VideoEdit;

// Loads the built library once per suite, takes a factory reference for each test, and drives
// every surface through its interface pointers. Tests create surfaces, write pixels through the
// pointer from GetBits, call one operation, and compare the bytes with values worked out here; a
// result of 0 means success and a negative one refusal. Surfaces handed to the fixture are
// released after the test body, then the factory, and the library is unloaded only when the suite
// ends, since their code lives in it. Two derived fixtures add recycled buffers and surfaces laid
// over the caller's memory.
class SurfaceLibrary : public ::testing::Test {
 protected:
  // Runs once before the first test of a suite, and again for each derived fixture's suite, since
  // they inherit it. The module and entry point are therefore static, while factory and surfaces
  // belong to one test.
  static void SetUpTestSuite() {
    const auto path = qvx::test::DistDir() / "ZelSurface.dll";
    module_ = Platform::LoadLibraryW(qvx::test::ToWString(path).c_str());
    ASSERT_NE(module_, nullptr) << path;
    create_ = reinterpret_cast<CreateObjectFn>(
        Platform::GetProcAddress(module_, "CreateObject"));
    ASSERT_NE(create_, nullptr);
  }
  static void TearDownTestSuite() {
    // The check covers a load that failed. Both pointers go back to null because the next
    // fixture's suite uses the same static members, and a stale entry point would lead into an
    // unloaded module.
    if (module_ != nullptr) Platform::FreeLibrary(module_);
    module_ = nullptr;
    create_ = nullptr;
  }

  void SetUp() override {
    // Asked again here because a fatal failure in the suite's set-up ends only that function. A
    // fatal failure here makes gtest skip the test body, but TearDown still runs, hence its null
    // check on the factory.
    ASSERT_NE(create_, nullptr);
    void* out = nullptr;
    ASSERT_EQ(create_(&CLSID_Surface, &IID_ISurfaceFactory, &out), 0);
    factory_ = static_cast<ISurfaceFactory*>(out);
  }
  void TearDown() override {
    // Each entry stands for one reference. A test that has put a surface in the list must not
    // release that reference itself; it gives back only those it took on top, such as one from
    // QueryInterface.
    for (ISurface* s : owned_) s->Release();
    if (factory_ != nullptr) factory_->Release();
  }

  // A surface the fixture releases at the end.
  ISurface* Make(int32_t format, int32_t w, int32_t h, int32_t pitch = 0) {
    SurfaceDesc d{};
    d.size = 52;
    d.width = w;
    d.height = h;
    d.format = format;
    d.pitch = pitch;
    // The second argument of CreateSurface points to a number that must be 0. A null pointer is
    // accepted too, and a pointer to 1 is refused, as the test of bad descriptions shows.
    int32_t zero = 0;
    ISurface* s = nullptr;
    // EXPECT rather than ASSERT, since gtest's fatal form returns without a value and cannot stand
    // in a function that returns a pointer. After a failure the caller gets null and the test goes
    // on.
    EXPECT_EQ(factory_->CreateSurface(&d, &zero, &s), 0);
    if (s != nullptr) owned_.push_back(s);
    return s;
  }
  // Takes over the reference the caller already holds, without AddRef. Null is passed through and
  // not stored, so the result of a failed call can be handed in.
  ISurface* Own(ISurface* s) {
    if (s != nullptr) owned_.push_back(s);
    return s;
  }

  // Asks the surface itself, so the pitch and bits per pixel are those the library settled on, not
  // those requested. The answer is a snapshot: after Resize or Rotate it must be fetched again.
  static SurfaceDesc Desc(ISurface* s) {
    SurfaceDesc d{};
    d.size = 52;
    EXPECT_EQ(s->GetDesc(&d), 0);
    return d;
  }
  // The pointer holds only until the surface changes size, because Resize and Rotate may move the
  // pixels to another buffer. Tests therefore call this again after such a step and copy the old
  // bytes out beforehand.
  static uint8_t* Bits(ISurface* s) {
    uint8_t* b = nullptr;
    EXPECT_EQ(s->GetBits(&b), 0);
    return b;
  }
  // Bytes the format-4 layout takes.
  static size_t PlanarBytes(int w, int h) {
    // One full-size plane, then two planes of half width and half height, both halves rounded
    // down. 7 x 5 takes 35 + 2 * 3 * 2 = 47 bytes; 1 x 1 takes a single byte and has no chroma.
    // The cast comes first so that the products are formed in size_t.
    return size_t(w) * h + 2 * size_t(w / 2) * (h / 2);
  }

  static inline Platform::ModuleHandle module_ = nullptr;
  static inline CreateObjectFn create_ = nullptr;
  ISurfaceFactory* factory_ = nullptr;
  // One reference per entry, given back in TearDown in the order of creation.
  std::vector<ISurface*> owned_;
};

// The standard fixes the output of mt19937 for a given seed, so a failing test sees the same bytes
// on each run. Only the low byte of each number is used.
void FillRandom(uint8_t* p, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

// ---------------------------------------------------------------- factory

TEST_F(SurfaceLibrary, FactoryIsOneObjectAndCountsReferences) {
  void* second = nullptr;
  ASSERT_EQ(create_(&CLSID_Surface, &IID_ISurfaceFactory, &second), 0);
  // A second request yields the same pointer plus one more reference, which has to be returned
  // separately below.
  EXPECT_EQ(second, factory_);
  // Compared relative to n, not to a fixed number, because the fixture and the calls above hold
  // references to this same object. AddRef returns the count after adding, Release the count that
  // remains.
  const uint32_t n = factory_->AddRef();
  EXPECT_EQ(factory_->Release(), n - 1);
  static_cast<ISurfaceFactory*>(second)->Release();

  void* unknown = nullptr;
  ASSERT_EQ(create_(&CLSID_Surface, &IID_IVedUnknown, &unknown), 0);
  // The base interface must come back as the very same address, so that callers can compare
  // pointers to tell whether two interfaces belong to one object.
  EXPECT_EQ(unknown, factory_);
  static_cast<IVedUnknown*>(unknown)->Release();

  void* viaQuery = nullptr;
  ASSERT_EQ(factory_->QueryInterface(&IID_ISurfaceFactory, &viaQuery), 0);
  EXPECT_EQ(viaQuery, factory_);
  // The query added a reference to the object factory_ points to, so releasing through factory_
  // balances it and leaves the fixture's own reference in place.
  factory_->Release();
}

TEST_F(SurfaceLibrary, CreateObjectRefusesOtherRequestsWritingNothing) {
  // A value that is neither null nor a real object shows both kinds of write: an object stored by
  // mistake and a pointer cleared to null. It is only compared, not followed.
  void* sentinel = reinterpret_cast<void*>(0x1234);
  void* out = sentinel;
  EXPECT_LT(create_(&CLSID_EnumTypeEffects, &IID_ISurfaceFactory, &out), 0);
  EXPECT_EQ(out, sentinel);
  EXPECT_LT(create_(&CLSID_Surface, &IID_IEffect, &out), 0);
  EXPECT_EQ(out, sentinel);
  EXPECT_LT(create_(&CLSID_Surface, &IID_ISurfaceFactory, nullptr), 0);
  EXPECT_LT(create_(nullptr, &IID_ISurfaceFactory, &out), 0);
  EXPECT_LT(create_(&CLSID_Surface, nullptr, &out), 0);
  EXPECT_EQ(out, sentinel);
}

// ---------------------------------------------------------- CreateSurface

TEST_F(SurfaceLibrary, CreateSurfaceRefusesBadDescriptions) {
  struct Case {
    const char* what;
    int32_t w, h, format, pitch;
  };
  // Each row breaks one rule and keeps the rest harmless. 40000 x 2 in format 4 needs only 120000
  // bytes, so it must fail on width alone. 30000 x 30000 at 4 bytes is 3.6 billion bytes, more
  // than a signed 32-bit number holds, and the last row multiplies INT_MAX by 30000, so the size
  // has to be computed in a wider type.
  for (const Case c :
       {Case{"zero width", 0, 10, 1, 0}, Case{"zero height", 10, 0, 4, 0},
        Case{"negative width", -5, 10, 2, 0},
        Case{"negative height", 5, -10, 1, 0}, Case{"format 0", 8, 8, 0, 0},
        Case{"format 3", 8, 8, 3, 0}, Case{"format 5", 8, 8, 5, 0},
        Case{"width over the limit", 40000, 2, 4, 0},
        Case{"height over the limit", 2, INT_MAX, 1, 0},
        Case{"buffer over the limit", 30000, 30000, 2, 0},
        Case{"pitch makes it too big", 16, 30000, 1, INT_MAX}}) {
    SurfaceDesc d{};
    d.size = 52;
    d.width = c.w;
    d.height = c.h;
    d.format = c.format;
    d.pitch = c.pitch;
    int32_t zero = 0;
    ISurface* sentinel = reinterpret_cast<ISurface*>(0x99);
    ISurface* s = sentinel;
    EXPECT_LT(factory_->CreateSurface(&d, &zero, &s), 0) << c.what;
    EXPECT_EQ(s, sentinel) << c.what;
  }
  // From here the description is good and one argument at a time is bad. The last call passes null
  // for the second argument and must succeed, which also shows that the description was not the
  // cause of the refusals.
  int32_t zero = 0, one = 1;
  ISurface* s = nullptr;
  EXPECT_LT(factory_->CreateSurface(nullptr, &zero, &s), 0);
  SurfaceDesc d{52, 4, 4, 1};
  EXPECT_LT(factory_->CreateSurface(&d, &one, &s), 0);
  EXPECT_LT(factory_->CreateSurface(&d, &zero, nullptr), 0);
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(factory_->CreateSurface(&d, nullptr, &s), 0);
  Own(s);
}

TEST_F(SurfaceLibrary, DescriptionRoundTripKeepsHostFields) {
  SurfaceDesc in{};
  in.size = 52;
  in.width = 10;
  in.height = 3;
  in.format = 1;
  // Odd values in fields that do not shape the picture: the surface has to hand them back
  // unchanged. The pitch of 100 is more than the 30 bytes a row needs, so it is kept as well.
  in.reserved16 = 0x1234567;
  in.bitsPerPixel = 99;
  in.pitch = 100;
  in.rect = {1, 2, 3, 4};
  in.reserved44 = -7;
  in.inPlace = 1;
  int32_t zero = 0;
  ISurface* s = nullptr;
  ASSERT_EQ(factory_->CreateSurface(&in, &zero, &s), 0);
  Own(s);
  SurfaceDesc out;
  // Filled with a pattern first, so that a field GetDesc forgets to write shows up in the
  // comparison of the whole structure instead of passing as a lucky zero.
  std::memset(&out, 0xAB, sizeof out);
  out.size = 52;
  ASSERT_EQ(s->GetDesc(&out), 0);
  SurfaceDesc want = in;
  want.bitsPerPixel = 24;  // the library's, not the caller's
  EXPECT_EQ(std::memcmp(&out, &want, sizeof want), 0);
  EXPECT_LT(s->GetDesc(nullptr), 0);
}

TEST_F(SurfaceLibrary, PitchAndBitsPerPixelFollowTheFormat) {
  struct Case {
    int32_t format, w, h, pitch, wantPitch, wantBits;
  };
  // A pitch is kept if it holds a row, otherwise replaced by the row length rounded up to a
  // multiple of 4. Ten pixels of 3 bytes need 30: 0 and 29 give 32, while 30 stays 30 though it is
  // no multiple of 4. Format 4 ignores the request and uses its width, so 64 becomes 7.
  for (const Case c : {Case{1, 10, 2, 0, 32, 24}, Case{1, 10, 2, 29, 32, 24},
                       Case{1, 10, 2, 30, 30, 24}, Case{1, 10, 2, 64, 64, 24},
                       Case{2, 5, 2, 0, 20, 32}, Case{2, 5, 2, 24, 24, 32},
                       Case{4, 7, 5, 0, 7, 12}, Case{4, 7, 5, 64, 7, 12}}) {
    ISurface* s = Make(c.format, c.w, c.h, c.pitch);
    ASSERT_NE(s, nullptr);
    const SurfaceDesc d = Desc(s);
    EXPECT_EQ(d.pitch, c.wantPitch) << c.format << " " << c.w << " " << c.pitch;
    EXPECT_EQ(d.bitsPerPixel, c.wantBits);
  }
}

TEST_F(SurfaceLibrary, NewSurfacesAreBlack) {
  ISurface* planar = Make(4, 7, 5);
  const uint8_t* p = Bits(planar);
  // 7 x 5 has 35 luma bytes, black at 16, followed by two chroma planes of 3 x 2 at the neutral
  // 128, 47 bytes in all.
  for (size_t i = 0; i < PlanarBytes(7, 5); ++i)
    ASSERT_EQ(p[i], i < 35 ? 16 : 128) << i;
  ISurface* packed = Make(2, 3, 3, 16);
  const uint8_t* q = Bits(packed);
  // The pitch is 16 but a row holds 12 bytes of pixels. Two full rows and the pixels of the third
  // make 44 bytes, so the padding between rows is checked and that after the last row is not read.
  for (size_t i = 0; i < 16 * 2 + 12; ++i) ASSERT_EQ(q[i], 0) << i;
}

// Released buffers are handed out again; a new surface on one must not
// show what the last owner wrote, whether it is first read, copied into
// in part, copied over whole, resized into or turned into.
class RecycledSurface : public SurfaceLibrary {
 protected:
  // Makes a surface of that description, scribbles over all of it and
  // releases it, so that the next one of its size gets a dirty buffer.
  void LeaveDirtyBuffer(int32_t format, int32_t w, int32_t h,
                        int32_t pitch = 0) {
    SurfaceDesc d{};
    d.size = 52;
    d.width = w;
    d.height = h;
    d.format = format;
    d.pitch = pitch;
    int32_t zero = 0;
    ISurface* s = nullptr;
    // Created directly, not through Make, because Make would keep the surface until the end of the
    // test and its buffer would not be free for the next one.
    ASSERT_EQ(factory_->CreateSurface(&d, &zero, &s), 0);
    const SurfaceDesc got = Desc(s);
    // The pitch comes from the surface, since a requested 0 lets the library choose it. Row
    // padding is overwritten too, so a later surface that clears only its pixels is caught.
    const size_t n =
        format == 4 ? PlanarBytes(w, h) : size_t(got.pitch) * size_t(h);
    std::memset(Bits(s), 0xA5, n);
    s->Release();
  }
};

TEST_F(RecycledSurface, NewSurfaceIsBlackWhenRead) {
  LeaveDirtyBuffer(4, 7, 5);
  ISurface* planar = Make(4, 7, 5);
  const uint8_t* p = Bits(planar);
  for (size_t i = 0; i < PlanarBytes(7, 5); ++i)
    ASSERT_EQ(p[i], i < 35 ? 16 : 128) << i;
  LeaveDirtyBuffer(1, 5, 3);  // pitch 16: one padding byte a row
  ISurface* packed = Make(1, 5, 3);
  ASSERT_EQ(Desc(packed).pitch, 16);
  // 48 is three rows of 16, so the padding byte of each row is required to be zero along with the
  // pixels.
  for (size_t i = 0; i < 48; ++i) ASSERT_EQ(Bits(packed)[i], 0) << i;
}

TEST_F(RecycledSurface, PartCopyLeavesTheRestBlack) {
  struct Case {
    int32_t format, w, h;
    RECT dr, sr;  // equal sizes, even corners (chroma halves stay equal)
  };
  // The cases cover a block in the middle of a planar picture, whole rows at its bottom, a part of
  // the columns in rows with padding, and whole rows of 4-byte pixels. Source and destination
  // corners differ, so mixing up the two rectangles changes the result.
  for (const Case c : {Case{4, 10, 8, {2, 2, 6, 6}, {4, 0, 8, 4}},
                       Case{4, 10, 8, {0, 4, 10, 8}, {0, 0, 10, 4}},
                       Case{1, 5, 4, {2, 0, 4, 2}, {0, 2, 2, 4}},
                       Case{2, 6, 3, {0, 1, 6, 3}, {0, 0, 6, 2}}}) {
    ISurface* src = Make(c.format, c.w, c.h);
    const SurfaceDesc sd = Desc(src);
    const size_t bytes =
        c.format == 4 ? PlanarBytes(c.w, c.h) : size_t(sd.pitch) * size_t(c.h);
    FillRandom(Bits(src), bytes, 31);
    // The order matters: the source exists before the dirty buffer is left, so the destination is
    // the next surface of that size to be made. Were the source made afterwards, it could take the
    // buffer and the test would prove nothing.
    LeaveDirtyBuffer(c.format, c.w, c.h);
    ISurface* dst = Make(c.format, c.w, c.h);
    ASSERT_EQ(dst->CopyFrom(&c.dr, src, &c.sr, 0), 0);
    const uint8_t* got = Bits(dst);
    const uint8_t* from = Bits(src);
    // Plane by plane: offset, pitch, size, pixel bytes, black, rects.
    struct P {
      size_t offset;
      int pitch, w, h, ch, black;
      RECT dr, sr;
    };
    std::vector<P> planes;
    // Chroma planes have half the width and height, so the rectangles shrink alike. The corners
    // are even, hence the division is exact and source and destination halves keep equal sizes.
    auto half = [](RECT r) {
      return RECT{r.left / 2, r.top / 2, r.right / 2, r.bottom / 2};
    };
    if (c.format == 4) {
      const size_t luma = size_t(c.w) * c.h,
                   chroma = size_t(c.w / 2) * (c.h / 2);
      planes = {
          P{0, c.w, c.w, c.h, 1, 16, c.dr, c.sr},
          P{luma, c.w / 2, c.w / 2, c.h / 2, 1, 128, half(c.dr), half(c.sr)},
          P{luma + chroma, c.w / 2, c.w / 2, c.h / 2, 1, 128, half(c.dr),
            half(c.sr)}};
    } else {
      const int ch = c.format == 1 ? 3 : 4;
      planes = {P{0, sd.pitch, c.w, c.h, ch, 0, c.dr, c.sr}};
    }
    for (const P& q : planes)
      for (int y = 0; y < q.h; ++y)
        for (int i = 0; i < q.pitch; ++i) {
          // The loop runs over the whole pitch, so i also visits padding. At 5 pixels of 3 bytes
          // and pitch 16, byte 15 gives x = 5, outside the picture, and must be black.
          const int x = i / q.ch;
          const bool inside = i < q.w * q.ch && x >= q.dr.left &&
                              x < q.dr.right && y >= q.dr.top &&
                              y < q.dr.bottom;
          // The position inside the destination rectangle is carried over to the source rectangle.
          // In the third case byte 7 of row 0 is x = 2, channel 1; it comes from source row 2,
          // column 0, which is byte 2 * 16 + 0 + 1 = 33.
          const int want =
              inside
                  ? from[q.offset + size_t(y - q.dr.top + q.sr.top) * q.pitch +
                         size_t(x - q.dr.left + q.sr.left) * q.ch +
                         size_t(i % q.ch)]
                  : q.black;
          ASSERT_EQ(got[q.offset + size_t(y) * q.pitch + i], want)
              << "format " << c.format << " at " << i << "," << y;
        }
  }
}

// Copies in turn into a new surface, each rectangle taking the same one of
// the source: every pixel inside one of them is the source's, every other
// one black, and the row padding zero. Whole rows at the top, the bottom
// and in between, odd rows (chroma halves), parts of rows, and tiles from
// the left in bands (complete or not, with gaps, odd edges, mixed with
// whole rows).
TEST_F(RecycledSurface, CopiesInTurnLeaveOnlyBlackOutside) {
  using Rects = std::vector<RECT>;
  const Rects sequences[] = {
      {{0, 0, 6, 5}, {0, 5, 6, 9}},  // upper, then lower part
      {{0, 0, 6, 5}},                // upper only
      {{0, 4, 6, 9}, {0, 0, 6, 3}},  // lower, then most of the upper
      {{0, 3, 6, 6}},                // rows in the middle
      {{0, 0, 6, 3}, {0, 7, 6, 9}, {0, 1, 6, 8}},
      {{0, 0, 6, 2}, {2, 2, 5, 7}},  // whole rows, then part of rows
      {{0, 0, 6, 1}, {0, 1, 6, 2}, {0, 2, 6, 9}},
      {{1, 0, 6, 9}},  // all rows, not all columns
      {{0, 0, 2, 4}, {2, 0, 4, 4}, {4, 0, 6, 4}, {0, 4, 3, 9}, {3, 4, 6, 9}},
      {{0, 0, 2, 4}, {2, 0, 4, 4}},
      {{0, 0, 2, 4}, {3, 0, 6, 4}},
      {{0, 0, 2, 4}, {2, 0, 4, 3}},
      {{0, 0, 3, 3}, {3, 0, 6, 3}, {0, 3, 6, 9}},
      {{0, 0, 3, 5}, {3, 0, 6, 5}},
      {{0, 0, 3, 9}, {3, 0, 6, 9}},
      {{0, 0, 2, 4}, {2, 0, 4, 4}, {0, 0, 6, 2}},
      {{0, 0, 3, 5}, {3, 0, 6, 5}, {0, 5, 1, 9}, {1, 5, 5, 9}, {5, 5, 6, 9}},
      {{0, 0, 2, 4}, {0, 6, 6, 9}, {2, 0, 6, 4}},
  };
  // Each sequence runs on the planar layout, where odd rows make the chroma halves uneven, and on
  // a packed one, where padding has to stay zero.
  for (const int32_t format : {4, 1}) {
    const int w = 6, h = 9;
    const int pitch = format == 4 ? 6 : 20;  // 18 bytes of pixels, 2 padding
    for (const Rects& rects : sequences) {
      ISurface* src = Make(format, w, h);
      const size_t bytes =
          format == 4 ? PlanarBytes(w, h) : size_t(pitch) * size_t(h);
      FillRandom(Bits(src), bytes, 41);
      // Left after the source is made and before the destination, so that the source cannot use up
      // the dirty buffer. This is repeated for each sequence, since the previous destination is
      // held until the test ends.
      LeaveDirtyBuffer(format, w, h);
      ISurface* dst = Make(format, w, h);
      ASSERT_EQ(Desc(dst).pitch, pitch);
      // All copies come before the first read of the destination's bits. Reading in between could
      // fill in the black early and hide a mistake in tracking which parts are already covered.
      for (const RECT& r : rects) ASSERT_EQ(dst->CopyFrom(&r, src, &r, 0), 0);
      const uint8_t* got = Bits(dst);
      const uint8_t* from = Bits(src);
      // Answers for the union of all rectangles. Overlaps need no care because each copy takes the
      // same place of the same source, so a later one writes the same bytes again.
      auto inside = [&](int x, int y, bool chroma) {
        for (RECT r : rects) {
          // Both corners are halved rounding down, on a copy of the rectangle. {0,0,6,5} and
          // {0,5,6,9} become rows 0 to 2 and 2 to 4, which meet without a gap, while {0,0,6,1}
          // becomes empty and brings no chroma at all.
          if (chroma) r = {r.left / 2, r.top / 2, r.right / 2, r.bottom / 2};
          if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
        }
        return false;
      };
      if (format == 4) {
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            // The difference of the two addresses is the index of the failing sequence in the
            // table, since rects refers to an element of it.
            ASSERT_EQ(got[i], inside(x, y, false) ? from[i] : 16)
                << "luma " << x << "," << y << " case " << &rects - sequences;
          }
        for (size_t plane = 0; plane < 2; ++plane)
          for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
              // Luma takes 6 * 9 = 54 bytes and each chroma plane 3 * 4 = 12, so the planes start
              // at 54 and 66. The ninth luma row has no chroma row of its own.
              const size_t i = size_t(w) * h + plane * (w / 2) * (h / 2) +
                               size_t(y) * (w / 2) + x;
              ASSERT_EQ(got[i], inside(x, y, true) ? from[i] : 128)
                  << "chroma " << x << "," << y << " case "
                  << &rects - sequences;
            }
      } else {
        for (int y = 0; y < h; ++y)
          for (int i = 0; i < pitch; ++i) {
            const size_t at = size_t(y) * pitch + i;
            // Bytes 18 and 19 of a row are padding and must be zero even where the copied
            // rectangle spans the full width.
            const bool pixel = i < w * 3 && inside(i / 3, y, false);
            ASSERT_EQ(got[at], pixel ? from[at] : 0)
                << "packed " << i << "," << y << " case " << &rects - sequences;
          }
      }
    }
  }
}

TEST_F(RecycledSurface, WholeCopyIsTheSource) {
  // Each triple is format, width, height. 9 x 7 is odd both ways for the planar layout, 5 pixels
  // of 3 bytes leave one padding byte, and 4 pixels of 4 bytes leave none.
  for (auto [format, w, h] :
       {std::array{4, 9, 7}, std::array{1, 5, 3}, std::array{2, 4, 4}}) {
    ISurface* src = Make(format, w, h);
    const SurfaceDesc sd = Desc(src);
    const size_t bytes =
        format == 4 ? PlanarBytes(w, h) : size_t(sd.pitch) * size_t(h);
    FillRandom(Bits(src), bytes, 32);
    // Row padding of a packed source is not pixels: the copy keeps its own.
    if (format != 4)
      for (int y = 0; y < h; ++y)
        std::memset(Bits(src) + y * sd.pitch + w * sd.bitsPerPixel / 8, 0x3C,
                    size_t(sd.pitch - w * sd.bitsPerPixel / 8));
    LeaveDirtyBuffer(format, w, h);
    ISurface* dst = Make(format, w, h);
    ASSERT_EQ(dst->CopyFrom(nullptr, src, nullptr, 0), 0);
    for (size_t i = 0; i < bytes; ++i) {
      // A position in a row at or beyond the pixel bytes is padding. For 5 pixels of 3 bytes at
      // pitch 16 that is byte 15 only: 0x3C in the source, but 0 in the copy.
      const bool padding =
          format != 4 && int(i % size_t(sd.pitch)) >= w * sd.bitsPerPixel / 8;
      ASSERT_EQ(Bits(dst)[i], padding ? 0 : Bits(src)[i])
          << "format " << format << " at " << i;
    }
  }
}

TEST_F(RecycledSurface, ResizeAndRotateKeepRowPaddingZero) {
  // 5 pixels of 3 bytes make rows of 16: one padding byte each.
  LeaveDirtyBuffer(1, 5, 4);
  ISurface* s = Make(1, 10, 8);
  FillRandom(Bits(s), size_t(Desc(s).pitch) * 8, 33);
  // The old pixels and pitch are saved because Resize replaces both; the expected values are
  // computed from the picture as it was.
  std::vector<uint8_t> old(Bits(s), Bits(s) + size_t(Desc(s).pitch) * 8);
  const int op = Desc(s).pitch;
  ASSERT_EQ(s->Resize(5, 4, 1, 1), 0);
  ASSERT_EQ(Desc(s).pitch, 16);
  for (int y = 0; y < 4; ++y) {
    ASSERT_EQ(Bits(s)[y * 16 + 15], 0) << y;
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int xx, int yy) { return old[yy * op + xx * 3 + c]; };
        // Halving both sides makes each result the mean of a 2 x 2 block. Adding 2 before dividing
        // by 4 rounds to nearest: a sum of 7 gives 9 / 4 = 2, where plain division would give 1.
        const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) +
                        at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
        ASSERT_EQ(Bits(s)[y * 16 + x * 3 + c], (sum + 2) / 4);
      }
  }

  LeaveDirtyBuffer(1, 5, 4);
  ISurface* r = Make(1, 4, 5);  // rows of 12, no padding
  FillRandom(Bits(r), 12 * 5, 34);
  std::vector<uint8_t> before(Bits(r), Bits(r) + 60);
  // A quarter turn swaps the sides, so rows of 12 without padding become rows of 16 with one
  // padding byte. The new buffer needs 64 bytes where the old one had 60. Result pixel (0,0) comes
  // from source row 4, column 0, at byte 48.
  ASSERT_EQ(r->Rotate(90), 0);
  ASSERT_EQ(Desc(r).pitch, 16);
  for (int y = 0; y < 4; ++y) {
    ASSERT_EQ(Bits(r)[y * 16 + 15], 0) << y;
    // Clockwise: row y of the result is column y of the source, upwards.
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(Bits(r)[y * 16 + x * 3 + c],
                  before[(4 - x) * 12 + y * 3 + c]);
  }
}

TEST_F(RecycledSurface, ManyThreadsMakeAndReleaseSurfaces) {
  // Threads only count mismatches, and the main thread judges the total after joining them.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        SurfaceDesc d{};
        d.size = 52;
        // Widths cycle through 16, 18 and 20, shifted by the thread number, so threads release and
        // request equal sizes at different moments and buffers can pass from one to another.
        d.width = 16 + 2 * ((i + t) % 3);
        d.height = 8;
        d.format = 4;
        int32_t zero = 0;
        ISurface* s = nullptr;
        if (factory_->CreateSurface(&d, &zero, &s) != 0 || s == nullptr) {
          ++wrong;
          continue;
        }
        uint8_t* b = nullptr;
        s->GetBits(&b);
        const size_t luma = size_t(d.width) * 8;
        // Checked before this thread writes anything. Leftovers of another thread are its number,
        // 0 to 7, which can be mistaken for neither 16 nor 128.
        for (size_t k = 0; k < PlanarBytes(d.width, 8); ++k)
          if (b[k] != (k < luma ? 16 : 128)) ++wrong;
        std::memset(b, t, PlanarBytes(d.width, 8));
        s->Release();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The black of a new surface is written when first needed; threads that
// all look at once must all see it.
TEST_F(RecycledSurface, ThreadsFirstReadingANewSurfaceAllSeeBlack) {
  // Whether threads meet in the first read depends on timing, so the attempt is repeated, each
  // time with a surface whose bits have not been requested yet.
  for (int round = 0; round < 20; ++round) {
    LeaveDirtyBuffer(4, 64, 32);
    ISurface* s = Make(4, 64, 32);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([&] {
        // The main thread does not call Bits beforehand, as that would write the black before the
        // threads start. No thread may get the pointer while another is still filling the buffer.
        uint8_t* b = nullptr;
        s->GetBits(&b);
        for (size_t k = 0; k < PlanarBytes(64, 32); ++k)
          if (b[k] != (k < 64 * 32 ? 16 : 128)) ++wrong;
      });
    for (auto& th : threads) th.join();
    ASSERT_EQ(wrong.load(), 0) << round;
  }
}

TEST_F(SurfaceLibrary, TagsModesAndReservedSlots) {
  ISurface* s = Make(2, 4, 4);
  // Non-zero start values make the zeros of a fresh surface visible as something GetTag wrote.
  int32_t a = 1, b = 2;
  ASSERT_EQ(s->GetTag(&a, &b), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  ASSERT_EQ(s->SetTag(-5, 77), 0);
  ASSERT_EQ(s->GetTag(&a, &b), 0);
  EXPECT_EQ(a, -5);
  EXPECT_EQ(b, 77);
  EXPECT_LT(s->GetTag(nullptr, &b), 0);
  // These three calls are only required to report success; no effect on the picture is checked.
  EXPECT_EQ(s->SetMode(4), 0);
  EXPECT_EQ(s->SetAttribute(0), 0);
  EXPECT_EQ(s->Update(), 0);
  // The reserved slots must be callable and report failure. They hold their place in the
  // interface's table of functions, so removing one would shift the methods after it for every
  // host.
  EXPECT_LT(s->Reserved8(), 0);
  EXPECT_LT(s->Reserved12(), 0);
  EXPECT_LT(s->Reserved13(), 0);
  EXPECT_LT(s->Reserved15(), 0);
  EXPECT_LT(s->Reserved16(), 0);
  EXPECT_LT(s->Reserved17(), 0);
  EXPECT_LT(s->GetBits(nullptr), 0);
  EXPECT_LT(s->Clone(nullptr), 0);
  void* q = nullptr;
  EXPECT_LT(s->QueryInterface(&IID_IEffect, &q), 0);
  ASSERT_EQ(s->QueryInterface(&IID_IVedUnknown, &q), 0);
  EXPECT_EQ(q, s);
  // Gives back the reference the query added; the fixture still holds its own.
  s->Release();
}

TEST_F(SurfaceLibrary, CloneIsADeepIndependentCopy) {
  SurfaceDesc in{52, 6, 4, 4};
  // Fields without influence on the pixels are set so that the comparison of the two descriptions
  // shows they travel with the clone.
  in.rect = {0, 0, 3, 3};
  in.reserved44 = 9;
  int32_t zero = 0;
  ISurface* s = nullptr;
  ASSERT_EQ(factory_->CreateSurface(&in, &zero, &s), 0);
  Own(s);
  FillRandom(Bits(s), PlanarBytes(6, 4), 1);
  s->SetTag(3, 4);
  ISurface* c = nullptr;
  ASSERT_EQ(s->Clone(&c), 0);
  Own(c);
  const SurfaceDesc a = Desc(s), b = Desc(c);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  int32_t t1 = 0, t2 = 0;
  c->GetTag(&t1, &t2);
  EXPECT_EQ(t1, 3);
  EXPECT_EQ(t2, 4);
  // Distinct buffers are established before the contents are compared, since one shared buffer
  // would trivially be equal to itself.
  ASSERT_NE(Bits(c), Bits(s));
  EXPECT_EQ(std::memcmp(Bits(c), Bits(s), PlanarBytes(6, 4)), 0);
  // Independence is tested by overwriting pixels and tags of the clone and comparing the original
  // with what it held before.
  std::vector<uint8_t> before(Bits(s), Bits(s) + PlanarBytes(6, 4));
  std::memset(Bits(c), 1, PlanarBytes(6, 4));
  c->SetTag(8, 8);
  EXPECT_EQ(std::memcmp(Bits(s), before.data(), before.size()), 0);
  s->GetTag(&t1, &t2);
  EXPECT_EQ(t1, 3);
}

TEST_F(SurfaceLibrary, ConcurrentReferenceCounting) {
  ISurface* s = Make(1, 2, 2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([s] {
      for (int i = 0; i < 50000; ++i) {
        s->AddRef();
        s->Release();
      }
    });
  for (auto& t : threads) t.join();
  // After 400000 balanced pairs from eight threads only the fixture's reference may remain, so
  // AddRef must return 2. A single lost update would shift the number or destroy the surface
  // early.
  EXPECT_EQ(s->AddRef(), 2u);
  EXPECT_EQ(s->Release(), 1u);
}

// ------------------------------------------------------- over the caller's

class OverMemory : public SurfaceLibrary {
 protected:
  void SetUp() override {
    // The base comes first because the query below needs the factory it fetches. The second
    // interface is asked of the factory object and carries a reference of its own.
    SurfaceLibrary::SetUp();
    void* out = nullptr;
    ASSERT_EQ(factory_->QueryInterface(&IID_ISurfaceOverMemory, &out), 0);
    over_ = static_cast<ISurfaceOverMemory*>(out);
  }
  void TearDown() override {
    // Released before the base's TearDown gives up the factory reference and the surfaces.
    if (over_ != nullptr) over_->Release();
    SurfaceLibrary::TearDown();
  }
  ISurface* Over(int32_t format, int32_t w, int32_t h, int32_t pitch,
                 std::vector<uint8_t>& memory) {
    SurfaceDesc d{52, w, h, format};
    d.pitch = pitch;
    ISurface* s = nullptr;
    // The byte count is passed along so that the library can check the description against the
    // memory. The vector belongs to the test body and is gone when TearDown releases the surface,
    // so that release must neither free nor touch the pixels.
    EXPECT_EQ(over_->CreateOver(&d, memory.data(), memory.size(), &s), 0);
    return Own(s);
  }
  ISurfaceOverMemory* over_ = nullptr;
};

TEST_F(OverMemory, ReadsAndWritesTheCallersPixelsAsTheyAre) {
  // 5 x 3 BGRA at a pitch of 24: four bytes of padding a row.
  std::vector<uint8_t> memory(24 * 3);
  FillRandom(memory.data(), memory.size(), 7);
  const std::vector<uint8_t> before = memory;
  ISurface* s = Over(2, 5, 3, 24, memory);
  ASSERT_NE(s, nullptr);
  const SurfaceDesc d = Desc(s);
  EXPECT_EQ(d.width, 5);
  EXPECT_EQ(d.pitch, 24);
  // The surface hands out the caller's own address, so writes through either side are seen by the
  // other without copying.
  EXPECT_EQ(Bits(s), memory.data());
  EXPECT_EQ(memory, before) << "no black fill over the caller's pixels";

  // A copy into it lands in the caller's memory; the padding stays.
  ISurface* src = Make(2, 5, 3, 20);
  FillRandom(Bits(src), 60, 8);
  // The pitches differ, 20 against 24, so the copy has to go row by row. One block copy of 60
  // bytes would shift the later rows and overwrite the padding.
  ASSERT_EQ(s->CopyFrom(nullptr, src, nullptr, 0), 0);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(std::memcmp(&memory[y * 24], Bits(src) + y * 20, 20), 0) << y;
    EXPECT_EQ(std::memcmp(&memory[y * 24 + 20], &before[y * 24 + 20], 4), 0);
  }

  // A clone is the library's own; the last reference frees nothing of ours.
  ISurface* c = nullptr;
  ASSERT_EQ(s->Clone(&c), 0);
  Own(c);
  EXPECT_NE(Bits(c), memory.data());
  // All 72 bytes are compared, so the clone has to keep the pitch of 24 and even the padding bytes
  // of each row.
  EXPECT_EQ(std::memcmp(Bits(c), memory.data(), memory.size()), 0);
}

TEST_F(OverMemory, AChangeOfSizeMovesToABufferOfItsOwn) {
  std::vector<uint8_t> memory(4 * 3 * 4);
  FillRandom(memory.data(), memory.size(), 9);
  const std::vector<uint8_t> before = memory;
  ISurface* s = Over(2, 4, 3, 0, memory);
  ASSERT_NE(s, nullptr);
  // 4 x 3 at 4 bytes and its turned form 3 x 4 both take 48 bytes, so the result would fit the
  // caller's memory. It still has to go elsewhere, leaving the caller's picture as it was. The
  // first result pixel comes from source row 2, column 0, at byte 32.
  ASSERT_EQ(s->Rotate(90), 0);
  EXPECT_NE(Bits(s), memory.data());
  EXPECT_EQ(memory, before);
  // Clockwise: row y of the result is column y of the source, upwards.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(std::memcmp(Bits(s) + y * 12 + x * 4,
                            &before[(2 - x) * 16 + y * 4], 4),
                0);
  // A second change of size, now starting from the surface's own buffer, must not write back to
  // the caller's memory either.
  ASSERT_EQ(s->Resize(2, 2, 1, 1), 0);
  EXPECT_EQ(memory, before);
}

TEST_F(OverMemory, RefusesTooLittleMemoryAndBadDescriptions) {
  std::vector<uint8_t> memory(6 * 4 + 2 * 3 * 2);  // 6 x 4, format 4
  // 24 luma and 12 chroma bytes make exactly 36. Memory that just fits is accepted, which fixes
  // the limit that the case with one byte less tests from the other side.
  ISurface* s = Over(4, 6, 4, 0, memory);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Bits(s), memory.data());

  struct Case {
    const char* what;
    int32_t format, w, h, pitch;
    size_t bytes;
  };
  // In the second case 3 x 2 pixels would fit 24 bytes at a pitch of 12, but at 16 the second
  // row's pixels end at byte 28. The check must therefore use the pitch asked for, not the tight
  // row length.
  for (const Case c :
       {Case{"one byte short", 4, 6, 4, 0, memory.size() - 1},
        Case{"pitch past the memory", 2, 3, 2, 16, 24},
        Case{"format 3", 3, 2, 2, 0, 64}, Case{"zero width", 2, 0, 2, 0, 64}}) {
    SurfaceDesc d{52, c.w, c.h, c.format};
    d.pitch = c.pitch;
    ISurface* sentinel = reinterpret_cast<ISurface*>(0x99);
    ISurface* out = sentinel;
    EXPECT_LT(over_->CreateOver(&d, memory.data(), c.bytes, &out), 0) << c.what;
    EXPECT_EQ(out, sentinel) << c.what;
  }
  // 2 x 2 pixels of 4 bytes need 16 bytes and 64 are offered, so each refusal below is due to the
  // null argument alone.
  SurfaceDesc d{52, 2, 2, 2};
  ISurface* out = nullptr;
  EXPECT_LT(over_->CreateOver(&d, nullptr, 64, &out), 0);
  EXPECT_LT(over_->CreateOver(nullptr, memory.data(), 64, &out), 0);
  EXPECT_LT(over_->CreateOver(&d, memory.data(), 64, nullptr), 0);
  EXPECT_EQ(out, nullptr);
}

// ------------------------------------------------------------ CreateFromDib

// A packed DIB in movable global memory, as callers build it.
class GlobalDib {
 public:
  // Lays out the 40-byte BITMAPINFOHEADER by offset: size at 0, width 4, height 8, planes 12, bit
  // count 14, compression 16. Everything else stays zero, including the number of colours at 32,
  // so the rows follow the header directly. Spare bytes at the end make the block longer than the
  // picture needs, as real blocks may be.
  GlobalDib(int32_t w, int32_t h, uint16_t bits,
            const std::vector<uint8_t>& rows, size_t spare = 8,
            uint32_t compression = 0) {
    bytes_.assign(40, 0);
    Put(0, uint32_t{40});
    Put(4, w);
    Put(8, h);
    Put(12, uint16_t{1});
    Put(14, bits);
    Put(16, compression);
    bytes_.insert(bytes_.end(), rows.begin(), rows.end());
    bytes_.resize(bytes_.size() + spare, 0);
  }
  // The type of the value decides how many bytes are written, so callers spell it out: planes and
  // bit count need uint16_t, or the neighbouring field would be overwritten too. The offset plus
  // that size must lie within the bytes held.
  template <typename T>
  void Put(size_t at, T v) {
    std::memcpy(&bytes_[at], &v, sizeof v);
  }
  // Cuts the whole block to n bytes, counted from the start of the header, spare bytes included.
  void Truncate(size_t n) { bytes_.resize(n); }
  // Copies into global memory; the caller's GlobalFree.
  Platform::GlobalHandle ToGlobal() const {
    Platform::GlobalHandle h = Platform::GlobalAlloc(
        Platform::kGmemMoveable | Platform::kGmemZeroInit, bytes_.size());
    if (h == nullptr) return nullptr;
    // Movable memory is known by a handle, and an address exists only while it is locked. It is
    // unlocked again before the handle is given away.
    std::memcpy(Platform::GlobalLock(h), bytes_.data(), bytes_.size());
    Platform::GlobalUnlock(h);
    return h;
  }

 private:
  std::vector<uint8_t> bytes_;
};

TEST_F(SurfaceLibrary, FromDibPackedBothRowOrders) {
  // 3 x 2, 24 bits, stride 12; picture top row is 1..9, bottom row 11..19.
  const std::vector<uint8_t> top = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
  const std::vector<uint8_t> bottom = {11, 12, 13, 14, 15, 16,
                                       17, 18, 19, 0,  0,  0};
  // With a positive height a DIB stores its bottom row first, with a negative one its top row
  // first. Both blocks describe the same picture and must give the same surface, top row first.
  std::vector<uint8_t> upRows = bottom, downRows = top;
  upRows.insert(upRows.end(), top.begin(), top.end());
  downRows.insert(downRows.end(), bottom.begin(), bottom.end());
  for (const auto& dib :
       {GlobalDib(3, 2, 24, upRows), GlobalDib(3, -2, 24, downRows)}) {
    Platform::GlobalHandle h = dib.ToGlobal();
    ISurface* s = nullptr;
    ASSERT_EQ(factory_->CreateFromDib(h, 2, 1, 1, &s), 0);
    // Freed before the pixels are read, so the surface must have taken a copy. The handle stays
    // the caller's after a successful call.
    Platform::GlobalFree(h);
    Own(s);
    const SurfaceDesc d = Desc(s);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.format, 1);
    EXPECT_EQ(d.pitch, 12);
    EXPECT_EQ(d.inPlace, 0);
    EXPECT_EQ(d.rect.right, 0);
    const uint8_t* b = Bits(s);
    // Nine bytes are the three pixels; the three padding bytes of the row are left out of the
    // comparison.
    EXPECT_EQ(std::memcmp(b, top.data(), 9), 0);
    EXPECT_EQ(std::memcmp(b + 12, bottom.data(), 9), 0);
  }
}

TEST_F(SurfaceLibrary, FromDibBetweenPixelSizes) {
  const std::vector<uint8_t> rows32 = {1, 2, 3, 4, 5, 6, 7, 8};  // 2 x 1
  const std::vector<uint8_t> rows24 = {1, 2, 3, 5, 6, 7, 0, 0};
  struct Case {
    GlobalDib dib;
    int32_t format;
    std::vector<uint8_t> want;
  };
  // Same size keeps all four bytes, 32 to 24 bits drops the fourth byte of each pixel, and 24 to
  // 32 sets it to 255. The 24-bit row has 6 bytes of pixels and is filled up to 8, since DIB rows
  // end on a multiple of 4.
  for (const Case& c :
       {Case{GlobalDib(2, 1, 32, rows32), 2, {1, 2, 3, 4, 5, 6, 7, 8}},
        Case{GlobalDib(2, 1, 32, rows32), 1, {1, 2, 3, 5, 6, 7}},
        Case{GlobalDib(2, 1, 24, rows24), 2, {1, 2, 3, 255, 5, 6, 7, 255}}}) {
    Platform::GlobalHandle h = c.dib.ToGlobal();
    ISurface* s = nullptr;
    ASSERT_EQ(factory_->CreateFromDib(h, 2, 1, c.format, &s), 0);
    Platform::GlobalFree(h);
    Own(s);
    EXPECT_EQ(std::vector<uint8_t>(Bits(s), Bits(s) + c.want.size()), c.want);
  }
}

TEST_F(SurfaceLibrary, FromDibToPlanarOddSize) {
  // 5 x 3 top-down, 24 bits (stride 16): columns red, green, blue, white,
  // black in every row.
  const uint8_t colours[5][3] = {
      {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}};
  std::vector<uint8_t> rows;
  for (int y = 0; y < 3; ++y) {
    // Pixels are stored blue, green, red, so {0, 0, 255} is red. Five of them take 15 bytes, and
    // one zero byte completes the row to 16.
    for (int x = 0; x < 5; ++x)
      rows.insert(rows.end(), colours[x], colours[x] + 3);
    rows.push_back(0);
  }
  GlobalDib dib(5, -3, 24, rows);
  Platform::GlobalHandle h = dib.ToGlobal();
  ISurface* s = nullptr;
  ASSERT_EQ(factory_->CreateFromDib(h, 2, 1, 4, &s), 0);
  Platform::GlobalFree(h);
  Own(s);
  const SurfaceDesc d = Desc(s);
  EXPECT_EQ(d.pitch, 5);
  EXPECT_EQ(d.bitsPerPixel, 12);
  // Luma by hand: red 82, green 144, blue 41, white 235, black 16.
  // Chroma: one row of two samples. Block 0 = red + green, twice:
  //   Rs = Gs = 510, Bs = 0: U = ((-19380 - 37740 + 512) >> 10) + 128 = 72,
  //   V = ((57120 - 47940 + 512) >> 10) + 128 = 137.
  // Block 1 = blue + white: Bs = 1020, Rs = Gs = 510:
  //   U = ((-19380 - 37740 + 114240 + 512) >> 10) + 128 = 184,
  //   V = ((57120 - 47940 - 18360 + 512) >> 10) + 128 = 119.
  std::vector<uint8_t> want;
  // The rows are alike, so the luma line repeats three times. The two U samples follow, then the
  // two V samples, 19 bytes in all. Half of 5 x 3 rounded down is 2 x 1, so the fifth column and
  // the third row contribute to no chroma sample.
  for (int y = 0; y < 3; ++y) want.insert(want.end(), {82, 144, 41, 235, 16});
  want.insert(want.end(), {72, 184, 137, 119});
  EXPECT_EQ(std::vector<uint8_t>(Bits(s), Bits(s) + PlanarBytes(5, 3)), want);
}

TEST_F(SurfaceLibrary, FromDibRefusesMalformedBlocksWritingNothing) {
  const std::vector<uint8_t> rows(24, 0);  // 4 x 2 at 24 bits
  struct Case {
    const char* what;
    GlobalDib dib;
  };
  std::vector<Case> cases;
  // Each case starts from a valid 4 x 2 block and changes it before it is stored, so a refusal can
  // be traced to that change.
  auto with = [&](const char* what, auto change) {
    GlobalDib d(4, 2, 24, rows);
    change(d);
    cases.push_back({what, d});
  };
  with("short block", [](GlobalDib& d) { d.Truncate(30); });
  // The rows need 24 bytes and 23 are left, the smallest shortage there can be.
  with("truncated rows", [](GlobalDib& d) { d.Truncate(40 + 23); });
  with("header size 12", [](GlobalDib& d) { d.Put(0, uint32_t{12}); });
  // The block has 40 + 24 + 8 = 72 bytes, so a header said to be 124 bytes long would end outside
  // it.
  with("header larger than block",
       [](GlobalDib& d) { d.Put(0, uint32_t{124}); });
  with("huge width", [](GlobalDib& d) { d.Put(4, int32_t{1 << 30}); });
  with("negative width", [](GlobalDib& d) { d.Put(4, int32_t{-4}); });
  with("zero width", [](GlobalDib& d) { d.Put(4, int32_t{0}); });
  with("zero height", [](GlobalDib& d) { d.Put(8, int32_t{0}); });
  // This value has no positive counterpart in 32 bits, so the height cannot simply be negated to
  // get the number of rows.
  with("most negative height", [](GlobalDib& d) { d.Put(8, INT32_MIN); });
  with("huge height", [](GlobalDib& d) { d.Put(8, int32_t{1 << 30}); });
  with("two planes", [](GlobalDib& d) { d.Put(12, uint16_t{2}); });
  with("bit count 1", [](GlobalDib& d) { d.Put(14, uint16_t{1}); });
  with("bit count 8", [](GlobalDib& d) { d.Put(14, uint16_t{8}); });
  with("bit count 16", [](GlobalDib& d) { d.Put(14, uint16_t{16}); });
  with("bit count 0", [](GlobalDib& d) { d.Put(14, uint16_t{0}); });
  with("compressed", [](GlobalDib& d) { d.Put(16, uint32_t{1}); });
  with("bit fields", [](GlobalDib& d) { d.Put(16, uint32_t{3}); });
  // Sixteen colours of 4 bytes would move the rows to offset 104, past the end of the 72-byte
  // block.
  with("colour table beyond block",
       [](GlobalDib& d) { d.Put(32, uint32_t{16}); });
  // 32768 pixels of 3 bytes make rows of 98304 bytes, and 32768 such rows take 3221225472 bytes.
  // That does not fit a signed 32-bit number, so a wrapped size must not pass the comparison with
  // the block.
  with("overflowing size", [](GlobalDib& d) {
    d.Put(4, int32_t{32768});
    d.Put(8, int32_t{32768});
  });
  for (const Case& c : cases) {
    Platform::GlobalHandle h = c.dib.ToGlobal();
    ASSERT_NE(h, nullptr);
    ISurface* sentinel = reinterpret_cast<ISurface*>(0x77);
    ISurface* s = sentinel;
    EXPECT_LT(factory_->CreateFromDib(h, 2, 1, 4, &s), 0) << c.what;
    EXPECT_EQ(s, sentinel) << c.what;
    Platform::GlobalFree(h);
  }
  // Arguments other than the DIB.
  Platform::GlobalHandle good = GlobalDib(4, 2, 24, rows).ToGlobal();
  ISurface* s = nullptr;
  EXPECT_LT(factory_->CreateFromDib(nullptr, 2, 1, 4, &s), 0);
  // The second argument must be 2 and the third 1 as far as these calls show; each is wrong once
  // while the rest is right.
  EXPECT_LT(factory_->CreateFromDib(good, 1, 1, 4, &s), 0);
  EXPECT_LT(factory_->CreateFromDib(good, 2, 0, 4, &s), 0);
  EXPECT_LT(factory_->CreateFromDib(good, 2, 1, 3, &s), 0);
  EXPECT_LT(factory_->CreateFromDib(good, 2, 1, 4, nullptr), 0);
  EXPECT_EQ(s, nullptr);
  // The same handle works at last, which shows that the block was good all along and that the
  // refused calls neither freed nor changed it.
  ASSERT_EQ(factory_->CreateFromDib(good, 2, 1, 4, &s), 0);
  Own(s);
  Platform::GlobalFree(good);
}

// ---------------------------------------------------------------- CopyFrom

TEST_F(SurfaceLibrary, CopyFromEqualSizeIsExact) {
  for (int32_t format : {1, 2, 4}) {
    ISurface* src = Make(format, 13, 7);
    ISurface* dst = Make(format, 13, 7);
    // For the planar layout 13 x 7 gives 91 + 2 * 6 * 3 = 127 bytes without padding, so the whole
    // buffer can be compared. Packed rows of 39 bytes are padded to 40, hence the separate loop
    // over pixels below.
    const size_t n =
        format == 4 ? PlanarBytes(13, 7) : size_t(Desc(src).pitch) * 7;
    FillRandom(Bits(src), n, uint32_t(format));
    ASSERT_EQ(dst->CopyFrom(nullptr, src, nullptr, 0), 0);
    if (format == 4) {
      EXPECT_EQ(std::memcmp(Bits(dst), Bits(src), n), 0);
      continue;
    }
    // Pixels only: the padding at the end of each row is not picture.
    const int pitch = Desc(src).pitch, row = 13 * (format == 1 ? 3 : 4);
    for (int y = 0; y < 7; ++y)
      EXPECT_EQ(std::memcmp(Bits(dst) + y * pitch, Bits(src) + y * pitch, row),
                0)
          << format << " row " << y;
  }
}

TEST_F(SurfaceLibrary, CopyFromHalfSizeAveragesEachPlane) {
  ISurface* src = Make(4, 16, 8);
  ISurface* dst = Make(4, 8, 4);
  FillRandom(Bits(src), PlanarBytes(16, 8), 3);
  ASSERT_EQ(dst->CopyFrom(nullptr, src, nullptr, 0), 0);
  const uint8_t* s = Bits(src);
  const uint8_t* d = Bits(dst);
  // Luma 16 x 8 -> 8 x 4, then two chroma planes 8 x 4 -> 4 x 2.
  struct P {
    size_t so, dof;
    int sw, dw, dh;
  };
  // Source planes start at 0, 16 * 8 = 128 and 128 + 32 = 160, destination planes at 0, 32 and 40.
  // Each plane is averaged within itself; a block that ran over a plane's edge would mix luma with
  // chroma.
  for (const P p :
       {P{0, 0, 16, 8, 4}, P{128, 32, 8, 4, 2}, P{160, 40, 8, 4, 2}}) {
    for (int y = 0; y < p.dh; ++y)
      for (int x = 0; x < p.dw; ++x) {
        const uint8_t* r0 = s + p.so + size_t(2 * y) * p.sw + 2 * x;
        const int sum = r0[0] + r0[1] + r0[p.sw] + r0[p.sw + 1];
        ASSERT_EQ(d[p.dof + size_t(y) * p.dw + x], (sum + 2) / 4)
            << p.so << " " << x << "," << y;
      }
  }
}

// Independent bilinear sampler: centres aligned, edges clamped.
double Bilinear(const uint8_t* p, int pitch, int sw, int sh, int dw, int dh,
                int x, int y, int ch, int c) {
  // Maps the centre of result pixel i to a source position, finds the two neighbours and returns
  // the weight of the second. From 5 to 10 pixels, i = 1 gives 1.5 * 5 / 10 - 0.5 = 0.25, so 0.25
  // of pixel 1 and 0.75 of pixel 0. i = 0 gives -0.25, clamped to 0, and at i = 9 both neighbours
  // are pixel 4.
  auto axis = [](int s, int d, int i, int& a, int& b) {
    double v = (i + 0.5) * s / d - 0.5;
    v = std::clamp(v, 0.0, double(s - 1));
    a = int(std::floor(v));
    b = std::min(a + 1, s - 1);
    return v - a;
  };
  int x0, x1, y0, y1;
  const double fx = axis(sw, dw, x, x0, x1), fy = axis(sh, dh, y, y0, y1);
  auto at = [&](int xx, int yy) { return double(p[yy * pitch + xx * ch + c]); };
  return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x1, y0)) +
         fy * ((1 - fx) * at(x0, y1) + fx * at(x1, y1));
}

TEST_F(SurfaceLibrary, CopyFromDoubleSizeIsBilinear) {
  ISurface* src = Make(2, 5, 3);
  ISurface* dst = Make(2, 10, 6);
  FillRandom(Bits(src), 20 * 3, 4);
  ASSERT_EQ(dst->CopyFrom(nullptr, src, nullptr, 0), 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x)
      for (int c = 0; c < 4; ++c) {
        const double want = Bilinear(Bits(src), 20, 5, 3, 10, 6, x, y, 4, c);
        // Halves round up, and the match has to be exact, so the library's arithmetic may not
        // drift by even one step from the mathematical value.
        ASSERT_EQ(Bits(dst)[y * 40 + x * 4 + c], int(std::floor(want + 0.5)))
            << x << "," << y << "," << c;
      }
}

TEST_F(SurfaceLibrary, CopyFromIntoAndOutOfRectangles) {
  ISurface* src = Make(1, 6, 4);
  ISurface* dst = Make(1, 8, 8);
  const int sp = Desc(src).pitch;  // 20
  FillRandom(Bits(src), size_t(sp) * 4, 5);
  // Every byte gets a known value, 8 rows of 24, so that a copy that strays outside its rectangle
  // is noticed.
  std::memset(Bits(dst), 9, 24 * 8);
  // Source part (2,1)-(4,3) into destination part (5,6)-(7,8), equal size.
  const RECT sr{2, 1, 4, 3}, dr{5, 6, 7, 8};
  ASSERT_EQ(dst->CopyFrom(&dr, src, &sr, 0), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c) {
        const bool inside = x >= 5 && x < 7 && y >= 6;
        // Destination (5,6) is the first pixel of the rectangle and comes from source (2,1), at
        // byte 1 * 20 + 2 * 3 = 26.
        const int want =
            inside ? Bits(src)[(y - 6 + 1) * sp + (x - 5 + 2) * 3 + c] : 9;
        ASSERT_EQ(Bits(dst)[y * 24 + x * 3 + c], want) << x << "," << y;
      }
}

TEST_F(SurfaceLibrary, CopyFromClipsRectanglesToBothSurfaces) {
  ISurface* src = Make(4, 4, 4);
  ISurface* dst = Make(4, 4, 4);
  FillRandom(Bits(src), PlanarBytes(4, 4), 6);
  // Both rectangles reach far outside; each is cut to its surface, leaving
  // a whole-picture copy.
  const RECT big{-100, -50, 400, 300};
  ASSERT_EQ(dst->CopyFrom(&big, src, &big, 0), 0);
  EXPECT_EQ(std::memcmp(Bits(dst), Bits(src), PlanarBytes(4, 4)), 0);
  // A destination rectangle hanging over the right edge writes only the
  // part inside: (2,0)-(4,2) gets the 2 x 2 source part (0,0)-(2,2).
  ISurface* dst2 = Make(4, 4, 4);
  const RECT over{2, 0, 9, 2}, part{0, 0, 2, 2};
  // The destination rectangle is 7 wide but only 2 columns lie inside. After the cut it has the
  // size of the source part, so the pixels are copied one to one; scaling from the uncut width
  // would stretch them.
  ASSERT_EQ(dst2->CopyFrom(&over, src, &part, 0), 0);
  const uint8_t* d = Bits(dst2);
  const uint8_t* s = Bits(src);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      ASSERT_EQ(d[y * 4 + x], (x >= 2 && y < 2) ? s[y * 4 + x - 2] : 16);
  // Chroma (1,0) of the destination from chroma (0,0) of the source.
  EXPECT_EQ(d[16], 128);
  // The 4 x 4 picture has its U plane at 16 and its V plane at 20, each 2 x 2. Columns 2 and 3 of
  // the luma belong to chroma column 1, so that one changes and column 0 stays at 128.
  EXPECT_EQ(d[17], s[16]);
  EXPECT_EQ(d[20], 128);
  EXPECT_EQ(d[21], s[20]);
  // Entirely outside: nothing happens.
  const RECT away{10, 10, 20, 20};
  std::vector<uint8_t> before(d, d + PlanarBytes(4, 4));
  // A rectangle with nothing inside the surface counts as success with no work, not as a bad
  // argument.
  EXPECT_EQ(dst2->CopyFrom(&away, src, nullptr, 0), 0);
  EXPECT_EQ(std::memcmp(d, before.data(), before.size()), 0);
}

TEST_F(SurfaceLibrary, CopyFromEmptyRectangleCopiesNothing) {
  ISurface* src = Make(4, 6, 6);
  ISurface* dst = Make(4, 6, 6);
  FillRandom(Bits(src), PlanarBytes(6, 6), 7);
  // No width, no area, left beyond right, and top beyond bottom. Reversed rectangles count as
  // empty; they are neither swapped nor refused.
  for (const RECT r : {RECT{0, 0, 0, 6}, RECT{3, 3, 3, 3}, RECT{4, 0, 2, 6},
                       RECT{0, 5, 6, 1}}) {
    // The same rectangle is tried on both sides, with the whole picture on the other. Nothing is
    // written in either case, so the destination is still black at the end.
    ASSERT_EQ(dst->CopyFrom(&r, src, nullptr, 0), 0);
    ASSERT_EQ(dst->CopyFrom(nullptr, src, &r, 0), 0);
  }
  const uint8_t* d = Bits(dst);
  for (size_t i = 0; i < PlanarBytes(6, 6); ++i)
    ASSERT_EQ(d[i], i < 36 ? 16 : 128) << i;
}

TEST_F(SurfaceLibrary, CopyFromSameSurfaceOverlapping) {
  ISurface* s = Make(1, 6, 6);
  const int pitch = Desc(s).pitch;  // 20
  FillRandom(Bits(s), size_t(pitch) * 6, 8);
  std::vector<uint8_t> before(Bits(s), Bits(s) + pitch * 6);
  const RECT from{0, 0, 4, 4}, to{2, 2, 6, 6};
  // The target lies lower and further right than the source, with 2 x 2 pixels in common. Copying
  // forwards in place would read rows it has already overwritten, so the result is compared with
  // the picture saved before.
  ASSERT_EQ(s->CopyFrom(&to, s, &from, 0), 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c) {
        const int want = (x >= 2 && y >= 2)
                             ? before[(y - 2) * pitch + (x - 2) * 3 + c]
                             : before[y * pitch + x * 3 + c];
        ASSERT_EQ(Bits(s)[y * pitch + x * 3 + c], want) << x << "," << y;
      }
  // Shrinking the whole picture into its own top-left quarter.
  ISurface* p = Make(4, 8, 8);
  FillRandom(Bits(p), PlanarBytes(8, 8), 9);
  std::vector<uint8_t> old(Bits(p), Bits(p) + 64);
  const RECT quarter{0, 0, 4, 4};
  // Here scaling reads from the area it writes to. The saved bytes are the 64 luma bytes only, so
  // this part checks the luma and leaves chroma aside.
  ASSERT_EQ(p->CopyFrom(&quarter, p, nullptr, 0), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int sum = old[2 * y * 8 + 2 * x] + old[2 * y * 8 + 2 * x + 1] +
                      old[(2 * y + 1) * 8 + 2 * x] +
                      old[(2 * y + 1) * 8 + 2 * x + 1];
      ASSERT_EQ(Bits(p)[y * 8 + x], (sum + 2) / 4);
    }
}

TEST_F(SurfaceLibrary, CopyFromRefusesMismatchedFormatsAndNoSource) {
  ISurface* a = Make(1, 4, 4);
  ISurface* b = Make(4, 4, 4);
  EXPECT_LT(b->CopyFrom(nullptr, a, nullptr, 0), 0);
  EXPECT_LT(a->CopyFrom(nullptr, b, nullptr, 0), 0);
  EXPECT_LT(a->CopyFrom(nullptr, nullptr, nullptr, 0), 0);
  // The planar surface was the target of a refused copy and must still be entirely black.
  for (size_t i = 0; i < PlanarBytes(4, 4); ++i)
    ASSERT_EQ(Bits(b)[i], i < 16 ? 16 : 128);
}

TEST_F(SurfaceLibrary, ManyThreadsReadOneSource) {
  ISurface* src = Make(4, 64, 48);
  FillRandom(Bits(src), PlanarBytes(64, 48), 10);
  ISurface* ref = Make(4, 21, 13);
  // One copy made before any thread starts serves as the reference. 64 x 48 to 21 x 13 is no whole
  // ratio, so each thread runs the general scaling code.
  ASSERT_EQ(ref->CopyFrom(nullptr, src, nullptr, 0), 0);
  std::vector<ISurface*> dsts;
  for (int t = 0; t < 6; ++t) dsts.push_back(Make(4, 21, 13));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (ISurface* d : dsts)
    threads.emplace_back([d, src, &failures] {
      for (int i = 0; i < 20; ++i)
        if (d->CopyFrom(nullptr, src, nullptr, 0) != 0) ++failures;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (ISurface* d : dsts)
    EXPECT_EQ(std::memcmp(Bits(d), Bits(ref), PlanarBytes(21, 13)), 0);
}

// A surface of someone else's making: format 1 with a wide pitch, read
// only through its interface.
class ForeignSurface final : public ISurface {
 public:
  // The pitch may be larger than a row needs. The reference count starts at 1 for the object's
  // creator.
  ForeignSurface(int w, int h, int pitch)
      : w_(w), h_(h), pitch_(pitch), bits_(size_t(pitch) * h, 0) {}
  uint32_t AddRef() override { return ++refs_; }
  // Only counts and does not delete, because the test keeps the object on the stack. The counter
  // is a plain number, so this class is meant for use from one thread.
  uint32_t Release() override { return --refs_; }
  // Refuses every interface and writes nothing, so a copy that tried to recognise the library's
  // own surfaces this way has to manage without.
  Result QueryInterface(const IID*, void**) override {
    return VED_E_UNSUPPORTED;
  }
  Result GetDesc(SurfaceDesc* d) override {
    *d = SurfaceDesc{52, w_, h_, 1, 0, 24, pitch_};
    return 0;
  }
  // Apart from the description, the bits, Update and the reference count, every method fails. A
  // copy that relied on any of the others would not succeed.
  Result GetTag(int32_t*, int32_t*) override { return E_FAIL; }
  Result SetTag(int32_t, int32_t) override { return E_FAIL; }
  Result SetAttribute(int32_t) override { return E_FAIL; }
  Result Reserved8() override { return E_FAIL; }
  Result Resize(int32_t, int32_t, int32_t, int32_t) override { return E_FAIL; }
  Result SetMode(int32_t) override { return E_FAIL; }
  Result Rotate(int32_t) override { return E_FAIL; }
  Result Reserved12() override { return E_FAIL; }
  Result Reserved13() override { return E_FAIL; }
  Result CopyFrom(const RECT*, ISurface*, const RECT*, int32_t) override {
    return E_FAIL;
  }
  Result Reserved15() override { return E_FAIL; }
  Result Reserved16() override { return E_FAIL; }
  Result Reserved17() override { return E_FAIL; }
  Result GetBits(uint8_t** b) override {
    *b = bits_.data();
    return 0;
  }
  Result Update() override { return 0; }
  Result Clone(ISurface**) override { return E_FAIL; }

  int32_t w_, h_, pitch_;
  uint32_t refs_ = 1;
  std::vector<uint8_t> bits_;
};

TEST_F(SurfaceLibrary, CopyFromReadsAnySurfaceThroughItsInterface) {
  ForeignSurface foreign(4, 3, 40);
  FillRandom(foreign.bits_.data(), foreign.bits_.size(), 13);
  ISurface* dst = Make(1, 2, 3);  // half width: pairs of pixels averaged
  ASSERT_EQ(dst->CopyFrom(nullptr, &foreign, nullptr, 0), 0);
  EXPECT_EQ(foreign.refs_, 1u);  // its reference given back
  const int dp = Desc(dst).pitch;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint8_t* row = foreign.bits_.data() + y * 40;
        // Only the width is halved, so two neighbours are averaged instead of four pixels, and
        // adding 1 rounds halves up: 4 and 5 give 5. The rows lie 40 bytes apart although 12 hold
        // pixels, so the source's own pitch must be used.
        ASSERT_EQ(Bits(dst)[y * dp + x * 3 + c],
                  (row[6 * x + c] + row[6 * x + 3 + c] + 1) / 2);
      }
  // A description that cannot be a picture is refused.
  foreign.pitch_ = 5;
  // Four pixels of 3 bytes need 12 bytes a row, so a pitch of 5 would make rows overlap. The count
  // below shows that a reference taken before the refusal is returned on that path too.
  EXPECT_LT(dst->CopyFrom(nullptr, &foreign, nullptr, 0), 0);
  EXPECT_EQ(foreign.refs_, 1u);
}

// ------------------------------------------------------------------ Rotate

TEST_F(SurfaceLibrary, RotatePackedFormatsAgainstFixture) {
  // 3 x 2 pixels numbered 1..6 row by row; each byte of pixel n is n*10+c.
  auto fill = [](ISurface* s, int bpp) {
    const int pitch = Desc(s).pitch;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int c = 0; c < bpp; ++c)
          Bits(s)[y * pitch + x * bpp + c] = uint8_t((y * 3 + x + 1) * 10 + c);
  };
  // In the order list, 90 degrees begins with 4, 1: the lower left pixel moves to the upper left
  // corner, and the left column read upwards becomes the first row.
  struct Case {
    int degrees, w, h;
    std::vector<int> order;  // pixel numbers row by row
  };
  for (int32_t format : {1, 2}) {
    const int bpp = format == 1 ? 3 : 4;
    for (const Case& c : {Case{90, 2, 3, {4, 1, 5, 2, 6, 3}},
                          Case{180, 3, 2, {6, 5, 4, 3, 2, 1}},
                          Case{270, 2, 3, {3, 6, 2, 5, 1, 4}}}) {
      ISurface* s = Make(format, 3, 2);
      fill(s, bpp);
      s->SetTag(1, 2);
      ASSERT_EQ(s->Rotate(c.degrees), 0);
      const SurfaceDesc d = Desc(s);
      EXPECT_EQ(d.width, c.w);
      EXPECT_EQ(d.height, c.h);
      // The pitch after turning follows the default rule for the new width. Two pixels of 3 bytes
      // make 6, rounded up to 8; three make 9, rounded up to 12.
      EXPECT_EQ(d.pitch, (c.w * bpp + 3) / 4 * 4);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          for (int k = 0; k < bpp; ++k)
            ASSERT_EQ(Bits(s)[y * d.pitch + x * bpp + k],
                      c.order[y * c.w + x] * 10 + k)
                << format << " " << c.degrees;
      // Turning changes size and buffer, but the tags belong to the surface and must survive.
      int32_t t1 = 0, t2 = 0;
      s->GetTag(&t1, &t2);
      EXPECT_EQ(t1, 1);
      EXPECT_EQ(t2, 2);
    }
  }
}

// Odd sizes, worked out by hand. Source luma (x, y) is 10 (y + 1) + x, so
// a value names its row and column; U (x, y) is 100 + 10 y + x and V is U
// + 100. A chroma sample goes where the first of its two luma samples goes:
// reversing an odd length 2n + 1 sends luma 2k to 2(n - k), chroma k to
// n - k. Chroma 0 falls on the last luma, which has none, and is lost; the
// result's chroma 0, whose luma had none, repeats its neighbour. Every
// byte that ffmpeg's transpose (or hflip,vflip) takes from a sample the
// surface holds is the same here.
TEST_F(SurfaceLibrary, RotatePlanarOddSizesMoveChromaWithItsLuma) {
  struct Case {
    int w, h, degrees;
    std::vector<uint8_t> luma, u;
  };
  // Take 5 x 3 turned by 180 along a row: width 5 gives n = 2, so chroma 1 goes to 1 and chroma 0
  // would go to 2, beyond the two columns there are. Result column 0 then repeats column 1, hence
  // 101, 101.
  const Case cases[] = {
      // 5 x 3, U 2 x 1: 100 101.
      {5,
       3,
       90,
       {30, 20, 10, 31, 21, 11, 32, 22, 12, 33, 23, 13, 34, 24, 14},
       {100, 101}},
      {5,
       3,
       180,
       {34, 33, 32, 31, 30, 24, 23, 22, 21, 20, 14, 13, 12, 11, 10},
       {101, 101}},
      {5,
       3,
       270,
       {14, 24, 34, 13, 23, 33, 12, 22, 32, 11, 21, 31, 10, 20, 30},
       {101, 101}},
      // 3 x 5, U 1 x 2: 100 / 110.
      {3,
       5,
       90,
       {50, 40, 30, 20, 10, 51, 41, 31, 21, 11, 52, 42, 32, 22, 12},
       {110, 110}},
      {3,
       5,
       180,
       {52, 51, 50, 42, 41, 40, 32, 31, 30, 22, 21, 20, 12, 11, 10},
       {110, 110}},
      {3,
       5,
       270,
       {12, 22, 32, 42, 52, 11, 21, 31, 41, 51, 10, 20, 30, 40, 50},
       {100, 110}},
      // 5 x 5, U 2 x 2: 100 101 / 110 111.
      {5,
       5,
       90,
       {50, 40, 30, 20, 10, 51, 41, 31, 21, 11, 52, 42, 32,
        22, 12, 53, 43, 33, 23, 13, 54, 44, 34, 24, 14},
       {110, 110, 111, 111}},
      {5,
       5,
       180,
       {54, 53, 52, 51, 50, 44, 43, 42, 41, 40, 34, 33, 32,
        31, 30, 24, 23, 22, 21, 20, 14, 13, 12, 11, 10},
       {111, 111, 111, 111}},
      {5,
       5,
       270,
       {14, 24, 34, 44, 54, 13, 23, 33, 43, 53, 12, 22, 32,
        42, 52, 11, 21, 31, 41, 51, 10, 20, 30, 40, 50},
       {101, 111, 101, 111}},
      // 7 x 4, U 3 x 2: 100 101 102 / 110 111 112; the even height turns
      // whole.
      {7,
       4,
       90,
       {40, 30, 20, 10, 41, 31, 21, 11, 42, 32, 22, 12, 43, 33,
        23, 13, 44, 34, 24, 14, 45, 35, 25, 15, 46, 36, 26, 16},
       {110, 100, 111, 101, 112, 102}},
      {7,
       4,
       180,
       {46, 45, 44, 43, 42, 41, 40, 36, 35, 34, 33, 32, 31, 30,
        26, 25, 24, 23, 22, 21, 20, 16, 15, 14, 13, 12, 11, 10},
       {112, 112, 111, 102, 102, 101}},
      {7,
       4,
       270,
       {16, 26, 36, 46, 15, 25, 35, 45, 14, 24, 34, 44, 13, 23,
        33, 43, 12, 22, 32, 42, 11, 21, 31, 41, 10, 20, 30, 40},
       {102, 112, 102, 112, 101, 111}},
      // 4 x 7, U 2 x 3: 100 101 / 110 111 / 120 121; the even width turns
      // whole.
      {4,
       7,
       90,
       {70, 60, 50, 40, 30, 20, 10, 71, 61, 51, 41, 31, 21, 11,
        72, 62, 52, 42, 32, 22, 12, 73, 63, 53, 43, 33, 23, 13},
       {120, 120, 110, 121, 121, 111}},
      {4,
       7,
       180,
       {73, 72, 71, 70, 63, 62, 61, 60, 53, 52, 51, 50, 43, 42,
        41, 40, 33, 32, 31, 30, 23, 22, 21, 20, 13, 12, 11, 10},
       {121, 120, 121, 120, 111, 110}},
      {4,
       7,
       270,
       {13, 23, 33, 43, 53, 63, 73, 12, 22, 32, 42, 52, 62, 72,
        11, 21, 31, 41, 51, 61, 71, 10, 20, 30, 40, 50, 60, 70},
       {101, 111, 121, 100, 110, 120}},
      // 7 x 7, U 3 x 3: 100 101 102 / 110 111 112 / 120 121 122.
      {7,
       7,
       180,
       {76, 75, 74, 73, 72, 71, 70, 66, 65, 64, 63, 62, 61, 60, 56, 55, 54,
        53, 52, 51, 50, 46, 45, 44, 43, 42, 41, 40, 36, 35, 34, 33, 32, 31,
        30, 26, 25, 24, 23, 22, 21, 20, 16, 15, 14, 13, 12, 11, 10},
       {122, 122, 121, 122, 122, 121, 112, 112, 111}},
  };
  for (const Case& c : cases) {
    ISurface* s = Make(4, c.w, c.h);
    uint8_t* b = Bits(s);
    const int cw = c.w / 2, ch = c.h / 2;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) b[y * c.w + x] = uint8_t(10 * (y + 1) + x);
    uint8_t* u = b + c.w * c.h;
    uint8_t* v = u + cw * ch;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        u[y * cw + x] = uint8_t(100 + 10 * y + x);
        // V is U plus 100, at most 222 here, so each value fits a byte and none is found in both
        // planes. A result that mixes up the planes is therefore seen at once.
        v[y * cw + x] = uint8_t(200 + 10 * y + x);
      }
    ASSERT_EQ(s->Rotate(c.degrees), 0);
    const bool quarter = c.degrees != 180;
    const SurfaceDesc d = Desc(s);
    ASSERT_EQ(d.width, quarter ? c.h : c.w);
    ASSERT_EQ(d.height, quarter ? c.w : c.h);
    ASSERT_EQ(d.pitch, d.width);
    std::vector<uint8_t> want = c.luma;
    want.insert(want.end(), c.u.begin(), c.u.end());
    // The table lists only U; V moves the same way, so its expected bytes are the U values plus
    // 100 again, placed after them as in the layout.
    for (uint8_t x : c.u) want.push_back(uint8_t(x + 100));
    EXPECT_EQ(std::vector<uint8_t>(Bits(s), Bits(s) + want.size()), want)
        << c.w << "x" << c.h << " " << c.degrees;
  }
}

// Four quarter turns, or a quarter turn each way and two half turns, give
// the picture back where no chroma falls on a luma without any: at even
// sizes (here with odd chroma sizes) exactly; at odd sizes the luma, and
// the chroma but for its first row and column, which repeat the second.
TEST_F(SurfaceLibrary, RotateRoundTripsAndBadAnglesRefused) {
  // 38 x 22 has chroma planes of 19 x 11, which shows that odd chroma sizes alone lose nothing. 37
  // x 21 has an odd luma size and gives 18 x 10.
  for (auto [w, h] : {std::pair{38, 22}, std::pair{37, 21}}) {
    ISurface* s = Make(4, w, h);
    FillRandom(Bits(s), PlanarBytes(w, h), 11);
    std::vector<uint8_t> want(Bits(s), Bits(s) + PlanarBytes(w, h));
    if (w % 2 != 0) {
      const int cw = w / 2, ch = h / 2;
      for (int k = 0; k < 2; ++k) {
        uint8_t* plane = want.data() + w * h + k * cw * ch;
        // Column first, then row: the first row is copied from the second after that one has been
        // adjusted, so the corner ends up with the sample at (1,1), as repeating in both
        // directions requires.
        for (int y = 0; y < ch; ++y) plane[y * cw] = plane[y * cw + 1];
        std::memcpy(plane, plane + cw, size_t(cw));
      }
    }
    for (int i = 0; i < 4; ++i) ASSERT_EQ(s->Rotate(90), 0);
    EXPECT_EQ(std::vector<uint8_t>(Bits(s), Bits(s) + want.size()), want)
        << w << "x" << h;
    // Starts from the result of the first round. The lost samples are already replaced by their
    // neighbours there, so turning further changes nothing more and the same expectation holds.
    ASSERT_EQ(s->Rotate(270), 0);
    ASSERT_EQ(s->Rotate(90), 0);
    ASSERT_EQ(s->Rotate(180), 0);
    ASSERT_EQ(s->Rotate(180), 0);
    EXPECT_EQ(std::vector<uint8_t>(Bits(s), Bits(s) + want.size()), want)
        << w << "x" << h;
    // Only 90, 180 and 270 are angles to turn by. Zero and 360 are refused as well, not treated as
    // doing nothing, and the size stays as it was.
    for (int bad : {0, 45, 360, -90, 91}) EXPECT_LT(s->Rotate(bad), 0) << bad;
    EXPECT_EQ(Desc(s).width, w);
  }
}

// ------------------------------------------------------------------ Resize

TEST_F(SurfaceLibrary, ResizeScalesAndFollowsThePitchRule) {
  ISurface* s = Make(1, 8, 4, 64);
  FillRandom(Bits(s), 64 * 4, 12);
  std::vector<uint8_t> old(Bits(s), Bits(s) + 64 * 4);
  s->SetTag(5, 6);
  ASSERT_EQ(s->Resize(4, 2, 1, 6), 0);
  const SurfaceDesc d = Desc(s);
  EXPECT_EQ(d.width, 4);
  EXPECT_EQ(d.height, 2);
  // The pitch of 64 asked for at creation does not carry over: 4 pixels of 3 bytes give 12, the
  // default for the new width.
  EXPECT_EQ(d.pitch, 12);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int xx, int yy) { return old[yy * 64 + xx * 3 + c]; };
        const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) +
                        at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
        ASSERT_EQ(Bits(s)[y * 12 + x * 3 + c], (sum + 2) / 4);
      }
  int32_t t1 = 0, t2 = 0;
  s->GetTag(&t1, &t2);
  EXPECT_EQ(t1, 5);

  // A planar picture of one pixel has no chroma; enlarged, it is grey.
  ISurface* p = Make(4, 1, 1);
  // The single luma byte is the whole buffer. Enlarging can only repeat it, and with no chroma
  // sample to scale from, the new chroma planes are set to the neutral 128.
  Bits(p)[0] = 77;
  ASSERT_EQ(p->Resize(4, 2, 0, 0), 0);
  EXPECT_EQ(std::vector<uint8_t>(Bits(p), Bits(p) + PlanarBytes(4, 2)),
            (std::vector<uint8_t>{77, 77, 77, 77, 77, 77, 77, 77, 128, 128, 128,
                                  128}));
  ASSERT_EQ(p->Resize(641, 479, 1, 1), 0);
  EXPECT_EQ(Desc(p).pitch, 641);
  // Every luma byte was 77 before, so any mix of neighbours is 77 too, and the last byte of the
  // plane shows that scaling reached the end of an odd size.
  EXPECT_EQ(Bits(p)[641 * 479 - 1], 77);

  // Zero, negative and too large sides are refused, and the surface must keep the size it had.
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, -1}, std::pair{50000, 2}})
    EXPECT_LT(p->Resize(w, h, 0, 0), 0);
  EXPECT_EQ(Desc(p).width, 641);
}

}  // namespace
