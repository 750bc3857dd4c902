// Module-wide state set up in-process for tests that link the module's
// code directly: the test's own directory stands in for the module's, a
// fixture resource module is loaded from there, and the recording surface
// double is the cached class object.
#pragma once

#include <string>

#include "interfaces/interfaces.h"
#include "tests/module/surface_double.h"

namespace qvx::test {

class ModuleEnv {
 public:
  // resources: a file under fixtures/module, or empty for none.
  explicit ModuleEnv(const std::string& resources = "full.ae",
                     bool buildPreview = true);
  ~ModuleEnv();
  ModuleEnv(const ModuleEnv&) = delete;
  ModuleEnv& operator=(const ModuleEnv&) = delete;

  const SurfaceDoubleApi* surface() const { return SurfaceDouble(); }
  // The double's log since the set-up.
  std::string Log() const;

 private:
  size_t setupLog_ = 0;
};

}  // namespace qvx::test
