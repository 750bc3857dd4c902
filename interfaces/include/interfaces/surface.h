// The surface library's interfaces and its description record. The module,
// the surface library itself, the host tool and the tests all build on this
// one declaration.
#pragma once

#include <cstdint>

#include "interfaces/guid.h"
#include "interfaces/rect.h"
#include "interfaces/result_codes.h"
#include "interfaces/ved_unknown.h"

namespace VideoEdit {

// Surface formats.
inline constexpr int32_t kFormatBgr24 = 1;   // packed B, G, R
inline constexpr int32_t kFormatBgra32 = 2;  // packed B, G, R, A
inline constexpr int32_t kFormatI420 = 4;    // planar Y, then Cb, then Cr

struct SurfaceDesc {
  int32_t size;  // 52
  int32_t width;
  int32_t height;
  int32_t format;
  int32_t reserved16;
  int32_t bitsPerPixel;
  int32_t pitch;  // bytes a row (luma for format 4)
  RECT rect;
  int32_t reserved44;
  int32_t inPlace;  // non-zero: effects work on the source itself
};
static_assert(sizeof(SurfaceDesc) == 52);

struct ISurface : IVedUnknown {
  virtual Result GetDesc(SurfaceDesc* desc) = 0;               // 4
  virtual Result GetTag(int32_t* first, int32_t* second) = 0;  // 5
  virtual Result SetTag(int32_t first, int32_t second) = 0;    // 6
  virtual Result SetAttribute(int32_t value) = 0;              // 7
  virtual Result Reserved8() = 0;                              // 8
  virtual Result Resize(int32_t width, int32_t height, int32_t mode1,
                        int32_t mode2) = 0;    // 9
  virtual Result SetMode(int32_t mode) = 0;    // 10
  virtual Result Rotate(int32_t degrees) = 0;  // 11
  virtual Result Reserved12() = 0;             // 12
  virtual Result Reserved13() = 0;             // 13
  virtual Result CopyFrom(const RECT* dstRect, ISurface* source,
                          const RECT* srcRect, int32_t mode) = 0;  // 14
  virtual Result Reserved15() = 0;                                 // 15
  virtual Result Reserved16() = 0;                                 // 16
  virtual Result Reserved17() = 0;                                 // 17
  virtual Result GetBits(uint8_t** bits) = 0;                      // 18
  virtual Result Update() = 0;                                     // 19
  virtual Result Clone(ISurface** copy) = 0;                       // 20

 protected:
  ~ISurface() = default;
};

struct ISurfaceFactory : IVedUnknown {
  // dib: movable global memory holding a packed DIB; the caller frees it
  // after the call. format names the new surface's format.
  virtual Result CreateFromDib(void* dib, int32_t a, int32_t b, int32_t format,
                               ISurface** out) = 0;  // 4
  virtual Result CreateSurface(const SurfaceDesc* desc, int32_t* reserved,
                               ISurface** out) = 0;  // 5

 protected:
  ~ISurfaceFactory() = default;
};

inline constexpr CLSID CLSID_Surface = {
    0x49BE0814,
    0x4606,
    0x4468,
    {0xA9, 0xD3, 0x95, 0x73, 0x6E, 0xDC, 0x91, 0x0B}};
inline constexpr IID IID_ISurfaceFactory = {
    0x30C98E58,
    0xABA6,
    0x448F,
    {0x88, 0x35, 0x2F, 0x54, 0xC4, 0xA5, 0x43, 0xCD}};

// The surface library's own extension, answered by the class object's
// QueryInterface: a surface over pixels the caller keeps, so that a host
// whose frames already lie in memory hands them to an effect without a
// copy. The surface reads and writes those pixels until an operation that
// changes its size (Rotate, Resize) moves it to a buffer of its own; the
// caller keeps them valid until the surface's last reference is gone.
struct ISurfaceOverMemory : IVedUnknown {
  // desc as for CreateSurface; bits hold at least `bytes` bytes, which must
  // cover the picture at the pitch the library would give it.
  virtual Result CreateOver(const SurfaceDesc* desc, uint8_t* bits,
                            uint64_t bytes, ISurface** out) = 0;  // 3

 protected:
  ~ISurfaceOverMemory() = default;
};

inline constexpr IID IID_ISurfaceOverMemory = {
    0x527712AC,
    0x9D02,
    0x47AC,
    {0xA8, 0x5A, 0xEA, 0x85, 0x0E, 0x69, 0x1F, 0x8D}};

// The export of the surface library (and, with other classes, of the module).
using CreateObjectFn = Result (*)(const CLSID* clsid, const IID* iid,
                                  void** out);

}  // namespace VideoEdit
