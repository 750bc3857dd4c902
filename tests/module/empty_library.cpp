// A ZelSurface.dll without a CreateObject export.
#include "platform/platform.h"

extern "C" QVX_EXPORT int QvxEmptyLibraryMarker() { return 1; }
