/*
 * Answers the module's service requests for tests: the surface class object comes from the current
 * factory, while clips, text and bitmaps are refused. The first TestServices call installs the one
 * shared object.
 */
#include "tests/effects/support/test_services.h"

namespace qvx::test {

using VideoEdit::E_FAIL;
using VideoEdit::Result;

Result EffectTestServices::CreateObject(const VideoEdit::CLSID* clsid,
                                        const VideoEdit::IID* iid, void** out) {
  if (out == nullptr) return VideoEdit::VED_E_INVALIDARG;
  *out = nullptr;
  if (clsid == nullptr || iid == nullptr ||
      *clsid != VideoEdit::CLSID_Surface || factory == nullptr) {
    return E_FAIL;
  }
  // The caller gets a reference of its own to release.
  factory->AddRef();
  *out = factory;
  return VideoEdit::VED_S_OK;
}

Result EffectTestServices::CreateClip(const Platform::WChar*,
                                      const VideoEdit::IID*, void** out) {
  if (out != nullptr) *out = nullptr;
  return E_FAIL;
}

bool EffectTestServices::LoadText(uint32_t, Platform::WChar*, int32_t) {
  return false;
}

Result EffectTestServices::LoadBitmap(uint16_t, Platform::GlobalHandle* dib) {
  *dib = nullptr;
  return VideoEdit::VED_E_RESOURCE;
}

EffectTestServices& TestServices() {
  static EffectTestServices services;
  // A static initialiser, so the installation happens once, however often this function is called.
  static const bool installed = (VideoEdit::InstallServices(&services), true);
  (void)installed;
  return services;
}

}  // namespace qvx::test
