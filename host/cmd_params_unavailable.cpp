// params where the tool is built without the project file form (no pugixml,
// as in the Windows build).
#include "host/commands.h"
#include "host/host_error.h"

namespace qvx::host {

int RunParams(const GlobalOptions&, const ParamsOptions&) {
  throw HostError(
      "project files need the XML build of quorvantix (with pugixml); this "
      "build has none");
}

}  // namespace qvx::host
