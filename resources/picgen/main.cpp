// picgen OUTPUT_DIR: writes the preview picture and the ten thumbnails of
// the resource module into OUTPUT_DIR.
#include <cstdio>
#include <filesystem>
#include <string>

#include "picgen/bmp.h"
#include "picgen/scene.h"
#include "picgen/thumbnails.h"

namespace {

// Reports a failure itself, naming the path, so the caller only has to keep the result.
bool Write(const std::filesystem::path& dir, const char* name,
           const qvx::picgen::Picture& picture) {
  const std::string path = (dir / name).string();
  if (qvx::picgen::WriteFileBytes(path, qvx::picgen::EncodeBmp(picture)))
    return true;
  std::fprintf(stderr, "picgen: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picgen OUTPUT_DIR\n");
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  std::error_code error;
  // A folder that already exists sets no error, so the program can be run again over its earlier
  // output.
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "picgen: cannot make %s\n", argv[1]);
    return 1;
  }
  const qvx::picgen::Picture preview = qvx::picgen::DrawPreview();
  bool ok = Write(dir, qvx::picgen::kPreviewFileName, preview);
  // Write stands to the left of && so that it runs even when ok is already false: one failed file
  // doesn't stop the others, yet the exit code is still 1.
  for (const qvx::picgen::ThumbnailRecipe& recipe : qvx::picgen::Thumbnails())
    ok = Write(dir, recipe.fileName,
               qvx::picgen::MakeThumbnail(recipe, preview)) &&
         ok;
  return ok ? 0 : 1;
}
