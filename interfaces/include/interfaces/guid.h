// 128-bit class and interface identifiers as they cross the binary boundary.
#pragma once

#include <cstdint>
#include <cstring>

namespace VideoEdit {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16);

using IID = Guid;
using CLSID = Guid;

inline bool operator==(const Guid& a, const Guid& b) {
  return std::memcmp(&a, &b, sizeof(Guid)) == 0;
}

}  // namespace VideoEdit
