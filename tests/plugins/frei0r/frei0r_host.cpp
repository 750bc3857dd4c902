// A small frei0r host of the tests' own, where ffmpeg's and MLT's filters
// cannot reach: several instances on threads at once, sizes outside
// frei0r's multiples of 8, and what f0r_get_plugin_info says.
//
//   frei0r_host info PLUGIN
//   frei0r_host run PLUGIN WIDTH HEIGHT INSTANCES IN.rgba OUT.rgba
//
// `run` hands frame i of the raw RGBA input to instance i % INSTANCES, each
// instance on a thread of its own, and writes the results in frame order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/plugins/frei0r/frei0r_api.h"

namespace {

using Plugin = qvx::test::Frei0rApi;

bool Load(const std::string& path, Plugin& p) {
  std::string error;
  if (p.Load(path, error)) return true;
  std::cerr << "frei0r_host: " << error << "\n";
  return false;
}

int Info(const Plugin& p) {
  f0r_plugin_info_t info{};
  p.info(&info);
  std::cout << "name: " << (info.name ? info.name : "(null)") << "\n"
            << "type: " << info.plugin_type << "\n"
            << "color model: " << info.color_model << "\n"
            << "frei0r version: " << info.frei0r_version << "\n"
            << "params: " << info.num_params << "\n"
            << "explanation: "
            << (info.explanation ? info.explanation : "(null)") << "\n";
  return 0;
}

int Run(const Plugin& p, char** args) {
  const unsigned width = unsigned(std::strtoul(args[0], nullptr, 10));
  const unsigned height = unsigned(std::strtoul(args[1], nullptr, 10));
  const int instances = std::atoi(args[2]);
  if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
      instances < 1 || instances > 16) {
    std::cerr << "frei0r_host: impossible size or instance count\n";
    return 2;
  }
  std::ifstream in(args[3], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const size_t pixels = size_t(width) * height;
  if (bytes.empty() || bytes.size() % (pixels * 4) != 0) {
    std::cerr << "frei0r_host: " << args[3]
              << " is no whole number of frames of that size\n";
    return 1;
  }
  const size_t frames = bytes.size() / (pixels * 4);
  // frei0r frames are 32-bit words, 16-byte aligned; vectors of uint32_t
  // from the heap are.
  std::vector<std::vector<uint32_t>> source(frames), result(frames);
  for (size_t f = 0; f < frames; ++f) {
    source[f].resize(pixels);
    result[f].resize(pixels);
    std::copy_n(bytes.data() + f * pixels * 4, pixels * 4,
                reinterpret_cast<uint8_t*>(source[f].data()));
  }
  std::vector<f0r_instance_t> made;
  for (int i = 0; i < instances; ++i) {
    made.push_back(p.construct(width, height));
    if (!made.back()) {
      std::cerr << "frei0r_host: f0r_construct gave no instance\n";
      return 1;
    }
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < instances; ++i)
    threads.emplace_back([&, i] {
      for (size_t f = size_t(i); f < frames; f += size_t(instances))
        p.update(made[size_t(i)], double(f) / 25.0, source[f].data(),
                 result[f].data());
    });
  for (std::thread& t : threads) t.join();
  for (f0r_instance_t instance : made) p.destruct(instance);
  std::ofstream out(args[4], std::ios::binary);
  for (const std::vector<uint32_t>& frame : result)
    out.write(reinterpret_cast<const char*>(frame.data()),
              std::streamsize(pixels * 4));
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (!((command == "info" && argc == 3) || (command == "run" && argc == 8))) {
    std::cerr << "usage: frei0r_host info PLUGIN\n"
                 "       frei0r_host run PLUGIN WIDTH HEIGHT INSTANCES "
                 "IN.rgba OUT.rgba\n";
    return 2;
  }
  Plugin plugin;
  if (!Load(argv[2], plugin)) return 1;
  if (!plugin.init()) {
    std::cerr << "frei0r_host: f0r_init failed\n";
    return 1;
  }
  const int code = command == "info" ? Info(plugin) : Run(plugin, argv + 3);
  plugin.deinit();
  Platform::FreeLibrary(plugin.library);
  return code;
}
