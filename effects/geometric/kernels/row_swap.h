// The row exchanges with the scratch block handed in, so that a surface
// kernel can obtain its one block before it writes anything.
#pragma once

#include <cstdint>

namespace VideoEdit::detail {

// scratch holds at least len bytes.
void SwapRowsThrough(uint8_t* scratch, uint8_t* lower, uint8_t* upper,
                     int32_t pairs, int32_t len, int32_t pitch);
// scratch holds at least len mod 16 bytes.
void SwapRowsThroughSse2(uint8_t* scratch, uint8_t* lower, uint8_t* upper,
                         int32_t pairs, int32_t len, int32_t pitch);

}  // namespace VideoEdit::detail
