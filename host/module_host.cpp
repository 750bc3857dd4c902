/*
 * Loads the effect module and its neighbour libraries, checks that they work, and turns their
 * exported create functions into held objects or into a HostError that says what went wrong. An
 * EffectModule tests its files before loading, looks up both exports once and asks for a surface
 * factory before it counts as built. Names are UTF-8 on the caller's side and UTF-16 on the
 * module's, with Wide and Narrow at the border. Bitmap bytes stay inside the loaded resource
 * library until PackedDibFromResource copies them into a memory block of the caller's own.
 */
#include "host/module_host.h"

#include <cstring>

#include "host/files.h"
#include "host/host_error.h"
#include "host/name_match.h"

namespace qvx::host {

using VideoEdit::Failed;
using VideoEdit::Result;

Platform::WString Wide(const std::string& utf8) {
  return Platform::Utf8ToUtf16(utf8);
}

std::string Narrow(Platform::WStringView text) {
  return Platform::Utf16ToUtf8(text);
}

// The folder above bin/ wins unless it lacks the surface library and the installed folder has it.
// When neither has it, the first is still returned, so the error raised on loading names a path
// there.
fs::path DefaultModuleDir() {
  Platform::WChar buffer[4096] = {};
  // The count leaves out the terminating null, so the view below covers the path alone; 0 means
  // the call failed.
  const uint32_t n =
      Platform::GetModuleFileNameW(Platform::CurrentModule(), buffer, 4096);
  if (n == 0)
    throw HostError("cannot find the tool's own path; use --module-dir");
  const fs::path bin =
      PathFromArg(Narrow(Platform::WStringView(buffer, n))).parent_path();
  // The build's dist/ and the Windows package keep the libraries above
  // bin/; an installed tree keeps them in a folder of their own under lib/.
  const fs::path beside = bin.parent_path();
  // The relative part is folded into bin as text, without touching the disk: /opt/q/bin joined
  // with ../lib/q becomes /opt/q/lib/q.
  const fs::path installed =
      (bin / PathFromArg(QVX_MODULE_DIR_FROM_BIN)).lexically_normal();
  // With an error_code the tests answer false for a path that cannot be examined instead of
  // throwing, so a bad folder cannot end the search.
  std::error_code error;
  if (!fs::is_regular_file(ModuleLayout{beside}.SurfaceLibrary(), error) &&
      fs::is_regular_file(ModuleLayout{installed}.SurfaceLibrary(), error))
    return installed;
  return beside;
}

// ------------------------------------------------------------------ Library

Library::Library(const fs::path& path, const std::string& what) : path_(path) {
  // Tested apart from the load so that a wrong directory and an unloadable file get different
  // messages.
  std::error_code error;
  if (!fs::is_regular_file(path, error))
    throw HostError("no " + what + " at " + PathText(path) +
                    " (--module-dir names the directory that holds "
                    "ZelSurface.dll and plugins/)");
  handle_ = Platform::LoadLibraryW(Wide(PathText(path)).c_str());
  if (!handle_)
    throw HostError("cannot load the " + what + " " + PathText(path) +
                    " (not a library for this system, or it refused to "
                    "start)");
}

// Once the last load is released, function pointers and resource addresses taken from the library
// dangle, so the Library must outlive whatever was obtained through it.
Library::~Library() {
  if (handle_) Platform::FreeLibrary(handle_);
}

// The pointer comes back untyped and nothing here can check its signature; the caller's cast must
// match the real export. It is never null.
void* Library::Export(const char* name) const {
  void* fn = Platform::GetProcAddress(handle_, name);
  if (!fn) throw HostError(PathText(path_) + " has no export \"" + name + "\"");
  return fn;
}

// ------------------------------------------------------------- EffectModule

namespace {

Library LoadCheckedModule(const ModuleLayout& layout) {
  // The module needs both neighbours; say which one is missing rather than
  // let the load fail without a reason.
  std::error_code error;
  if (!fs::is_regular_file(layout.SurfaceLibrary(), error))
    throw HostError("no surface library at " +
                    PathText(layout.SurfaceLibrary()) +
                    " (--module-dir names the directory that holds "
                    "ZelSurface.dll and plugins/)");
  if (!fs::is_regular_file(layout.Resources(), error))
    throw HostError("no resource module at " + PathText(layout.Resources()) +
                    " (the module takes its effect names from it)");
  // The rethrown error keeps the first message and its exit code, and only adds the surface
  // library as a second suspect.
  try {
    return Library(layout.Module(), "effect module");
  } catch (const HostError& e) {
    // Windows refuses a module whose start failed, and its start loads the
    // surface library: that file is as likely the cause as the module.
    throw HostError(std::string(e.what()) + "; is " +
                        PathText(layout.SurfaceLibrary()) +
                        " damaged or built for another system?",
                    e.exitCode());
  }
}

}  // namespace

// Both function pointers are read from library_, so it must be declared before them: members are
// initialised in the order of declaration, not in the order of this list.
EffectModule::EffectModule(const ModuleLayout& layout)
    : library_(LoadCheckedModule(layout)),
      createObject_(reinterpret_cast<VideoEdit::CreateObjectFn>(
          library_.Export("CreateObject"))),
      createClip_(reinterpret_cast<VideoEdit::CreateClipFn>(
          library_.Export("CreateClip"))) {
  // A module whose start failed (its surface library would not load) may
  // still load as a file; it then answers every request with a failure.
  // Asking for the surface factory tells that apart at once.
  RefPtr<ISurfaceFactory> probe;
  const Result r =
      createObject_(&VideoEdit::CLSID_Surface, &VideoEdit::IID_ISurfaceFactory,
                    probe.PutVoid());
  // A success code with a null pointer counts as a failure too, here and in the later create
  // calls, so callers get a usable pointer or an exception.
  if (Failed(r) || !probe)
    throw HostError("the effect module " + PathText(layout.Module()) +
                    " loaded but does not work (" + ResultText(r) + "); is " +
                    PathText(layout.SurfaceLibrary()) +
                    " damaged or built for another system?");
}

// Asks the module again on each call; no enumerator is cached in the EffectModule.
RefPtr<IEnumTypeEffects> EffectModule::NewEnumerator() const {
  RefPtr<IEnumTypeEffects> enumerator;
  const Result r =
      createObject_(&VideoEdit::CLSID_EnumTypeEffects,
                    &VideoEdit::IID_IEnumTypeEffects, enumerator.PutVoid());
  if (Failed(r) || !enumerator)
    throw HostError("the module makes no effect enumerator (" + ResultText(r) +
                    ")");
  return enumerator;
}

// The names keep the enumerator's order. If the very first Next fails, the list is empty and
// nothing is thrown; only a missing enumerator throws.
std::vector<std::string> EffectModule::EffectNames() const {
  RefPtr<IEnumTypeEffects> enumerator = NewEnumerator();
  std::vector<std::string> names;
  Platform::WChar buffer[260];
  // The enumerator ends at its first failure; the bound only guards against
  // one that never does.
  while (names.size() < 1000 &&
         !Failed(enumerator->Next(buffer, int32_t(std::size(buffer))))) {
    // Forces an end on a name that fills all 260 elements; without it Narrow could read past the
    // buffer.
    buffer[std::size(buffer) - 1] = 0;
    names.push_back(Narrow(buffer));
  }
  return names;
}

// A failure of GetGroupInfo does not throw. Its code is kept in info.result, which the caller must
// look at before using the other fields.
GroupInfo EffectModule::Group() const {
  RefPtr<IEnumTypeEffects> enumerator = NewEnumerator();
  GroupInfo info;
  // Zeroed at the start, so that a call that fails without writing leaves two empty texts rather
  // than stack contents.
  Platform::WChar a[260] = {}, b[260] = {};
  info.result =
      enumerator->GetGroupInfo(&info.group, &info.typeCount, a,
                               int32_t(std::size(a)), b, int32_t(std::size(b)));
  a[std::size(a) - 1] = b[std::size(b) - 1] = 0;
  info.textA = Narrow(a);
  info.textB = Narrow(b);
  return info;
}

// Only the invalid-argument answer is taken to mean an unknown name and becomes a UsageError with
// suggestions. Other failures, and a null clip, become a HostError.
RefPtr<IClip> EffectModule::CreateClip(const std::string& name) const {
  RefPtr<IClip> clip;
  const Platform::WString wide = Wide(name);
  const Result r =
      createClip_(wide.c_str(), &VideoEdit::IID_IClip, clip.PutVoid());
  if (r == VideoEdit::VED_E_INVALIDARG) {
    // The names are fetched only after a refusal, so a known name costs no enumeration. If the
    // enumerator cannot be made, its HostError leaves here in place of the usage message.
    const std::vector<std::string> known = EffectNames();
    const std::vector<std::string> closest = ClosestNames(name, known);
    std::string message = "no effect named \"" + name + "\"";
    if (!closest.empty())
      message += "; did you mean " + QuotedChoice(closest) + "?";
    message += "\nThe module offers (case of A to Z ignored):";
    for (const std::string& k : known) message += "\n  " + k;
    throw UsageError(message);
  }
  if (Failed(r) || !clip)
    throw HostError("the module cannot make the effect \"" + name + "\" (" +
                    ResultText(r) + ")");
  return clip;
}

// The clip is borrowed and must not be null. QueryInterface adds a reference on success, so the
// result holds the effect independently of the caller's own reference to the clip.
RefPtr<IEffect> EffectModule::EffectOf(IClip* clip) {
  RefPtr<IEffect> effect;
  const Result r =
      clip->QueryInterface(&VideoEdit::IID_IEffect, effect.PutVoid());
  if (Failed(r) || !effect)
    throw HostError("the effect does not answer IEffect (" + ResultText(r) +
                    ")");
  return effect;
}

// The constructor's probe made this same request but was not kept, so the answer is checked anew.
RefPtr<ISurfaceFactory> EffectModule::SurfaceFactory() const {
  RefPtr<ISurfaceFactory> factory;
  const Result r =
      createObject_(&VideoEdit::CLSID_Surface, &VideoEdit::IID_ISurfaceFactory,
                    factory.PutVoid());
  if (Failed(r) || !factory)
    throw HostError("the module hands out no surface factory (" +
                    ResultText(r) + ")");
  return factory;
}

// Failures are not reported: a field whose call fails keeps its initial value, so an effect
// without an information text still gets its name.
EffectTypeInfo DescribeEffect(IClip* clip) {
  EffectTypeInfo info;
  Platform::WChar name[260] = {};
  if (!Failed(clip->GetName(name, int32_t(std::size(name))))) {
    name[std::size(name) - 1] = 0;
    info.name = Narrow(name);
  }
  int32_t kind = 0, length = 0;
  // The text is converted by its length and so needs no terminator, and the converted string no
  // longer depends on the clip.
  const Platform::WChar* text = nullptr;
  // Item 12 is the information text; the effect keeps owning it.
  if (!Failed(clip->GetInfoItem(12, &kind, &text, &length)) && text &&
      length > 0)
    info.info = Narrow(Platform::WStringView(text, size_t(length)));
  return info;
}

// ----------------------------------------------------------- SurfaceLibrary

SurfaceLibrary::SurfaceLibrary(const fs::path& path)
    : library_(path, "surface library") {}

// The export is looked up on each call, not on construction, so a library without CreateObject
// loads without complaint and fails only here.
RefPtr<ISurfaceFactory> SurfaceLibrary::Factory() const {
  auto createObject = reinterpret_cast<VideoEdit::CreateObjectFn>(
      library_.Export("CreateObject"));
  RefPtr<ISurfaceFactory> factory;
  const Result r =
      createObject(&VideoEdit::CLSID_Surface, &VideoEdit::IID_ISurfaceFactory,
                   factory.PutVoid());
  if (Failed(r) || !factory)
    throw HostError("the surface library hands out no factory (" +
                    ResultText(r) + ")");
  return factory;
}

// ----------------------------------------------------------- ResourceModule

ResourceModule::ResourceModule(const fs::path& path)
    : library_(path, "resource module") {}

// The span points into the loaded library and is valid only while that stays loaded; nothing is to
// be freed. A bitmap resource has no file header, so its information header starts at byte 0,
// where PackedDibFromResource expects it.
std::span<const uint8_t> ResourceModule::Bitmap(uint16_t id) const {
  const Platform::ModuleHandle module = library_.handle();
  Platform::ResourceHandle found =
      Platform::FindResourceW(module, id, Platform::kResourceTypeBitmap);
  if (!found)
    throw HostError("the resource module has no bitmap " + std::to_string(id));
  const Platform::LoadedResource loaded = Platform::LoadResource(module, found);
  const void* data = loaded ? Platform::LockResource(loaded) : nullptr;
  // The size is asked of the found resource, not of the loaded one, and is 0 on failure.
  const uint32_t size = Platform::SizeofResource(module, found);
  if (!data || size == 0)
    throw HostError("cannot read bitmap " + std::to_string(id));
  return {static_cast<const uint8_t*>(data), size};
}

// ------------------------------------------------------------- packed DIBs

namespace {

// Put together byte by byte, so neither the alignment of p nor the byte order of the machine
// matters. The casts come before the shifts to keep a top byte of 0x80 or more out of a sign bit.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

// Header and row sizes are checked before anything is allocated. The caller owns the movable block
// that comes back; when this throws, no block is left behind. Bytes of the resource beyond the
// last row are dropped.
Platform::GlobalHandle PackedDibFromResource(std::span<const uint8_t> bitmap) {
  constexpr size_t kHeader = 40;
  constexpr size_t kSpare = 8;
  if (bitmap.size() < kHeader || ReadU32(bitmap.data()) != kHeader)
    throw HostError("the bitmap lacks a 40-byte information header");
  const int32_t width = int32_t(ReadU32(bitmap.data() + 4));
  const int32_t height = int32_t(ReadU32(bitmap.data() + 8));
  const uint16_t planes = ReadU16(bitmap.data() + 12);
  const uint16_t bitCount = ReadU16(bitmap.data() + 14);
  const uint32_t compression = ReadU32(bitmap.data() + 16);
  if (planes != 1 || (bitCount != 24 && bitCount != 32) || compression != 0)
    throw HostError("the bitmap is not an uncompressed 24- or 32-bit one");
  // A negative height marks a top-down picture and is allowed down to -65536. The limits also keep
  // the products below far inside 64 bits.
  if (width <= 0 || height == 0 || width > 65536 || height > 65536 ||
      height < -65536)
    throw HostError("the bitmap has an impossible size");
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits make 15 bytes, and (15 + 3) /
  // 4 * 4 gives 16.
  const uint64_t stride = (uint64_t(width) * bitCount / 8 + 3) / 4 * 4;
  const uint64_t rows =
      stride * uint64_t(height < 0 ? -int64_t(height) : height);
  // The header test guarantees at least 40 bytes, so the subtraction cannot wrap. This check is
  // what keeps the copy of the rows inside the resource.
  if (rows > bitmap.size() - kHeader)
    throw HostError("the bitmap's rows run past the end of the resource");

  // The spare bytes after the rows stay zero, since the block is allocated zeroed and the copies
  // stop before them; biSizeImage does not count them.
  const size_t total = kHeader + size_t(rows) + kSpare;
  Platform::GlobalHandle memory = Platform::GlobalAlloc(
      Platform::kGmemMoveable | Platform::kGmemZeroInit, total);
  if (!memory) throw HostError("out of memory for the bitmap");
  auto* block = static_cast<uint8_t*>(Platform::GlobalLock(memory));
  if (!block) {
    Platform::GlobalFree(memory);
    throw HostError("cannot lock memory for the bitmap");
  }
  // The whole header goes first because the next two copies overwrite fields in it: the image
  // size, which an uncompressed bitmap may leave at 0, and the colour counts in its last eight
  // bytes.
  std::memcpy(block, bitmap.data(), kHeader);
  const uint32_t sizeImage = uint32_t(rows);
  std::memcpy(block + 20, &sizeImage, 4);          // biSizeImage, little-endian
  std::memcpy(block + 32, "\0\0\0\0\0\0\0\0", 8);  // no colour table
  std::memcpy(block + kHeader, bitmap.data() + kHeader, size_t(rows));
  // The block pointer must not be used from here on; whoever takes the handle locks it again.
  Platform::GlobalUnlock(memory);
  return memory;
}

}  // namespace qvx::host
