// The POSIX backend. Each binary links its own hidden copy, so the module
// record below is per binary; memory blocks come from the C library's one
// heap and may be freed by any binary's copy.
#include <cpuid.h>
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/pe_resources.h"
#include "platform/platform.h"

namespace Platform {

enum class ModuleKind { kSelf, kCode, kResourceData };

struct ModuleTag {
  ModuleKind kind;
};

namespace {

struct CodeModule : ModuleTag {
  void* library = nullptr;
};

struct ResourceDataModule : ModuleTag {
  std::string path;
  std::vector<uint8_t> bytes;
  pe::ResourceReader reader;
};

// Constant-initialised, so that entry points running in the binary's
// constructors can use it.
constinit ModuleTag g_self{ModuleKind::kSelf};
constinit std::atomic<bool> g_inert{false};

// Resource modules are small; anything this large is not one of ours.
constexpr std::uintmax_t kMaxResourceFile = 256u << 20;

// A file name the loader gives, made absolute as Windows reports paths.
std::string Absolute(const char* name) {
  if (name == nullptr || name[0] == 0) return {};
  char resolved[PATH_MAX];
  if (realpath(name, resolved) != nullptr) return resolved;
  return name;
}

std::string OwnPath() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&OwnPath), &info,
              reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
    return {};
  }
  // The main program's link map has no name, and dladdr reports argv[0]
  // for it, which need not be a path at all.
  if (map != nullptr && (map->l_name == nullptr || map->l_name[0] == 0)) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
  }
  return Absolute(info.dli_fname);
}

std::string CodeModulePath(void* library) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    return {};
  }
  if (map->l_name == nullptr || map->l_name[0] == 0) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
  }
  return Absolute(map->l_name);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kMaxResourceFile) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out->resize(static_cast<size_t>(size));
  file.read(reinterpret_cast<char*>(out->data()),
            static_cast<std::streamsize>(size));
  return static_cast<std::uintmax_t>(file.gcount()) == size;
}

bool StartsLikePe(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char magic[2] = {};
  const size_t n = std::fread(magic, 1, 2, file);
  std::fclose(file);
  return n == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

const pe::ResourceReader* ReaderOf(ModuleHandle module) {
  if (module == nullptr || module->kind != ModuleKind::kResourceData) {
    return nullptr;
  }
  return &static_cast<ResourceDataModule*>(module)->reader;
}

// Global memory: a 16-byte header holding the size, then the bytes.
constexpr size_t kGlobalHeader = 16;

unsigned char* GlobalBlock(GlobalHandle handle) {
  return static_cast<unsigned char*>(handle) - kGlobalHeader;
}

static_assert(sizeof(std::mutex) <= sizeof(CriticalSection::storage));
static_assert(alignof(std::mutex) <= alignof(CriticalSection));

std::mutex* MutexOf(CriticalSection* section) {
  return std::launder(reinterpret_cast<std::mutex*>(section->storage));
}

}  // namespace

// ---------------------------------------------------------------- modules

ModuleHandle CurrentModule() { return &g_self; }

uint32_t GetModuleFileNameW(ModuleHandle module, WChar* buffer,
                            uint32_t capacity) {
  if (module == nullptr || buffer == nullptr || capacity == 0) return 0;
  std::string path;
  try {
    switch (module->kind) {
      case ModuleKind::kSelf:
        path = OwnPath();
        break;
      case ModuleKind::kCode:
        path = CodeModulePath(static_cast<CodeModule*>(module)->library);
        break;
      case ModuleKind::kResourceData:
        path = static_cast<ResourceDataModule*>(module)->path;
        break;
    }
    if (path.empty()) return 0;
    const WString text = Utf8ToUtf16(path);
    const uint32_t n = static_cast<uint32_t>(
        std::min<size_t>(text.size(), size_t{capacity} - 1));
    std::memcpy(buffer, text.data(), n * sizeof(WChar));
    buffer[n] = 0;
    return n;
  } catch (...) {
    return 0;
  }
}

ModuleHandle LoadLibraryW(const WChar* path) {
  if (path == nullptr || path[0] == 0) return nullptr;
  try {
    const std::string name = Utf16ToUtf8(WStringView(path, wcslen16(path)));
    if (StartsLikePe(name)) {
      // A PE image is only ever data here: its resources are read, its
      // code (if any) never runs.
      auto module = std::make_unique<ResourceDataModule>();
      module->kind = ModuleKind::kResourceData;
      if (!ReadWholeFile(name, &module->bytes)) return nullptr;
      if (!module->reader.Parse(module->bytes.data(), module->bytes.size())) {
        return nullptr;
      }
      module->path = std::filesystem::absolute(name).lexically_normal();
      return module.release();
    }
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    auto* module = new (std::nothrow) CodeModule;
    if (module == nullptr) {
      dlclose(library);
      return nullptr;
    }
    module->kind = ModuleKind::kCode;
    module->library = library;
    return module;
  } catch (...) {
    return nullptr;
  }
}

bool FreeLibrary(ModuleHandle module) {
  if (module == nullptr) return false;
  switch (module->kind) {
    case ModuleKind::kSelf:
      return false;  // not loaded by us
    case ModuleKind::kCode: {
      auto* code = static_cast<CodeModule*>(module);
      const bool closed = dlclose(code->library) == 0;
      delete code;
      return closed;
    }
    case ModuleKind::kResourceData:
      delete static_cast<ResourceDataModule*>(module);
      return true;
  }
  return false;
}

void* GetProcAddress(ModuleHandle module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  switch (module->kind) {
    case ModuleKind::kCode:
      return dlsym(static_cast<CodeModule*>(module)->library, name);
    case ModuleKind::kSelf: {
      Dl_info info{};
      link_map* map = nullptr;
      if (dladdr1(reinterpret_cast<void*>(&OwnPath), &info,
                  reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
          map == nullptr) {
        return nullptr;
      }
      const bool isProgram = map->l_name == nullptr || map->l_name[0] == 0;
      void* self =
          dlopen(isProgram ? nullptr : map->l_name, RTLD_NOW | RTLD_NOLOAD);
      if (self == nullptr) return nullptr;
      void* symbol = dlsym(self, name);
      dlclose(self);
      return symbol;
    }
    case ModuleKind::kResourceData:
      return nullptr;
  }
  return nullptr;
}

// -------------------------------------------------------------- resources

// A resource handle is the address of the resource's data entry inside its
// module's image; a loaded resource is the address of its bytes.
ResourceHandle FindResourceW(ModuleHandle module, uint16_t id, uint16_t type) {
  const pe::ResourceReader* reader = ReaderOf(module);
  if (reader == nullptr) return nullptr;
  const uint8_t* entry = reader->FindEntry(type, id);
  pe::ByteSpan span;
  if (!reader->EntryData(entry, &span)) return nullptr;
  return reinterpret_cast<ResourceHandle>(const_cast<uint8_t*>(entry));
}

LoadedResource LoadResource(ModuleHandle module, ResourceHandle resource) {
  const pe::ResourceReader* reader = ReaderOf(module);
  if (reader == nullptr || resource == nullptr) return nullptr;
  pe::ByteSpan span;
  if (!reader->EntryData(reinterpret_cast<const uint8_t*>(resource), &span)) {
    return nullptr;
  }
  // A zero-sized resource still needs a non-null answer; its address is
  // inside the image either way.
  return reinterpret_cast<LoadedResource>(const_cast<uint8_t*>(span.data));
}

const void* LockResource(LoadedResource loaded) { return loaded; }

uint32_t SizeofResource(ModuleHandle module, ResourceHandle resource) {
  const pe::ResourceReader* reader = ReaderOf(module);
  if (reader == nullptr || resource == nullptr) return 0;
  pe::ByteSpan span;
  if (!reader->EntryData(reinterpret_cast<const uint8_t*>(resource), &span)) {
    return 0;
  }
  return static_cast<uint32_t>(span.size);
}

int32_t LoadStringW(ModuleHandle module, uint32_t id, WChar* buffer,
                    int32_t capacity) {
  if (buffer == nullptr || capacity < 1) return 0;
  buffer[0] = 0;
  const pe::ResourceReader* reader = ReaderOf(module);
  if (reader == nullptr) return 0;
  const uint8_t* units = nullptr;
  uint16_t length = 0;
  // As on Windows, the identifier's low word names the string.
  if (!reader->FindString(static_cast<uint16_t>(id & 0xFFFF), &units,
                          &length)) {
    return 0;
  }
  const int32_t n = std::min<int32_t>(length, capacity - 1);
  for (int32_t i = 0; i < n; ++i) {
    buffer[i] = static_cast<WChar>(units[2 * i] | (units[2 * i + 1] << 8));
  }
  buffer[n] = 0;
  return n;
}

// ---------------------------------------------------------- global memory

GlobalHandle GlobalAlloc(uint32_t flags, size_t bytes) {
  if (bytes > SIZE_MAX - kGlobalHeader) return nullptr;
  auto* block = static_cast<unsigned char*>(
      (flags & kGmemZeroInit) != 0 ? std::calloc(1, kGlobalHeader + bytes)
                                   : std::malloc(kGlobalHeader + bytes));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, kGlobalHeader);
  std::memcpy(block, &bytes, sizeof bytes);
  return block + kGlobalHeader;
}

void* GlobalLock(GlobalHandle handle) { return handle; }

// Windows answers false once the lock count is back at zero, which after
// the one lock that callers take is every time.
bool GlobalUnlock(GlobalHandle /*handle*/) { return false; }

GlobalHandle GlobalFree(GlobalHandle handle) {
  if (handle != nullptr) std::free(GlobalBlock(handle));
  return nullptr;
}

size_t GlobalSize(GlobalHandle handle) {
  if (handle == nullptr) return 0;
  size_t bytes = 0;
  std::memcpy(&bytes, GlobalBlock(handle), sizeof bytes);
  return bytes;
}

// ------------------------------------------------------------------- BSTR

// The block: a 32-bit byte count, the text, a terminating zero.
constexpr size_t kBstrPrefix = sizeof(uint32_t);

BSTR SysAllocStringLen(const WChar* text, uint32_t length) {
  // The byte count must fit its 32 bits, terminator and prefix included.
  if (length > (UINT32_MAX - kBstrPrefix - sizeof(WChar)) / sizeof(WChar)) {
    return nullptr;
  }
  const size_t bytes = size_t{length} * sizeof(WChar);
  auto* block = static_cast<unsigned char*>(
      std::calloc(1, kBstrPrefix + bytes + sizeof(WChar)));
  if (block == nullptr) return nullptr;
  const uint32_t count = static_cast<uint32_t>(bytes);
  std::memcpy(block, &count, sizeof count);
  auto* result = reinterpret_cast<BSTR>(block + kBstrPrefix);
  if (text != nullptr) std::memcpy(result, text, bytes);
  return result;
}

BSTR SysAllocString(const WChar* text) {
  if (text == nullptr) return nullptr;
  const size_t length = wcslen16(text);
  if (length > UINT32_MAX) return nullptr;
  return SysAllocStringLen(text, static_cast<uint32_t>(length));
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  std::free(reinterpret_cast<unsigned char*>(text) - kBstrPrefix);
}

uint32_t SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t count = 0;
  std::memcpy(&count, reinterpret_cast<unsigned char*>(text) - kBstrPrefix,
              sizeof count);
  return count / sizeof(WChar);
}

// ------------------------------------------------------- critical section

void VomInitCriticalSection(CriticalSection* section) {
  new (section->storage) std::mutex;
}

void VomEnterCriticalSection(CriticalSection* section) {
  MutexOf(section)->lock();
}

void VomLeaveCriticalSection(CriticalSection* section) {
  MutexOf(section)->unlock();
}

void VomDeleteCriticalSection(CriticalSection* section) {
  MutexOf(section)->~mutex();
}

// ------------------------------------------------------------------ CPUID

CpuidRegisters Cpuid(uint32_t leaf) {
  CpuidRegisters r{0, 0, 0, 0};
  // Leaves beyond the processor's highest answer zeros.
  if (__get_cpuid(leaf, &r.eax, &r.ebx, &r.ecx, &r.edx) == 0) {
    return CpuidRegisters{0, 0, 0, 0};
  }
  return r;
}

CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) {
  CpuidRegisters r{0, 0, 0, 0};
  if (__get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx) == 0) {
    return CpuidRegisters{0, 0, 0, 0};
  }
  return r;
}

uint64_t Xgetbv(uint32_t index) {
  uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
  return (uint64_t{hi} << 32) | lo;
}

// ---------------------------------------------------- page-end memory

namespace {
size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
size_t PagesFor(size_t bytes) {
  const size_t page = PageSize();
  return (bytes + page - 1) / page * page;
}
}  // namespace

void* AllocPageEnd(size_t bytes) {
  const size_t body = PagesFor(bytes);
  const size_t total = body + PageSize();
  void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  auto* base = static_cast<uint8_t*>(map);
  if (mprotect(base + body, PageSize(), PROT_NONE) != 0) {
    munmap(map, total);
    return nullptr;
  }
  return base + (body - bytes);
}

void FreePageEnd(void* block, size_t bytes) {
  if (block == nullptr) return;
  const size_t body = PagesFor(bytes);
  auto* base = static_cast<uint8_t*>(block) - (body - bytes);
  munmap(base, body + PageSize());
}

// -------------------------------------------------------- the entry point

namespace detail {

void RunAttach(EntryPoint entry) {
  if (!entry(CurrentModule(), 1, nullptr)) {
    // As Windows does for a failed attach: detach at once; the module then
    // stays loaded but inert.
    entry(CurrentModule(), 0, nullptr);
    g_inert.store(true);
  }
}

void RunDetach(EntryPoint entry) {
  if (!g_inert.load()) entry(CurrentModule(), 0, nullptr);
}

}  // namespace detail

bool ModuleIsInert() { return g_inert.load(); }

}  // namespace Platform
