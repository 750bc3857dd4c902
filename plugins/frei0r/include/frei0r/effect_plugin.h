// One of the module's effects as a frei0r filter on RGBA8888 frames. Each
// plug-in file is this code with the display name of its effect; the
// exports in frei0r_exports.cpp forward to it.
//
// The module is loaded once per plug-in file and shared by its instances.
// Its folder, holding ZelSurface.dll and plugins/, is QUORVANTIX_MODULE_DIR
// when that is set, else the one above the plug-in's folder where that
// holds ZelSurface.dll (dist/ for dist/frei0r-1/), else quorvantix/ beside
// the plug-in's folder (lib/quorvantix/ for an installed lib/frei0r-1/).
//
// An effect that takes packed 32-bit pixels sees the host's frames through
// surfaces over them, with one copy of the frame: the flips transform a
// copy in the output frame, the others read the input frame and their
// result is copied out. It moves or filters R, G, B and A alike and apart,
// as it would BGRA. For the others each plane of a frame (R, G, B, A) goes
// through the effect, in place, as the luma of a format-4 surface of its
// own. Either way the bytes are those of the plane-wise path and alpha is
// kept.
// A frame the effect refuses, or one it would return at another size, goes
// out unchanged, with one line on standard error per instance.
//
// Nothing here throws.
#pragma once

#include <cstdint>
#include <string>

#include "interfaces/interfaces.h"

namespace qvx::frei0r {

struct PluginText {
  std::string name;         // as the module's resources spell it
  std::string explanation;  // the effect's information text
};

// Loads the module on first use; false, with a line on standard error,
// when it cannot.
bool Start(const char* effectName);
void Stop();

// The texts of the effect; the effect's own name as given when the module
// cannot say.
const PluginText& Text(const char* effectName);

class Instance;
// Null, with a line on standard error, for an impossible size or when the
// module cannot make the effect.
Instance* Construct(const char* effectName, unsigned width, unsigned height);
void Destruct(Instance* instance);
// Safe on different instances from different threads at once.
void Update(Instance* instance, double time, const uint32_t* in, uint32_t* out);

// What an instance hands the module, so that the module's own share of
// Update can be measured apart: its effect (the instance keeps it), the
// clip's duration, whether frames go to it packed (else as planes) and
// whether its sources are marked in place.
struct ModuleView {
  VideoEdit::IEffect* effect = nullptr;
  int32_t duration = 0;
  bool packed = false;
  bool inPlace = false;
};
ModuleView ViewOf(const Instance* instance);
// The module's surface factory, null until Start; the plug-in keeps it.
VideoEdit::ISurfaceFactory* Factory();

}  // namespace qvx::frei0r
