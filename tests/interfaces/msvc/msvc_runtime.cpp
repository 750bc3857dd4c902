// What the host's objects need of a C++ runtime for Microsoft's ABI, which
// this machine has none of: operator new and delete under that ABI's names,
// and the hooks that the standard library's headers call instead of
// throwing when built without exceptions. The C functions beneath them are
// the C runtime's, whose calls are the same under either ABI.
#include <cstdio>
#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) std::abort();
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace std {

[[noreturn]] void __throw_length_error(const char* what) {
  std::fprintf(stderr, "length error: %s\n", what);
  std::abort();
}
[[noreturn]] void __throw_bad_alloc() {
  std::fprintf(stderr, "out of memory\n");
  std::abort();
}

}  // namespace std
