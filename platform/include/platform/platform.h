// The platform layer: everything that differs between Windows and POSIX.
// Module, surface library, host and tests reach the system only through
// this header; no other file tests for the platform.
//
// Names follow the Windows facilities they stand for, inside the namespace
// Platform, so that code reads like the Win32 it mirrors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(_WIN32)
#define QVX_PLATFORM_WINDOWS 1
// Exports come from .def files on Windows.
#define QVX_EXPORT
#define VTEXT(s) L##s
namespace Platform {
using WChar = wchar_t;
inline constexpr WChar kPathSeparator = L'\\';
}  // namespace Platform
#else
#define QVX_PLATFORM_POSIX 1
#define QVX_EXPORT __attribute__((visibility("default")))
#define VTEXT(s) u##s
namespace Platform {
using WChar = char16_t;
inline constexpr WChar kPathSeparator = u'/';
}  // namespace Platform
#endif

namespace Platform {

static_assert(sizeof(WChar) == 2, "text at the binary boundary is UTF-16");

using WString = std::basic_string<WChar>;
using WStringView = std::basic_string_view<WChar>;

// ---------------------------------------------------------------- modules

struct ModuleTag;
using ModuleHandle = ModuleTag*;

// Longest path the module's fixed buffers hold, as Windows' MAX_PATH.
inline constexpr uint32_t kMaxPath = 260;

// The binary (executable or shared library) that this copy of the platform
// layer is linked into.
ModuleHandle CurrentModule();

// As GetModuleFileNameW: writes at most capacity - 1 units and a terminator,
// returns the units written without the terminator, 0 on failure.
uint32_t GetModuleFileNameW(ModuleHandle module, WChar* buffer,
                            uint32_t capacity);

// Loads a code library, or a resource-only PE module; on POSIX the latter is
// read as data and never executed. Null on failure.
ModuleHandle LoadLibraryW(const WChar* path);
bool FreeLibrary(ModuleHandle module);
// Null for resource-only modules and unknown names.
void* GetProcAddress(ModuleHandle module, const char* name);

// -------------------------------------------------------------- resources

inline constexpr uint16_t kResourceTypeBitmap = 2;  // RT_BITMAP
inline constexpr uint16_t kResourceTypeString = 6;  // RT_STRING

struct ResourceTag;
using ResourceHandle = ResourceTag*;
struct LoadedResourceTag;
using LoadedResource = LoadedResourceTag*;

// As FindResourceW with integer identifier and type; null when absent.
ResourceHandle FindResourceW(ModuleHandle module, uint16_t id, uint16_t type);
LoadedResource LoadResource(ModuleHandle module, ResourceHandle resource);
const void* LockResource(LoadedResource loaded);
uint32_t SizeofResource(ModuleHandle module, ResourceHandle resource);

// As LoadStringW with a buffer: copies at most capacity - 1 units and a
// terminator, returns the units copied. A capacity below 1 copies nothing
// and returns 0 (it never hands out a pointer into the resource).
int32_t LoadStringW(ModuleHandle module, uint32_t id, WChar* buffer,
                    int32_t capacity);

// ---------------------------------------------------------- global memory

using GlobalHandle = void*;
inline constexpr uint32_t kGmemMoveable = 0x0002;
inline constexpr uint32_t kGmemZeroInit = 0x0040;

GlobalHandle GlobalAlloc(uint32_t flags, size_t bytes);
void* GlobalLock(GlobalHandle handle);
bool GlobalUnlock(GlobalHandle handle);
// Null on success, as the original.
GlobalHandle GlobalFree(GlobalHandle handle);
// 0 for a null handle.
size_t GlobalSize(GlobalHandle handle);

// ------------------------------------------------------------------- BSTR

using BSTR = WChar*;

// Null when memory cannot be had.
BSTR SysAllocStringLen(const WChar* text, uint32_t length);
BSTR SysAllocString(const WChar* text);
void SysFreeString(BSTR text);  // ignores null
uint32_t SysStringLen(BSTR text);

// ------------------------------------------------------- critical section

// An embeddable mutual-exclusion lock; its storage holds the backend's own
// record (CRITICAL_SECTION on Windows, std::mutex on POSIX).
struct CriticalSection {
  alignas(16) unsigned char storage[64];
};

void VomInitCriticalSection(CriticalSection* section);
void VomEnterCriticalSection(CriticalSection* section);
void VomLeaveCriticalSection(CriticalSection* section);
void VomDeleteCriticalSection(CriticalSection* section);

// Holds a critical section for a scope, so every way out leaves it.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection* section) : section_(section) {
    VomEnterCriticalSection(section_);
  }
  ~CriticalSectionLock() { VomLeaveCriticalSection(section_); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection* section_;
};

// ------------------------------------------------------------------ CPUID

struct CpuidRegisters {
  uint32_t eax, ebx, ecx, edx;
};
CpuidRegisters Cpuid(uint32_t leaf);
// A leaf with a subleaf in ECX (leaf 7 and beyond).
CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf);
// XGETBV: the extended control register `index` (0: which register states
// the system saves). Only valid when CPUID leaf 1 reports OSXSAVE.
uint64_t Xgetbv(uint32_t index);

// ---------------------------------------------------- page-end memory

// `bytes` bytes ending exactly where a page the process may neither read
// nor write begins, so the first access past the end faults. For tests of
// kernels that must stay inside their buffers. Null when it can't be had.
void* AllocPageEnd(size_t bytes);
// Frees a block of AllocPageEnd with the same size; ignores null.
void FreePageEnd(void* block, size_t bytes);

// ---------------------------------------------- UTF-16 text (own helpers)

// These behave as the documented C runtime and Win32 originals, on both
// platforms alike.
size_t wcslen16(const WChar* text);
// _wcsicmp in the default locale: only A to Z fold to lower case.
int _wcsicmp(const WChar* a, const WChar* b);
// lstrcmpW for equality and order of plain text: case-sensitive.
int lstrcmpW(const WChar* a, const WChar* b);
// _wtoi/_wtol: optional white space, optional sign, decimal digits; 0 when
// there are none. Out-of-range values saturate as strtol does.
int _wtoi(const WChar* text);
long _wtol(const WChar* text);
// wcscpy_s: 0 on success; on a null argument or a source that does not fit,
// an error number and (when possible) an empty destination.
int wcscpy_s(WChar* dest, size_t capacity, const WChar* source);
// _wsplitpath: any of the out buffers may be null. Buffers must hold
// kMaxDrive, kMaxDir, kMaxFname and kMaxExt units. Both '\\' and '/' separate.
inline constexpr size_t kMaxDrive = 3;
inline constexpr size_t kMaxDir = 256;
inline constexpr size_t kMaxFname = 256;
inline constexpr size_t kMaxExt = 256;
void _wsplitpath(const WChar* path, WChar* drive, WChar* dir, WChar* fname,
                 WChar* ext);

// Path arithmetic, the one place it lives. Cuts the path after its last
// separator (keepSeparator) or at it; returns false when there is none.
bool RemoveLastPathComponent(WString& path, bool keepSeparator);

// UTF-8 <-> UTF-16 for file names and console text. Invalid input units are
// replaced by U+FFFD.
WString Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(WStringView text);

// -------------------------------------------------------- the entry point

namespace detail {
using EntryPoint = bool (*)(ModuleHandle instance, uint32_t reason,
                            void* reserved);
void RunAttach(EntryPoint entry);
void RunDetach(EntryPoint entry);
}  // namespace detail

// True once a failed attach has run detach: the module is then inert and
// its exports answer E_FAIL. Always false where the loader refuses such a
// module (Windows).
bool ModuleIsInert();

}  // namespace Platform

// Defines the shared library's entry point around `fn`, a
// bool(Platform::ModuleHandle, uint32_t reason, void*) with the Windows
// reason codes (1 attach, 0 detach, 2 and 3 thread attach and detach).
#if defined(QVX_PLATFORM_WINDOWS)
#define QVX_DEFINE_DLL_ENTRY_POINT(fn)                                   \
  extern "C" int __stdcall DllMain(void* instance, unsigned long reason, \
                                   void* reserved) {                     \
    return fn(reinterpret_cast<Platform::ModuleHandle>(instance),        \
              static_cast<uint32_t>(reason), reserved)                   \
               ? 1                                                       \
               : 0;                                                      \
  }
#else
#define QVX_DEFINE_DLL_ENTRY_POINT(fn)                        \
  __attribute__((constructor)) static void QvxEntryAttach() { \
    Platform::detail::RunAttach(fn);                          \
  }                                                           \
  __attribute__((destructor)) static void QvxEntryDetach() {  \
    Platform::detail::RunDetach(fn);                          \
  }
#endif
