// Process-wide settings for the tool; the build picks process_posix.cpp or
// process_win32.cpp.
#pragma once

namespace qvx::host {

// Every frame makes several buffers of megabytes (the tool's and the
// module's surfaces). glibc serves those with mmap and munmap, and with
// several threads the kernel's address-space lock makes them queue; keeping
// them on the heap lets threads run in parallel.
void TuneHeapForLargeFrames();

}  // namespace qvx::host
