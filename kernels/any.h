// The one tail wrapper of the vector tiers: a body that takes whole blocks
// only, and the rest handed to the next form down (which may itself be
// wrapped), so no kernel writes its own tail loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx::kernels {

template <typename Fn>
struct RowShape;

template <typename A, typename B, typename... Extra>
struct RowShape<void (*)(A, B, int32_t, Extra...)> {
  // kStepA and kStepB: bytes each pointer moves per element handled, minus
  // for an end that the kernel walks back from.
  template <auto kBody, auto kTail, int kBlock, int kStepA, int kStepB>
  static void Run(A a, B b, int32_t n, Extra... extra) {
    if (n <= 0) return;
    const int32_t whole = n - n % kBlock;
    if (whole > 0) kBody(a, b, whole, extra...);
    if (n > whole) {
      kTail(a + ptrdiff_t{kStepA} * whole, b + ptrdiff_t{kStepB} * whole,
            n - whole, extra...);
    }
  }
};

// Any<Body, Tail, Block, StepA, StepB>: a function of the body's signature.
template <auto kBody, auto kTail, int kBlock, int kStepA, int kStepB>
inline constexpr auto Any =
    &RowShape<decltype(kBody)>::template Run<kBody, kTail, kBlock, kStepA,
                                             kStepB>;

}  // namespace qvx::kernels
