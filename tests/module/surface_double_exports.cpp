// The double's exports when it stands in as ZelSurface.dll.
#include "platform/platform.h"
#include "tests/module/surface_double.h"

extern "C" QVX_EXPORT VideoEdit::Result CreateObject(
    const VideoEdit::CLSID* clsid, const VideoEdit::IID* iid, void** out) {
  return qvx::test::SurfaceDoubleCreateObject(clsid, iid, out);
}

extern "C" QVX_EXPORT const qvx::test::SurfaceDoubleApi* SurfaceDoubleGetApi() {
  return qvx::test::SurfaceDouble();
}
