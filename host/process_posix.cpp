#include <malloc.h>

#include "host/process.h"

namespace qvx::host {

void TuneHeapForLargeFrames() {
  // Blocks up to 64 MB (a 4K frame's planes) come from the heap, and freed
  // memory up to 256 MB stays for the next frame.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace qvx::host
