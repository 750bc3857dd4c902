// The frei0r plug-ins of this platform's build, loaded as a frei0r host
// loads them: every effect on odd, non-square and square frames gives the
// bytes of the plane-wise route through the module (R, G, B and A each as
// a plane of its own, the route the tool takes), or the frame unchanged
// where that route is refused; instances on threads give the bytes of one;
// and the plug-ins' texts are the module's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "planes/planes.h"
#include "platform/platform.h"
#include "tests/plugins/frei0r/frei0r_api.h"
#include "tests/support/dist_module.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives each plug-in library through its C entry points and works out the expected pixels from
// the module's own interfaces. Plugin covers one library from loading and f0r_init to f0r_deinit
// and unloading, while the fixture holds the module and the surface factory that ThroughPlanes
// needs. Input comes from seeded noise, so a failure repeats. Instances must be destructed before
// their Plugin goes out of scope, because its destructor unloads the code they run.
struct Effect {
  const char* file;
  const char* name;
};
// The name is more than a label: it is the key given to CreateClip and the text expected from
// f0r_get_plugin_info, so it must match the module's spelling exactly.
const Effect kEffects[] = {
    {"quorvantix_wall_mirror", "Wall Mirror"},
    {"quorvantix_table_mirror", "Table Mirror"},
    {"quorvantix_flip_horizontal", "Flip Horizontal"},
    {"quorvantix_flip_vertical", "Flip Vertical"},
    {"quorvantix_flip_both", "Flip Both"},
    {"quorvantix_rotate_left", "Rotate Left"},
    {"quorvantix_rotate_right", "Rotate Right"},
    {"quorvantix_lake", "Lake"},
    {"quorvantix_multiply", "Multiply"},
    {"quorvantix_repeating_cubes", "Repeating Cubes"},
};

struct Plugin : qvx::test::Frei0rApi {
  // A constructor cannot return a result, so a failed load is recorded as a test failure and the
  // object stays partly empty. Tests check ok(), or the pointer they need, before going on.
  explicit Plugin(const Effect& e) {
    const auto path = qvx::test::DistDir() / "frei0r-1" /
                      (std::string(e.file) + QVX_FREI0R_SUFFIX);
    // Load wants UTF-8 in a std::string. path.string() could give another encoding on Windows, and
    // u8string has a character type of its own, hence the copy.
    const std::u8string text = path.u8string();
    std::string error;
    if (!Load(std::string(text.begin(), text.end()), error)) {
      ADD_FAILURE() << error;
      return;
    }
    if (!init()) ADD_FAILURE() << "f0r_init failed";
  }
  ~Plugin() {
    // The order matters, as f0r_deinit is code inside the library. Both checks are needed because
    // Load can stop after loading the file but before finding each entry point.
    if (deinit) deinit();
    if (library) Platform::FreeLibrary(library);
  }
  // Load looks up update last and stops at the first name it misses, so a non-null update means
  // that the others were found too.
  bool ok() const { return update != nullptr && construct != nullptr; }

  // Runs one frame, whose size must be a multiple of 4. The output starts with a fixed non-zero
  // word per pixel, so pixels the plug-in leaves unwritten do not pass for black. The buffers are
  // local, which lets threads call this on separate instances.
  Bytes Run(f0r_instance_t instance, double time, const Bytes& frame) const {
    // frei0r frames are 32-bit words.
    std::vector<uint32_t> in(frame.size() / 4), out(frame.size() / 4, 0xABu);
    // Copying bytes keeps R first in memory whatever the byte order of the machine.
    std::memcpy(in.data(), frame.data(), frame.size());
    update(instance, time, in.data(), out.data());
    Bytes bytes(frame.size());
    std::memcpy(bytes.data(), out.data(), bytes.size());
    return bytes;
  }
};

Bytes Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& v : b) v = uint8_t(rng());
  return b;
}

class Frei0rDll : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
    // factory_ for null.
    ASSERT_TRUE(dist_.Load()) << dist_.error();
    ASSERT_EQ(dist_.CreateObject(&VideoEdit::CLSID_Surface,
                                 &VideoEdit::IID_ISurfaceFactory,
                                 reinterpret_cast<void**>(&factory_)),
              0);
  }
  void TearDown() override {
    // The factory is released while dist_ is still alive, since members are destroyed only after
    // TearDown.
    if (factory_) factory_->Release();
  }

  // The frame through the plane-wise route, or unchanged where refused.
  Bytes ThroughPlanes(const char* name, int w, int h, int32_t ms,
                      const Bytes& rgba) {
    // Widening char by char is enough because the effect names are plain ASCII.
    const Platform::WString wide(name, name + std::strlen(name));
    VideoEdit::IClip* clip = nullptr;
    EXPECT_EQ(dist_.CreateClip(wide.c_str(), &VideoEdit::IID_IClip,
                               reinterpret_cast<void**>(&clip)),
              0);
    // An empty result cannot equal a frame, so the caller's comparison fails as well.
    if (!clip) return {};
    VideoEdit::IEffect* effect = nullptr;
    // QueryInterface hands out a reference of its own, so the clip can be released before the
    // effect is used.
    clip->QueryInterface(&VideoEdit::IID_IEffect,
                         reinterpret_cast<void**>(&effect));
    int32_t duration = 0;
    clip->GetDuration(&duration);
    clip->Release();
    const size_t n = size_t(w) * size_t(h);
    std::vector<Bytes> split(4, Bytes(n));
    // Pixel i keeps channel c at byte i * 4 + c: the green of pixel 5 is byte 21 and goes to
    // split[1][5].
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < 4; ++c) split[c][i] = rgba[i * 4 + c];
    std::vector<qvx::planes::ConstPlane> planes;
    // These entries only point into split, which must stay alive and unresized until ApplyToPlanes
    // returns. The last value is the stride, equal to the width as rows are packed.
    for (const Bytes& p : split) planes.push_back({p.data(), w, h, w});
    std::vector<qvx::planes::OwnedPlane> out;
    const qvx::planes::Status status = qvx::planes::ApplyToPlanes(
        {effect, duration}, factory_, ms, planes, false, out);
    effect->Release();
    // Any status other than ok counts as a refusal, and the plug-in is then expected to return its
    // input.
    if (!status.ok()) return rgba;
    Bytes joined(n * 4);
    for (size_t c = 0; c < 4; ++c) {
      EXPECT_EQ(out[c].width, w);
      EXPECT_EQ(out[c].height, h);
      // Stops before the copy below would read past a plane of the wrong size.
      if (out[c].bytes.size() != n) return {};
      for (size_t i = 0; i < n; ++i) joined[i * 4 + c] = out[c].bytes[i];
    }
    return joined;
  }

  qvx::test::DistModule dist_;
  VideoEdit::ISurfaceFactory* factory_ = nullptr;
};

TEST_F(Frei0rDll, EveryEffectGivesThePlaneWiseBytes) {
  struct Size {
    int w, h;
  };
  for (const Effect& e : kEffects) {
    Plugin plugin(e);
    ASSERT_TRUE(plugin.ok()) << e.file;
    for (const Size s :
         {Size{24, 16}, Size{16, 16}, Size{17, 11}, Size{1, 1}}) {
      SCOPED_TRACE(std::string(e.name) + " at " + std::to_string(s.w) + "x" +
                   std::to_string(s.h));
      f0r_instance_t instance = plugin.construct(unsigned(s.w), unsigned(s.h));
      ASSERT_NE(instance, nullptr);
      // Two frames go through the same instance, so anything it wrongly keeps from the first shows
      // in the second.
      for (int frame = 0; frame < 2; ++frame) {
        const Bytes in = Noise(size_t(s.w) * size_t(s.h) * 4,
                               uint32_t(frame * 131 + s.w * 7 + s.h));
        const double time = frame * 0.52;
        // The plug-in takes seconds and the module milliseconds: frame 1 is 0.52 for one and 520
        // for the other.
        EXPECT_EQ(plugin.Run(instance, time, in),
                  ThroughPlanes(e.name, s.w, s.h, frame * 520, in));
      }
      plugin.destruct(instance);
    }
  }
}

TEST_F(Frei0rDll, InstancesOnThreadsGiveTheBytesOfOne) {
  constexpr int kW = 40, kH = 30, kFrames = 6;
  std::vector<Bytes> frames;
  for (int f = 0; f < kFrames; ++f)
    frames.push_back(Noise(size_t(kW) * kH * 4, uint32_t(f + 1)));
  for (const Effect& e : kEffects) {
    SCOPED_TRACE(e.name);
    Plugin plugin(e);
    ASSERT_TRUE(plugin.ok());
    // Both vectors have their full length before the threads start, so each thread assigns to
    // elements of its own and nothing is reallocated.
    std::vector<Bytes> one(kFrames), two(kFrames);
    f0r_instance_t single = plugin.construct(kW, kH);
    for (int f = 0; f < kFrames; ++f)
      one[size_t(f)] = plugin.Run(single, f / 25.0, frames[size_t(f)]);
    plugin.destruct(single);
    f0r_instance_t a = plugin.construct(kW, kH), b = plugin.construct(kW, kH);
    std::thread ta([&] {
      // Instance a gets frames 0, 2 and 4 and b gets 1, 3 and 5. The bytes can match the single
      // run only if a frame's result does not depend on the frames before it.
      for (int f = 0; f < kFrames; f += 2)
        two[size_t(f)] = plugin.Run(a, f / 25.0, frames[size_t(f)]);
    });
    std::thread tb([&] {
      for (int f = 1; f < kFrames; f += 2)
        two[size_t(f)] = plugin.Run(b, f / 25.0, frames[size_t(f)]);
    });
    // Both threads must end before their instances are destructed and before two is read.
    ta.join();
    tb.join();
    plugin.destruct(a);
    plugin.destruct(b);
    EXPECT_EQ(one, two);
    // The comparison above would also hold if both runs handed the input back, so this makes sure
    // that the effect did something.
    EXPECT_NE(one[0], frames[0]) << "the frame passed through unchanged";
  }
}

TEST_F(Frei0rDll, PlugInInfoIsTheModulesName) {
  for (const Effect& e : kEffects) {
    Plugin plugin(e);
    ASSERT_NE(plugin.info, nullptr);
    // Starting from zeros makes a field the plug-in does not fill show up as null or 0.
    f0r_plugin_info_t info{};
    plugin.info(&info);
    EXPECT_STREQ(info.name, e.name);
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    ASSERT_NE(info.explanation, nullptr);
    EXPECT_GT(std::strlen(info.explanation), 10u) << e.name;
  }
}

}  // namespace
