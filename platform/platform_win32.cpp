// The Win32 backend: the real API, with the few guards the shared header
// promises on top of it. The only file that sees <windows.h>.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// BSTR functions; needs the declarations of <windows.h> first.
#include <oleauto.h>

#include <cpuid.h>

#include <cstring>

#include "platform/platform.h"

namespace Platform {

// Passes the Platform interface through to Win32, with handles being the native ones under another
// type, so no records are kept on this side. Most wrappers settle null arguments before the system
// sees them and turn its failure results into the interface's zero, null or terminated-buffer
// answers. A critical section is built in place inside the caller's storage, which is why its size
// and alignment are asserted here; it must be initialised before it is entered and deleted last.
// Page-end blocks are the one facility with a layout of its own, and freeing one needs the same
// byte count that allocated it.
static_assert(sizeof(CRITICAL_SECTION) <= sizeof(CriticalSection::storage));
static_assert(alignof(CRITICAL_SECTION) <= alignof(CriticalSection));
static_assert(sizeof(WChar) == sizeof(WCHAR));

namespace {

HMODULE Native(ModuleHandle module) {
  return reinterpret_cast<HMODULE>(module);
}

// The native object lives in these bytes, so a CriticalSection must not be copied or moved between
// its initialisation and its deletion.
CRITICAL_SECTION* NativeSection(CriticalSection* section) {
  return reinterpret_cast<CRITICAL_SECTION*>(section->storage);
}

}  // namespace

// ---------------------------------------------------------------- modules

ModuleHandle CurrentModule() {
  // Looking up by address finds the DLL holding this code, where a null name would give the
  // process's executable. No reference is taken, so the result must not be released with
  // FreeLibrary.
  HMODULE self = nullptr;
  // Any address inside this binary names it; this function's will do.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&CurrentModule), &self)) {
    return nullptr;
  }
  return reinterpret_cast<ModuleHandle>(self);
}

uint32_t GetModuleFileNameW(ModuleHandle module, WChar* buffer,
                            uint32_t capacity) {
  if (module == nullptr || buffer == nullptr || capacity == 0) return 0;
  const DWORD n = ::GetModuleFileNameW(Native(module), buffer, capacity);
  if (n == 0) {
    buffer[0] = 0;
    return 0;
  }
  // A truncated name comes back as capacity, not always terminated.
  if (n >= capacity) {
    // With capacity 4 and a longer path, the call returns 4; the cut name keeps three units and 3
    // is returned. A caller cannot tell this from a name that fits exactly.
    buffer[capacity - 1] = 0;
    return capacity - 1;
  }
  return n;
}

ModuleHandle LoadLibraryW(const WChar* path) {
  if (path == nullptr) return nullptr;
  return reinterpret_cast<ModuleHandle>(::LoadLibraryW(path));
}

bool FreeLibrary(ModuleHandle module) {
  if (module == nullptr) return false;
  return ::FreeLibrary(Native(module)) != 0;
}

void* GetProcAddress(ModuleHandle module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  const FARPROC proc = ::GetProcAddress(Native(module), name);
  void* address = nullptr;
  static_assert(sizeof proc == sizeof address);
  // Copying the bits avoids a direct cast from function to object pointer, which C++ supports only
  // conditionally; a failed lookup stays null.
  std::memcpy(&address, &proc, sizeof address);
  return address;
}

// -------------------------------------------------------------- resources

ResourceHandle FindResourceW(ModuleHandle module, uint16_t id, uint16_t type) {
  // Win32 would take a null module as the process's executable and search that instead.
  if (module == nullptr) return nullptr;
  return reinterpret_cast<ResourceHandle>(::FindResourceW(
      Native(module), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type)));
}

LoadedResource LoadResource(ModuleHandle module, ResourceHandle resource) {
  if (module == nullptr || resource == nullptr) return nullptr;
  return reinterpret_cast<LoadedResource>(
      ::LoadResource(Native(module), reinterpret_cast<HRSRC>(resource)));
}

const void* LockResource(LoadedResource loaded) {
  if (loaded == nullptr) return nullptr;
  return ::LockResource(reinterpret_cast<HGLOBAL>(loaded));
}

uint32_t SizeofResource(ModuleHandle module, ResourceHandle resource) {
  if (module == nullptr || resource == nullptr) return 0;
  return ::SizeofResource(Native(module), reinterpret_cast<HRSRC>(resource));
}

int32_t LoadStringW(ModuleHandle module, uint32_t id, WChar* buffer,
                    int32_t capacity) {
  // A capacity of 0 would make the original hand out a pointer into the
  // resource instead of copying.
  if (buffer == nullptr || capacity < 1) return 0;
  // Cleared before the next check, so that its early return also leaves a terminated string.
  buffer[0] = 0;
  // Room for the terminator only: not every implementation writes it.
  if (capacity == 1 || module == nullptr) return 0;
  const int n =
      ::LoadStringW(reinterpret_cast<HINSTANCE>(module), id, buffer, capacity);
  if (n <= 0) {
    buffer[0] = 0;
    return 0;
  }
  return n;
}

// ---------------------------------------------------------- global memory

GlobalHandle GlobalAlloc(uint32_t flags, size_t bytes) {
  // If the flags ask for movable memory, the result is not an address and must go through
  // GlobalLock before use.
  return ::GlobalAlloc(flags, bytes);
}

void* GlobalLock(GlobalHandle handle) {
  if (handle == nullptr) return nullptr;
  return ::GlobalLock(handle);
}

bool GlobalUnlock(GlobalHandle handle) {
  if (handle == nullptr) return false;
  // False is also the normal answer when the last lock is released, so it does not by itself mean
  // failure.
  return ::GlobalUnlock(handle) != 0;
}

GlobalHandle GlobalFree(GlobalHandle handle) {
  if (handle == nullptr) return nullptr;
  // Null means success; on failure the handle comes back and the caller still owns it.
  return ::GlobalFree(handle);
}

size_t GlobalSize(GlobalHandle handle) {
  if (handle == nullptr) return 0;
  // This may exceed the size requested, since the heap can round up.
  return ::GlobalSize(handle);
}

// ------------------------------------------------------------------- BSTR

BSTR SysAllocStringLen(const WChar* text, uint32_t length) {
  // The length counts units, so embedded zeros are copied. With null text the characters are left
  // unset for the caller to fill.
  return ::SysAllocStringLen(text, length);
}

BSTR SysAllocString(const WChar* text) {
  if (text == nullptr) return nullptr;
  return ::SysAllocString(text);
}

void SysFreeString(BSTR text) {
  if (text != nullptr) ::SysFreeString(text);
}

uint32_t SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  return ::SysStringLen(text);
}

// ------------------------------------------------------- critical section

void VomInitCriticalSection(CriticalSection* section) {
  ::InitializeCriticalSection(NativeSection(section));
}

// The owning thread may enter again here, but the POSIX backend uses std::mutex, which forbids
// that, so portable callers must not nest.
void VomEnterCriticalSection(CriticalSection* section) {
  ::EnterCriticalSection(NativeSection(section));
}

void VomLeaveCriticalSection(CriticalSection* section) {
  ::LeaveCriticalSection(NativeSection(section));
}

void VomDeleteCriticalSection(CriticalSection* section) {
  ::DeleteCriticalSection(NativeSection(section));
}

// ------------------------------------------------------------------ CPUID

CpuidRegisters Cpuid(uint32_t leaf) {
  CpuidRegisters r{0, 0, 0, 0};
  if (__get_cpuid(leaf, &r.eax, &r.ebx, &r.ecx, &r.edx) == 0) {
    return CpuidRegisters{0, 0, 0, 0};
  }
  return r;
}

CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) {
  CpuidRegisters r{0, 0, 0, 0};
  // Only the leaf is checked against the processor's maximum; the subleaf is passed on as given.
  if (__get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx) == 0) {
    return CpuidRegisters{0, 0, 0, 0};
  }
  return r;
}

// The instruction faults unless the system has enabled XSAVE, so callers must first check the
// OSXSAVE bit of CPUID leaf 1.
uint64_t Xgetbv(uint32_t index) {
  uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
  return (uint64_t{hi} << 32) | lo;
}

// ---------------------------------------------------- page-end memory

namespace {
size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}
// Rounds up to whole pages: with 4096-byte pages, 1 gives 4096, 4096 stays and 4097 gives 8192.
size_t PagesFor(size_t bytes) {
  const size_t page = PageSize();
  return (bytes + page - 1) / page * page;
}
}  // namespace

// The block ends exactly where an inaccessible page begins, so touching one byte past it faults.
// For 100 bytes and 4096-byte pages, the result is base + 3996 and the guard starts at base +
// 4096. The address is therefore only as aligned as the size allows.
void* AllocPageEnd(size_t bytes) {
  const size_t body = PagesFor(bytes);
  auto* base = static_cast<uint8_t*>(VirtualAlloc(
      nullptr, body + PageSize(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (base == nullptr) return nullptr;
  DWORD old = 0;
  if (!VirtualProtect(base + body, PageSize(), PAGE_NOACCESS, &old)) {
    VirtualFree(base, 0, MEM_RELEASE);
    return nullptr;
  }
  return base + (body - bytes);
}

void FreePageEnd(void* block, size_t bytes) {
  if (block == nullptr) return;
  // Releasing needs the exact base of the reservation and a size of 0. A different byte count from
  // the allocation's could give the wrong base.
  auto* base = static_cast<uint8_t*>(block) - (PagesFor(bytes) - bytes);
  VirtualFree(base, 0, MEM_RELEASE);
}

// -------------------------------------------------------- the entry point

// The loader calls DllMain itself and unloads a module whose attach fails,
// so these are never needed here; they keep the interface whole.
namespace detail {

void RunAttach(EntryPoint entry) {
  // Reason 1 is attach and 0 is detach; a refused attach is followed at once by a detach so the
  // entry point can undo partial work.
  if (!entry(CurrentModule(), 1, nullptr)) entry(CurrentModule(), 0, nullptr);
}

void RunDetach(EntryPoint entry) { entry(CurrentModule(), 0, nullptr); }

}  // namespace detail

bool ModuleIsInert() { return false; }

}  // namespace Platform
