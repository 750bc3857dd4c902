/*
 * Imitates a surface library without drawing anything: SurfaceDoubleCreateObject makes a factory,
 * the factory makes surfaces, and their calls are appended as text lines to one log. The log, the
 * last DIB, the configuration and the counters are shared by all objects in the process, and the
 * function table from SurfaceDouble reads and steers them. Reset also restores the default
 * configuration, so it has to come before Configure. Objects count their references and delete
 * themselves on the last Release, which the live counters make visible to tests.
 */
#include "tests/module/surface_double.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/platform.h"

namespace qvx::test {
namespace {

using namespace VideoEdit;

// Guards callLog and lastDib. It is not recursive, so code that holds it must not call Record.
std::mutex logLock;
std::string callLog;
SurfaceDoubleConfig config;
std::vector<uint8_t> lastDib;
// Live counts fall again in Release, and factoriesMade only grows. Reset touches none of the
// three, so a leaked object still shows after it.
std::atomic<int32_t> liveSurfaces{0};
std::atomic<int32_t> liveFactories{0};
std::atomic<int32_t> factoriesMade{0};
// Numbers the surfaces from S1 upwards. Reset starts again at 1, which lets tests compare log
// lines literally.
std::atomic<int32_t> nextSurfaceId{1};

void Record(const std::string& line) {
  std::lock_guard<std::mutex> hold(logLock);
  callLog += line;
  callLog += '\n';
}

// Rows of 24-bit pixels are rounded up to a multiple of 4 bytes: width 10 needs 30 bytes and gets
// (30 + 3) / 4 * 4 = 32. 32-bit rows are multiples of 4 already.
int32_t PitchFor(int32_t format, int32_t width) {
  switch (format) {
    case kFormatBgr24:
      return (width * 3 + 3) / 4 * 4;
    case kFormatBgra32:
      return width * 4;
    default:
      return width;
  }
}

size_t BytesFor(const SurfaceDesc& desc) {
  // Negative values count as zero, since converting them straight to size_t would ask for an
  // enormous buffer.
  const size_t rows = desc.height > 0 ? static_cast<size_t>(desc.height) : 0;
  const size_t pitch = desc.pitch > 0 ? static_cast<size_t>(desc.pitch) : 0;
  // A full-size plane is followed by two planes halved both ways: pitch 4 with 2 rows gives 8 + 2
  // * 2 * 1 = 12 bytes.
  if (desc.format == kFormatI420)
    return pitch * rows + 2 * (pitch / 2) * (rows / 2);
  return pitch * rows;
}

class DoubleSurface final : public ISurface {
 public:
  // Starts with no references, so whoever creates a surface calls AddRef before handing it out.
  // The buffer is sized from the pitch given in the description and starts zeroed.
  explicit DoubleSurface(const SurfaceDesc& desc)
      : id_(nextSurfaceId++), desc_(desc), pixels_(BytesFor(desc)) {
    desc_.size = sizeof(SurfaceDesc);
    ++liveSurfaces;
  }
  int32_t id() const { return id_; }

  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    // The count is kept in a local because the member is gone after delete this. The atomic
    // decrement lets just one caller see zero.
    const uint32_t value = --refs_;
    if (value == 0) {
      // Logged before the deletion, as Name still reads id_.
      Record(Name() + ".Destroyed");
      --liveSurfaces;
      delete this;
    }
    return value;
  }
  Result QueryInterface(const IID*, void**) override {
    return VED_E_UNSUPPORTED;
  }
  Result GetDesc(SurfaceDesc* desc) override {
    Record(Name() + ".GetDesc");
    *desc = desc_;
    return VED_S_OK;
  }
  Result GetTag(int32_t* first, int32_t* second) override {
    Record(Name() + ".GetTag");
    *first = tag1_;
    *second = tag2_;
    return VED_S_OK;
  }
  Result SetTag(int32_t first, int32_t second) override {
    Record(Name() + ".SetTag " + std::to_string(first) + " " +
           std::to_string(second));
    tag1_ = first;
    tag2_ = second;
    return VED_S_OK;
  }
  Result SetAttribute(int32_t value) override {
    Record(Name() + ".SetAttribute " + std::to_string(value));
    return VED_S_OK;
  }
  Result Reserved8() override { return E_FAIL; }
  // The call is logged before the size check, so refused sizes appear in the log too. A refusal
  // leaves description and pixels as they were; success recomputes the pitch and zeroes the buffer
  // instead of scaling the picture.
  Result Resize(int32_t width, int32_t height, int32_t mode1,
                int32_t mode2) override {
    Record(Name() + ".Resize " + std::to_string(width) + " " +
           std::to_string(height) + " " + std::to_string(mode1) + " " +
           std::to_string(mode2));
    if (width < 1 || height < 1) return E_FAIL;
    desc_.width = width;
    desc_.height = height;
    desc_.pitch = PitchFor(desc_.format, width);
    pixels_.assign(BytesFor(desc_), 0);
    return VED_S_OK;
  }
  Result SetMode(int32_t mode) override {
    Record(Name() + ".SetMode " + std::to_string(mode));
    return VED_S_OK;
  }
  // Only logged: width and height are not swapped, even for 90 degrees.
  Result Rotate(int32_t degrees) override {
    Record(Name() + ".Rotate " + std::to_string(degrees));
    return VED_S_OK;
  }
  Result Reserved12() override { return E_FAIL; }
  Result Reserved13() override { return E_FAIL; }
  // No pixels move, and the rectangles are not logged. The cast requires source to be a non-null
  // surface made by this double.
  Result CopyFrom(const RECT*, ISurface* source, const RECT*,
                  int32_t mode) override {
    Record(Name() + ".CopyFrom S" +
           std::to_string(static_cast<DoubleSurface*>(source)->id()) + " " +
           std::to_string(mode));
    return VED_S_OK;
  }
  Result Reserved15() override { return E_FAIL; }
  Result Reserved16() override { return E_FAIL; }
  Result Reserved17() override { return E_FAIL; }
  // Hands out a pointer into pixels_, which stays valid until the next Resize or the destruction
  // of the surface. The call leaves no log line.
  Result GetBits(uint8_t** bits) override {
    *bits = pixels_.data();
    return VED_S_OK;
  }
  Result Update() override {
    Record(Name() + ".Update");
    return VED_S_OK;
  }
  // A successful clone logs two lines, such as "S1.Clone" and "S1.Clone -> S2". The two configured
  // outcomes log only the first, and the failing one leaves *copy untouched.
  Result Clone(ISurface** copy) override {
    Record(Name() + ".Clone");
    if (config.failClone != 0) return E_FAIL;
    if (config.cloneGivesNothing != 0) {
      *copy = nullptr;
      return VED_S_OK;
    }
    // Description and pixels are carried over, but the copy has its own id and its tags start at
    // zero.
    auto* made = new DoubleSurface(desc_);
    made->pixels_ = pixels_;
    made->AddRef();
    Record(Name() + ".Clone -> " + made->Name());
    *copy = made;
    return VED_S_OK;
  }

 private:
  std::string Name() const { return "S" + std::to_string(id_); }

  std::atomic<uint32_t> refs_{0};
  int32_t id_;
  SurfaceDesc desc_;
  std::vector<uint8_t> pixels_;
  int32_t tag1_ = 0;
  int32_t tag2_ = 0;
};

class DoubleFactory final : public ISurfaceFactory {
 public:
  DoubleFactory() {
    ++liveFactories;
    ++factoriesMade;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t value = --refs_;
    if (value == 0) {
      Record("F.Destroyed");
      --liveFactories;
      delete this;
    }
    return value;
  }
  Result QueryInterface(const IID*, void**) override {
    return VED_E_UNSUPPORTED;
  }
  // The block stays the caller's: it is locked, copied to lastDib and unlocked, but not freed. Its
  // rows do not reach the new surface, whose pixels start as zeros.
  Result CreateFromDib(void* dib, int32_t a, int32_t b, int32_t format,
                       ISurface** out) override {
    const size_t bytes = Platform::GlobalSize(dib);
    const auto* data = static_cast<const uint8_t*>(Platform::GlobalLock(dib));
    {
      // The inner scope releases the lock before Record takes the same mutex further down.
      std::lock_guard<std::mutex> hold(logLock);
      lastDib.assign(data, data + bytes);
    }
    Platform::GlobalUnlock(dib);
    int32_t width = 0;
    int32_t height = 0;
    // Width and height sit at offsets 4 and 8 of a bitmap info header. A block under 12 bytes
    // cannot hold both and is logged as 0x0.
    if (bytes >= 12) {
      std::memcpy(&width, data + 4, 4);
      std::memcpy(&height, data + 8, 4);
    }
    std::string line = "F.CreateFromDib " + std::to_string(a) + " " +
                       std::to_string(b) + " " + std::to_string(format) + " " +
                       std::to_string(width) + "x" + std::to_string(height);
    // By now lastDib is filled, so a test can examine the block even when creation is told to
    // fail.
    if (config.failCreateFromDib != 0) {
      Record(line + " failed");
      return E_FAIL;
    }
    SurfaceDesc desc{};
    desc.width = width;
    // A negative height marks top-down rows. The surface gets the magnitude, while the log line
    // keeps the sign: -3 is logged as -3 and stored as 3.
    desc.height = height < 0 ? -height : height;
    desc.format = format;
    desc.bitsPerPixel = format == kFormatBgra32 ? 32 : 24;
    desc.pitch = PitchFor(format, width);
    desc.inPlace = config.inPlace;
    auto* made = new DoubleSurface(desc);
    made->AddRef();
    Record(line + " -> S" + std::to_string(made->id()));
    *out = made;
    return VED_S_OK;
  }
  // Takes the caller's pitch as it is, so a test sees what the module worked out. Both desc and
  // reserved are dereferenced and must not be null.
  Result CreateSurface(const SurfaceDesc* desc, int32_t* reserved,
                       ISurface** out) override {
    std::string line = "F.CreateSurface " + std::to_string(desc->width) + "x" +
                       std::to_string(desc->height) + " format " +
                       std::to_string(desc->format) + " pitch " +
                       std::to_string(desc->pitch) + " reserved " +
                       std::to_string(*reserved);
    if (config.failCreateSurface != 0) {
      Record(line + " failed");
      return E_FAIL;
    }
    SurfaceDesc copy = *desc;
    copy.inPlace = config.inPlace;
    auto* made = new DoubleSurface(copy);
    made->AddRef();
    Record(line + " -> S" + std::to_string(made->id()));
    *out = made;
    return VED_S_OK;
  }

 private:
  std::atomic<uint32_t> refs_{0};
};

// Call it when no surface is alive, because restarted numbering would repeat ids still in use.
void Reset() {
  std::lock_guard<std::mutex> hold(logLock);
  callLog.clear();
  lastDib.clear();
  config = SurfaceDoubleConfig{};
  nextSurfaceId = 1;
}

void Configure(const SurfaceDoubleConfig* next) { config = *next; }
int32_t LiveSurfaces() { return liveSurfaces; }
int32_t LiveFactories() { return liveFactories; }
int32_t FactoriesMade() { return factoriesMade; }

// Returns the full size, not the number of bytes copied: 10 bytes into a capacity of 4 copies 4
// and returns 10. A null buffer just asks for the size, and no terminator is added.
size_t CopyOut(const void* data, size_t bytes, void* buffer, size_t capacity) {
  if (buffer != nullptr && bytes > 0) {
    std::memcpy(buffer, data, bytes < capacity ? bytes : capacity);
  }
  return bytes;
}

size_t Log(char* buffer, size_t capacity) {
  std::lock_guard<std::mutex> hold(logLock);
  return CopyOut(callLog.data(), callLog.size(), buffer, capacity);
}

size_t LastDib(uint8_t* buffer, size_t capacity) {
  std::lock_guard<std::mutex> hold(logLock);
  return CopyOut(lastDib.data(), lastDib.size(), buffer, capacity);
}

// Filled by position, so the order must match the struct. The three counters share one signature,
// and swapping them would still compile.
const SurfaceDoubleApi kApi = {
    Reset, Configure, LiveSurfaces, LiveFactories, FactoriesMade, Log, LastDib};

}  // namespace

const SurfaceDoubleApi* SurfaceDouble() { return &kApi; }

Result SurfaceDoubleCreateObject(const CLSID* clsid, const IID* iid,
                                 void** out) {
  // The wait comes before the log line and the factory, so other threads can enter while this call
  // is still pending.
  if (config.createObjectDelayMs > 0) {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(config.createObjectDelayMs));
  }
  // Both ids must match. Otherwise the call is logged as unknown and fails without writing to
  // *out.
  const bool known = clsid != nullptr && *clsid == CLSID_Surface &&
                     iid != nullptr && *iid == IID_ISurfaceFactory;
  Record(std::string("CreateObject") + (known ? "" : " unknown"));
  if (config.failCreateObject != 0 || !known || out == nullptr) return E_FAIL;
  auto* factory = new DoubleFactory();
  // This reference belongs to the caller, whose final Release destroys the factory.
  factory->AddRef();
  *out = static_cast<ISurfaceFactory*>(factory);
  return VED_S_OK;
}

// The first call asks for the size and the second fills the string, so nothing should be logged in
// between or the end would be missing.
std::string LogOf(const SurfaceDoubleApi* api) {
  std::string text(api->Log(nullptr, 0), '\0');
  api->Log(text.data(), text.size());
  return text;
}

std::vector<uint8_t> LastDibOf(const SurfaceDoubleApi* api) {
  std::vector<uint8_t> bytes(api->LastDib(nullptr, 0));
  api->LastDib(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace qvx::test
