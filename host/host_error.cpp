/*
 * Gives a result code as text for error messages: its name, where the switch knows it, followed by
 * the eight-digit hexadecimal value, or that value alone.
 */
#include "host/host_error.h"

#include <cstdio>

#include "interfaces/result_codes.h"

namespace qvx::host {

std::string ResultText(int32_t result) {
  using namespace VideoEdit;
  const char* name = nullptr;
  switch (result) {
    case VED_S_OK:
      name = "success";
      break;
    case VED_E_UNSUPPORTED:
      name = "VED_E_UNSUPPORTED";
      break;
    case VED_E_INVALIDARG:
      name = "VED_E_INVALIDARG";
      break;
    case VED_E_NOT_IN_CATALOGUE:
      name = "VED_E_NOT_IN_CATALOGUE";
      break;
    case VED_E_OUT_OF_RANGE:
      name = "VED_E_OUT_OF_RANGE";
      break;
    case VED_E_RESOURCE:
      name = "VED_E_RESOURCE";
      break;
    case VED_E_SURFACE:
      name = "VED_E_SURFACE";
      break;
    case VED_E_PROCESS:
      name = "VED_E_PROCESS";
      break;
    case E_FAIL:
      name = "E_FAIL";
      break;
    default:
      break;
  }
  char hex[16];
  // The cast shows negative codes as their 32-bit pattern, so -1 prints as 0xFFFFFFFF; ten
  // characters and the terminator fit in hex.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(result));
  return name ? std::string(name) + " " + hex : std::string(hex);
}

}  // namespace qvx::host
