/*
 * Finds a version text inside a PE or ELF binary's bytes and builds the version report from it.
 * BinaryVersion picks the parser by the leading magic bytes, and BinaryVersionOfFile feeds it a
 * whole file once type and size are accepted. The parsers check offsets against the image before
 * following them, and answer nullopt for what they cannot use. VersionReport turns that into "no
 * version", so one odd binary does not stop the report.
 */
#include "host/binary_version.h"

#include <cstring>
#include <fstream>

#include "host/files.h"
#include "host/host_error.h"
#include "kernels/cpu.h"
#include "platform/pe_resources.h"

namespace qvx::host {

namespace {

// The code binaries are a few MB; anything far larger is not one of them.
constexpr uintmax_t kMaxBinaryBytes = 256u << 20;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would reach the sign bit. The caller guarantees four readable bytes.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p) {
  return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32;
}

// VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO" in
// UTF-16 with its zero, padding to 4 bytes, then VS_FIXEDFILEINFO, whose
// file version is two 32-bit words of two 16-bit parts each.
std::optional<std::string> PeVersion(std::span<const uint8_t> image) {
  Platform::pe::ResourceReader reader;
  Platform::pe::ByteSpan block;
  constexpr uint16_t kRtVersion = 16;
  if (!reader.Parse(image.data(), image.size()) ||
      !reader.Find(kRtVersion, 1, &block))
    return std::nullopt;
  constexpr char kKey[] = "VS_VERSION_INFO";
  constexpr size_t kKeyAt = 6, kFixedAt = 40, kFixedSize = 52;
  // The key starts at byte 6 and takes 16 two-byte units, ending at 38, which pads to 40; with the
  // 52 bytes of fixed data the block needs at least 92.
  if (block.size < kFixedAt + kFixedSize || Le16(block.data + 2) < kFixedSize)
    return std::nullopt;
  // sizeof counts the terminating zero, so a longer key that merely starts the same is refused.
  for (size_t i = 0; i < sizeof kKey; ++i)
    if (Le16(block.data + kKeyAt + 2 * i) != uint8_t(kKey[i]))
      return std::nullopt;
  const uint8_t* fixed = block.data + kFixedAt;
  if (Le32(fixed) != 0xFEEF04BDu) return std::nullopt;
  const uint32_t ms = Le32(fixed + 8), ls = Le32(fixed + 12);
  std::string text = std::to_string(ms >> 16) + "." +
                     std::to_string(ms & 0xFFFF) + "." +
                     std::to_string(ls >> 16);
  if ((ls & 0xFFFF) != 0) text += "." + std::to_string(ls & 0xFFFF);
  return text;
}

// A 64-bit little-endian ELF file: its section headers, their names in the
// section named by e_shstrndx, and the section ".qvx_version".
std::optional<std::string> ElfVersion(std::span<const uint8_t> image) {
  const uint8_t* p = image.data();
  const size_t size = image.size();
  constexpr size_t kHeader = 64, kSection = 64;
  // The size test comes first, since it makes every header field read below lie in the image. Byte
  // 4 is the class (2 for 64-bit), byte 5 the byte order (1 for little-endian).
  if (size < kHeader || p[4] != 2 || p[5] != 1) return std::nullopt;
  const uint64_t table = Le64(p + 0x28);
  const uint16_t entrySize = Le16(p + 0x3A), count = Le16(p + 0x3C),
                 namesIndex = Le16(p + 0x3E);
  // Testing table > size first keeps size - table from wrapping; comparing by subtraction avoids a
  // sum that could overflow. An empty table fails too, as no index is below a count of 0.
  if (entrySize != kSection || namesIndex >= count || table > size ||
      uint64_t(count) * kSection > size - table)
    return std::nullopt;
  // [offset, offset + length) of section i, when it lies in the file.
  auto range = [&](uint16_t i, uint64_t* offset, uint64_t* length) {
    const uint8_t* header = p + table + uint64_t(i) * kSection;
    *offset = Le64(header + 24);
    *length = Le64(header + 32);
    return *offset <= size && *length <= size - *offset;
  };
  uint64_t namesAt = 0, namesSize = 0;
  if (!range(namesIndex, &namesAt, &namesSize)) return std::nullopt;
  constexpr char kName[] = ".qvx_version";
  for (uint16_t i = 0; i < count; ++i) {
    const uint32_t name = Le32(p + table + uint64_t(i) * kSection);
    // The compared length includes the name's zero, so ".qvx_version2" does not match.
    if (name >= namesSize || namesSize - name < sizeof kName ||
        std::memcmp(p + namesAt + name, kName, sizeof kName) != 0)
      continue;
    uint64_t at = 0, length = 0;
    // The first section of this name decides: an unusable one ends the search.
    if (!range(i, &at, &length) || length == 0 || length > 64)
      return std::nullopt;
    std::string text(reinterpret_cast<const char*>(p + at), size_t(length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
      text.pop_back();
    // Spaces, control characters and zeros inside the text refuse it, so it stays one word in the
    // report.
    for (const char c : text)
      if (c < 0x21 || c > 0x7E) return std::nullopt;
    if (text.empty()) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> BinaryVersion(std::span<const uint8_t> image) {
  if (image.size() >= 2 && image[0] == 'M' && image[1] == 'Z')
    return PeVersion(image);
  // The literal is split because the hex escape would otherwise take the E as another digit.
  if (image.size() >= 4 && std::memcmp(image.data(),
                                       "\x7f"
                                       "ELF",
                                       4) == 0)
    return ElfVersion(image);
  return std::nullopt;
}

std::optional<std::string> BinaryVersionOfFile(
    const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  // The limit is applied before reading, so an oversized file is never loaded.
  if (error || bytes > kMaxBinaryBytes) return std::nullopt;
  try {
    const std::vector<uint8_t> image = ReadWholeFile(path);
    return BinaryVersion(image);
  } catch (const HostError&) {
    return std::nullopt;
  }
}

std::string VersionReport(const GlobalOptions& options,
                          const std::string& toolVersion) {
  std::string report = "quorvantix " + toolVersion + "\n";
  const ModuleLayout layout = LayoutFor(options);
  const struct {
    const char* what;
    fs::path path;
  } binaries[] = {{"module", layout.Module()},
                  {"surface library", layout.SurfaceLibrary()},
                  {"resource module", layout.Resources()}};
  for (const auto& binary : binaries) {
    std::error_code error;
    std::string version;
    if (!fs::is_regular_file(binary.path, error))
      version = "missing";
    else
      version = BinaryVersionOfFile(binary.path).value_or("no version");
    report += std::string(binary.what) + " " +
              PathText(binary.path.filename()) + " " + version + " (" +
              PathText(binary.path) + ")\n";
  }
  // The tiers the kernels choose from on this processor: the module and
  // the surface library detect the same.
  const uint32_t flags = kernels::CpuFlags();
  std::string tiers = "plain";
  const struct {
    uint32_t flag;
    const char* name;
  } known[] = {{kernels::kCpuSse2, "sse2"},
               {kernels::kCpuSsse3, "ssse3"},
               {kernels::kCpuAvx2, "avx2"},
               {kernels::kCpuAvx512, "avx512"}};
  // Tiers add up in table order: SSE2 and SSSE3 alone give "plain sse2 ssse3".
  for (const auto& tier : known)
    if (flags & tier.flag) tiers += std::string(" ") + tier.name;
  report += "instruction-set tiers: " + tiers + " (highest " +
            kernels::HighestTierName(flags) + ")\n";
  return report;
}

}  // namespace qvx::host
