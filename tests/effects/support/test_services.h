// The module services the effect tests run on: the surface class object is
// whichever test factory is current (none: every request fails), the SSE2
// flag is the tests' own, and there are no resources or preview picture.
// Installed on first use.
#pragma once

#include "core/module_services.h"

namespace qvx::test {

class EffectTestServices final : public VideoEdit::ModuleServices {
 public:
  VideoEdit::Result CreateObject(const VideoEdit::CLSID* clsid,
                                 const VideoEdit::IID* iid,
                                 void** out) override;
  VideoEdit::Result CreateClip(const Platform::WChar* displayName,
                               const VideoEdit::IID* iid, void** out) override;
  bool LoadText(uint32_t id, Platform::WChar* buffer,
                int32_t capacity) override;
  VideoEdit::Result LoadBitmap(uint16_t id,
                               Platform::GlobalHandle* dib) override;
  VideoEdit::ISurface* PreviewSurface() override { return nullptr; }
  bool HasSse2() override { return sse2; }

  VideoEdit::ISurfaceFactory* factory = nullptr;
  bool sse2 = false;
};

EffectTestServices& TestServices();

}  // namespace qvx::test
