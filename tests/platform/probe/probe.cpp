// A small code library for the module tests: it records what its entry
// point saw and reports what its own copy of the platform layer answers.
#include <cstdint>

#include "platform/platform.h"

#ifndef QVX_PROBE_ATTACH_RESULT
#define QVX_PROBE_ATTACH_RESULT true
#endif

namespace {

char g_events[16] = {};
int g_eventCount = 0;
// A log of the loader's, which outlives this library's unloading.
char* g_sharedLog = nullptr;
int g_sharedCapacity = 0;
Platform::ModuleHandle g_instance = nullptr;

void Record(char event) {
  if (g_eventCount + 1 < static_cast<int>(sizeof g_events)) {
    g_events[g_eventCount++] = event;
  }
  if (g_sharedLog != nullptr && g_eventCount < g_sharedCapacity) {
    g_sharedLog[g_eventCount - 1] = event;
    g_sharedLog[g_eventCount] = 0;
  }
}

bool Entry(Platform::ModuleHandle instance, uint32_t reason, void*) {
  if (reason == 1) {
    g_instance = instance;
    Record('A');
    return QVX_PROBE_ATTACH_RESULT;
  }
  if (reason == 0) Record('D');
  return true;
}

}  // namespace

QVX_DEFINE_DLL_ENTRY_POINT(Entry)

extern "C" {

QVX_EXPORT const char* ProbeEvents() { return g_events; }

// Events so far go into log (capacity bytes) and every later one too.
QVX_EXPORT void ProbeShareLog(char* log, int capacity) {
  if (log == nullptr || capacity <= g_eventCount) return;
  for (int i = 0; i <= g_eventCount; ++i) log[i] = g_events[i];
  g_sharedLog = log;
  g_sharedCapacity = capacity;
}

QVX_EXPORT int ProbeIsInert() { return Platform::ModuleIsInert() ? 1 : 0; }

QVX_EXPORT int ProbeInstanceIsCurrentModule() {
  return g_instance != nullptr && g_instance == Platform::CurrentModule();
}

// Whether the library finds its own export through its own handle.
QVX_EXPORT int ProbeFindsOwnExport() {
  void* found = Platform::GetProcAddress(Platform::CurrentModule(),
                                         "ProbeFindsOwnExport");
  return found == reinterpret_cast<void*>(&ProbeFindsOwnExport) ? 1 : 0;
}

QVX_EXPORT uint32_t ProbeOwnPath(Platform::WChar* buffer, uint32_t capacity) {
  return Platform::GetModuleFileNameW(Platform::CurrentModule(), buffer,
                                      capacity);
}

}  // extern "C"
