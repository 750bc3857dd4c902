// The module's two exports. Both answer E_FAIL and write nothing once a
// failed attach has left the module inert.
#include "interfaces/interfaces.h"
#include "module/module_state.h"
#include "platform/platform.h"

extern "C" QVX_EXPORT VideoEdit::Result CreateObject(
    const VideoEdit::CLSID* clsid, const VideoEdit::IID* iid, void** out) {
  if (Platform::ModuleIsInert()) return VideoEdit::E_FAIL;
  return VideoEdit::ModuleCreateObject(clsid, iid, out);
}

extern "C" QVX_EXPORT VideoEdit::Result CreateClip(
    const Platform::WChar* displayName, const VideoEdit::IID* iid, void** out) {
  if (Platform::ModuleIsInert()) return VideoEdit::E_FAIL;
  return VideoEdit::ModuleCreateClip(displayName, iid, out);
}
