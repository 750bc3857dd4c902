// Result codes of the VideoEdit family: 0 is success, negative is failure.
#pragma once

#include <cstdint>

namespace VideoEdit {

using Result = int32_t;

inline constexpr Result VED_S_OK = 0;
inline constexpr Result VED_E_UNSUPPORTED = static_cast<Result>(0x81000001u);
inline constexpr Result VED_E_INVALIDARG = static_cast<Result>(0x81000002u);
inline constexpr Result VED_E_NOT_IN_CATALOGUE =
    static_cast<Result>(0x81000006u);
inline constexpr Result VED_E_OUT_OF_RANGE = static_cast<Result>(0x83000001u);
inline constexpr Result VED_E_RESOURCE = static_cast<Result>(0x87000007u);
inline constexpr Result VED_E_SURFACE = static_cast<Result>(0x87000008u);
inline constexpr Result VED_E_PROCESS = static_cast<Result>(0x87000010u);
// The general failure of workers and kernels; the only one they report.
inline constexpr Result E_FAIL = static_cast<Result>(0x80004005u);

inline constexpr bool Failed(Result r) { return r < 0; }
inline constexpr bool Succeeded(Result r) { return r >= 0; }

}  // namespace VideoEdit
