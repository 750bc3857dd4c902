// generate: a short synthetic clip, so that the tool can be tried without
// any outside material. The picture differs left from right and top from
// bottom, has fine detail and moves, so every effect's result is plain.
#include <iostream>

#include "host/commands.h"
#include "host/files.h"
#include "host/host_error.h"
#include "host/messages.h"
#include "host/terminal.h"
#include "host/y4m.h"

namespace qvx::host {

namespace {

constexpr int64_t kMaxGeneratedFrames = 1000000;

void FillBox(YuvFrame& f, int x0, int y0, int x1, int y1, uint8_t y, uint8_t u,
             uint8_t v) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, f.width), y1 = std::min(y1, f.height);
  for (int row = y0; row < y1; ++row)
    for (int col = x0; col < x1; ++col) {
      f.y[size_t(row) * f.width + col] = y;
      f.u[size_t(row / 2) * f.chromaWidth() + col / 2] = u;
      f.v[size_t(row / 2) * f.chromaWidth() + col / 2] = v;
    }
}

YuvFrame Pattern(int w, int h, int64_t t) {
  YuvFrame f(w, h);
  // Luma rises left to right, chroma drifts top to bottom.
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      f.y[size_t(row) * w + col] = uint8_t(16 + col * 150 / w + row * 40 / h);
  for (int row = 0; row < f.chromaHeight(); ++row)
    for (int col = 0; col < f.chromaWidth(); ++col) {
      f.u[size_t(row) * f.chromaWidth() + col] =
          uint8_t(64 + row * 128 / f.chromaHeight());
      f.v[size_t(row) * f.chromaWidth() + col] =
          uint8_t(192 - col * 64 / f.chromaWidth());
    }
  // Fine vertical lines in the top band, only on the left half.
  for (int row = 0; row < h / 8; ++row)
    for (int col = 0; col < w / 2; col += 4) f.y[size_t(row) * w + col] = 235;
  // A red L in the upper left: its foot points right.
  const int s = std::max(2, h / 8);
  FillBox(f, w / 10, h / 5, w / 10 + s / 2, h / 5 + 2 * s, 82, 90, 240);
  FillBox(f, w / 10, h / 5 + 2 * s - s / 2, w / 10 + 3 * s / 2, h / 5 + 2 * s,
          82, 90, 240);
  // A green bar along the bottom right.
  FillBox(f, w / 2, h - h / 6, w - w / 12, h - h / 10, 145, 54, 34);
  // A white square that travels right and down.
  const int span = std::max(1, w - s);
  const int x = int((t * 4) % span);
  const int y = h / 2 + int((t * 2) % std::max(1, h / 3));
  FillBox(f, x, y, x + s, y + s, 235, 128, 128);
  return f;
}

}  // namespace

int RunGenerate(const std::string& output, const std::string& frames,
                const std::string& size) {
  const Size s = ParseSize(size);
  const FrameRange range = ParseFrameRange(frames);
  if (!range.end)
    throw UsageError("--frames " + frames +
                     " has no end; generate needs N (frames 0 to N - 1) or "
                     "START:END, e.g. --frames 50 or --frames 100:150");
  if (*range.end <= range.start)
    throw UsageError("--frames " + frames + " holds no frame");
  if (*range.end > kMaxGeneratedFrames)
    throw UsageError("--frames " + frames + " goes past frame " +
                     std::to_string(kMaxGeneratedFrames) +
                     ", the last that generate makes");
  if (output != "-") ClaimOutput(PathFromArg(output));
  UseBinaryStdio();
  Y4mHeader header;
  header.width = s.width;
  header.height = s.height;
  header.frameRate = "25:1";
  header.interlace = "p";
  header.aspect = "1:1";
  header.chroma = "420jpeg";

  std::unique_ptr<AtomicOutputFile> file;
  if (output != "-")
    file = std::make_unique<AtomicOutputFile>(PathFromArg(output));
  std::ostream& out = file ? file->stream() : std::cout;
  Y4mWriter writer(out, header);
  for (int64_t t = range.start; t < *range.end; ++t)
    writer.WriteFrame(Pattern(s.width, s.height, t));
  out.flush();
  if (!out) throw HostError("cannot write " + output);
  if (file) {
    file->Commit();
    SayWritten(output);
  }
  return 0;
}

}  // namespace qvx::host
