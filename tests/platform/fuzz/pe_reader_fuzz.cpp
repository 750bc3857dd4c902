// Feeds arbitrary bytes to the PE resource reader: parse, then the lookups
// the module makes (strings and bitmaps) and some chosen by the input.
// Every byte a lookup hands out is read, so that the sanitizers see any
// span reaching outside the input.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/pe_resources.h"

namespace {

constexpr uint16_t kBitmap = 2;
constexpr uint16_t kString = 6;

volatile uint32_t g_sink = 0;

void Touch(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  g_sink = g_sink + sum;
}

void ReadString(const Platform::pe::ResourceReader& reader, uint16_t id) {
  const uint8_t* units = nullptr;
  uint16_t length = 0;
  if (reader.FindString(id, &units, &length)) {
    Touch(units, size_t{length} * 2);
  }
}

void ReadResource(const Platform::pe::ResourceReader& reader, uint16_t type,
                  uint16_t id) {
  Platform::pe::ByteSpan span;
  if (reader.Find(type, id, &span)) Touch(span.data, span.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Platform::pe::ResourceReader reader;
  if (!reader.Parse(data, size)) return 0;
  for (uint16_t id :
       {0, 1, 2, 3, 15, 16, 17, 40, 41, 1000, 1009, 2000, 2009, 65535}) {
    ReadString(reader, id);
  }
  for (uint16_t id : {3000, 3009, 4001}) ReadResource(reader, kBitmap, id);
  ReadResource(reader, kString, 1);
  if (size >= 4) {
    // Lookups steered by the input, so that the fuzzer can reach entries
    // the fixed identifiers miss.
    const uint16_t id =
        static_cast<uint16_t>(data[size - 2] | (data[size - 1] << 8));
    ReadString(reader, id);
    ReadResource(reader, kBitmap, id);
    ReadResource(reader, data[size - 3], id);
  }
  return 0;
}
