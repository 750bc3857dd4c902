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

// A packed row and its four planes, either way round: a step for each of
// the five pointers.
template <typename A, typename B, typename C, typename D, typename E>
struct RowShape<void (*)(A, B, C, D, E, int32_t)> {
  template <auto kBody, auto kTail, int kBlock, int kStepA, int kStepB,
            int kStepC, int kStepD, int kStepE>
  static void Run(A a, B b, C c, D d, E e, int32_t n) {
    if (n <= 0) return;
    const int32_t whole = n - n % kBlock;
    if (whole > 0) kBody(a, b, c, d, e, whole);
    if (n > whole) {
      kTail(a + ptrdiff_t{kStepA} * whole, b + ptrdiff_t{kStepB} * whole,
            c + ptrdiff_t{kStepC} * whole, d + ptrdiff_t{kStepD} * whole,
            e + ptrdiff_t{kStepE} * whole, n - whole);
    }
  }
};

// Any<Body, Tail, Block, Steps...>: a function of the body's signature,
// with one step for each of its pointers.
template <auto kBody, auto kTail, int kBlock, int... kSteps>
inline constexpr auto Any =
    &RowShape<decltype(kBody)>::template Run<kBody, kTail, kBlock, kSteps...>;

}  // namespace qvx::kernels
