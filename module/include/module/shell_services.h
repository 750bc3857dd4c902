// The module shell's services (core/module_services.h): its own factories,
// its resource module, its preview picture and CpuFeatures.
#pragma once

namespace VideoEdit {

// Installs the shell's services; attach does, and so do tests that set up
// the module-wide state themselves.
void InstallShellServices();
void RemoveShellServices();

}  // namespace VideoEdit
