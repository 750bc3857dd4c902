// Any bytes through the project file reader. What it reads must write, and
// what it writes must read back as the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/project/project_xml.h"

namespace {

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "project_xml_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto tree = QvxHost::ParseProjectXml(text, &error);
  if (tree == nullptr) {
    if (error.rfind("malformed project file: ", 0) != 0)
      Fail("a refusal without its reason", error);
    return 0;
  }
  std::string written;
  if (!QvxHost::ProjectXmlText(*tree, &written, &error))
    Fail("a tree it read cannot be written", error);
  const auto again = QvxHost::ParseProjectXml(written, &error);
  if (again == nullptr)
    Fail("its own text does not read", error + "\n" + written);
  std::string rewritten;
  if (!QvxHost::ProjectXmlText(*again, &rewritten, &error) ||
      rewritten != written)
    Fail("the tree changed through its own text", written + "\n" + rewritten);
  return 0;
}
