// Builds without the AVX2 kernel (see CMakeLists.txt): the SSE2 forms
// serve everywhere.
#include "surface/scaler.h"

namespace zel {

const ScaleKernels* Avx2ScaleKernels() { return nullptr; }

}  // namespace zel
