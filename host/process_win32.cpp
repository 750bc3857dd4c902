#include "host/process.h"

namespace qvx::host {

// The Windows heap has no such queue to avoid.
void TuneHeapForLargeFrames() {}

}  // namespace qvx::host
