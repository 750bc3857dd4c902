// A frei0r plug-in's entry points, found as a frei0r host finds them.
#pragma once

#include <string>

// The header declares C functions without saying so to C++.
extern "C" {
#include <frei0r.h>
}

#include "platform/platform.h"

namespace qvx::test {

struct Frei0rApi {
  Platform::ModuleHandle library = nullptr;
  decltype(&f0r_init) init = nullptr;
  decltype(&f0r_deinit) deinit = nullptr;
  decltype(&f0r_get_plugin_info) info = nullptr;
  decltype(&f0r_construct) construct = nullptr;
  decltype(&f0r_destruct) destruct = nullptr;
  decltype(&f0r_update) update = nullptr;

  // Loads the file (a UTF-8 path) and finds the entry points; false, with
  // error saying what is missing, when it cannot.
  bool Load(const std::string& path, std::string& error) {
    library = Platform::LoadLibraryW(Platform::Utf8ToUtf16(path).c_str());
    if (!library) {
      error = "cannot load " + path;
      return false;
    }
    return Find("f0r_init", init, error) && Find("f0r_deinit", deinit, error) &&
           Find("f0r_get_plugin_info", info, error) &&
           Find("f0r_construct", construct, error) &&
           Find("f0r_destruct", destruct, error) &&
           Find("f0r_update", update, error);
  }

 private:
  template <typename Fn>
  bool Find(const char* name, Fn& fn, std::string& error) {
    fn = reinterpret_cast<Fn>(Platform::GetProcAddress(library, name));
    if (!fn) error = std::string("the plug-in has no ") + name;
    return fn != nullptr;
  }
};

}  // namespace qvx::test
