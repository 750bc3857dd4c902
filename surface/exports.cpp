// The library's one export.
#include "interfaces/interfaces.h"
#include "platform/platform.h"
#include "surface/surface_impl.h"

// Null arguments and unknown classes are refused before an unsupported interface is reported, and
// *out is written only on success.
extern "C" QVX_EXPORT VideoEdit::Result CreateObject(
    const VideoEdit::CLSID* clsid, const VideoEdit::IID* iid, void** out) {
  using namespace VideoEdit;
  if (clsid == nullptr || iid == nullptr || out == nullptr)
    return VED_E_INVALIDARG;
  if (!(*clsid == CLSID_Surface)) return VED_E_INVALIDARG;
  if (!(*iid == IID_ISurfaceFactory) && !(*iid == IID_IVedUnknown))
    return VED_E_UNSUPPORTED;
  ISurfaceFactory* factory = zel::SurfaceFactory();
  // The caller receives its own reference to the shared factory.
  factory->AddRef();
  *out = factory;
  return VED_S_OK;
}
