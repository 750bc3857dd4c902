// apply: one effect on a picture or on every frame of a stream, the way a
// host renders a timeline: the frame goes into a surface, the effect's Apply
// makes the result, the result comes out of its surface.
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>

#include "host/commands.h"
#include "host/files.h"
#include "host/frame_pool.h"
#include "host/host_error.h"
#include "host/image_file.h"
#include "host/process.h"
#include "host/progress.h"
#include "host/surface_convert.h"
#include "host/terminal.h"
#include "host/y4m.h"

namespace qvx::host {

namespace {

using VideoEdit::Failed;
using VideoEdit::Result;

enum class Kind { kStream, kPicture };

Kind KindOf(const std::string& arg, const char* role) {
  if (arg == "-") return Kind::kStream;
  const fs::path path = PathFromArg(arg);
  std::string ext = PathText(path.extension());
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (ext == ".y4m") return Kind::kStream;
  PictureKind picture;
  if (PictureKindOf(path, picture)) return Kind::kPicture;
  throw UsageError(std::string("cannot tell what the ") + role + " " + arg +
                   " is: use .y4m or - for a stream, .png or .bmp for a "
                   "picture");
}

// One effect object per worker thread; a host may share one, but its own
// objects keep the threads visibly apart.
struct Worker {
  RefPtr<IClip> clip;
  RefPtr<IEffect> effect;
  int32_t duration = 0;
};

Worker MakeWorker(const EffectModule& module, const std::string& name) {
  Worker w;
  w.clip = module.CreateClip(name);
  w.effect = EffectModule::EffectOf(w.clip.get());
  w.clip->GetDuration(&w.duration);
  return w;
}

// Applies the effect to one surface and hands back the result, which on the
// in-place path is the source itself with a second reference.
RefPtr<ISurface> ApplyTo(const Worker& worker, ISurface* source, int32_t time,
                         const std::string& effectName,
                         const std::string& what) {
  RefPtr<ISurface> result;
  const Result r =
      worker.effect->Apply(source, result.Put(), time, worker.duration, 0);
  if (Failed(r) || !result) {
    const SurfaceDesc desc = GetDesc(source);
    throw HostError("the effect \"" + effectName + "\" refuses " + what + " (" +
                    std::to_string(desc.width) + "x" +
                    std::to_string(desc.height) + ", format " +
                    std::to_string(desc.format) + "): " + ResultText(r));
  }
  return result;
}

int ApplyToPicture(const GlobalOptions& options, const ApplyOptions& apply) {
  if (!apply.frames.empty())
    throw UsageError("--frames is for streams, not pictures");
  const Image input = LoadPicture(PathFromArg(apply.input));
  const EffectModule module(LayoutFor(options));
  const Worker worker = MakeWorker(module, apply.effect);
  RefPtr<ISurfaceFactory> factory = module.SurfaceFactory();
  RefPtr<ISurface> source =
      ImageToSurface(factory.get(), input, apply.format, apply.inPlace);
  RefPtr<ISurface> result =
      ApplyTo(worker, source.get(), 0, apply.effect, "the picture");
  Image output = SurfaceToImage(result.get());
  if (output.channels == 4 && input.channels == 3) {
    Image rgb(output.width, output.height, 3);
    for (size_t i = 0, n = size_t(output.width) * output.height; i < n; ++i)
      for (int k = 0; k < 3; ++k)
        rgb.pixels[i * 3 + k] = output.pixels[i * 4 + k];
    output = std::move(rgb);
  }
  SavePicture(PathFromArg(apply.output), output);
  std::cout << apply.output << '\n';
  return 0;
}

// Frames in a regular file, estimated from its size; unknown for pipes.
std::optional<int64_t> StreamLength(const std::string& input,
                                    const Y4mHeader& header) {
  if (input == "-") return std::nullopt;
  std::error_code error;
  const auto bytes = fs::file_size(PathFromArg(input), error);
  if (error) return std::nullopt;
  const YuvFrame probe(header.width, header.height);
  const uint64_t perFrame = probe.byteSize() + 6;  // "FRAME\n"
  return int64_t(bytes / perFrame);
}

int ApplyToStream(const GlobalOptions& options, const ApplyOptions& apply) {
  const FrameRange range =
      apply.frames.empty() ? FrameRange{} : ParseFrameRange(apply.frames);
  if (apply.format != VideoEdit::kFormatI420)
    throw UsageError("streams go through format 4; --format is for pictures");

  std::ifstream file;
  if (apply.input != "-") {
    const fs::path path = PathFromArg(apply.input);
    std::error_code error;
    if (!fs::exists(path, error))
      throw HostError("input " + apply.input + " does not exist");
    file.open(path, std::ios::binary);
    if (!file) throw HostError("cannot open " + apply.input + " for reading");
  }
  std::istream& in = apply.input == "-" ? std::cin : file;

  std::unique_ptr<Y4mReader> reader;
  try {
    reader = std::make_unique<Y4mReader>(in);
  } catch (const Y4mError& e) {
    throw HostError(apply.input + ": " + e.what());
  }

  const EffectModule module(LayoutFor(options));
  RefPtr<ISurfaceFactory> factory = module.SurfaceFactory();
  TuneHeapForLargeFrames();
  FramePool pool(apply.threads);
  std::vector<Worker> workers;
  for (int i = 0; i < pool.threads(); ++i)
    workers.push_back(MakeWorker(module, apply.effect));

  std::unique_ptr<AtomicOutputFile> outFile;
  if (apply.output != "-")
    outFile = std::make_unique<AtomicOutputFile>(PathFromArg(apply.output));
  std::ostream& out = outFile ? outFile->stream() : std::cout;
  Y4mWriter writer(out, reader->header());

  std::optional<int64_t> total = StreamLength(apply.input, reader->header());
  if (range.end) total = total ? std::min(*total, *range.end) : *range.end;
  if (total) *total = std::max<int64_t>(0, *total - range.start);
  Progress progress(total);

  // Frames go in batches of one per thread. While the threads work on one
  // batch, this thread writes the batch before and reads the next, so the
  // output keeps the input's order.
  struct Batch {
    std::vector<YuvFrame> frames;
    std::vector<std::string> errors;
    size_t count = 0;
    int64_t firstIndex = 0;
  };
  const size_t batchSize = size_t(pool.threads());
  Batch batches[2];
  for (Batch& b : batches) {
    b.frames.resize(batchSize);
    b.errors.resize(batchSize);
  }
  int64_t index = 0;  // of the next frame in the input
  int64_t written = 0;
  std::string inputFault;
  bool ended = false;

  auto read = [&](Batch& b) {
    b.count = 0;
    while (b.count < batchSize && !ended) {
      if (range.end && index >= *range.end) {
        ended = true;
        break;
      }
      try {
        if (!reader->ReadFrame(b.frames[b.count])) {
          ended = true;
          break;
        }
      } catch (const Y4mError& e) {
        inputFault = e.what();
        ended = true;
        break;
      }
      if (index++ >= range.start) ++b.count;
    }
    b.firstIndex = index - int64_t(b.count);
  };
  auto start = [&](Batch& b) {
    pool.Start(int(b.count), [&, batch = &b](int w, int i) {
      const int64_t frame = batch->firstIndex + i;
      YuvFrame& pixels = batch->frames[size_t(i)];
      try {
        RefPtr<ISurface> source =
            FrameToSurface(factory.get(), pixels, apply.inPlace);
        RefPtr<ISurface> result =
            ApplyTo(workers[size_t(w)], source.get(), int32_t(frame),
                    apply.effect, "frame " + std::to_string(frame));
        SurfaceToFrame(result.get(), pixels);
        batch->errors[size_t(i)].clear();
      } catch (const std::exception& e) {
        batch->errors[size_t(i)] = e.what();
      }
    });
  };
  auto write = [&](const Batch& b) {
    for (size_t i = 0; i < b.count; ++i) {
      if (!b.errors[i].empty()) throw HostError(b.errors[i]);
      writer.WriteFrame(b.frames[i]);
      ++written;
    }
  };
  // On every way out the threads finish before the batches go.
  struct Join {
    FramePool& pool;
    ~Join() { pool.Wait(); }
  } join{pool};

  size_t current = 0;
  read(batches[current]);
  while (batches[current].count > 0) {
    start(batches[current]);
    Batch& next = batches[1 - current];
    next.count = 0;
    read(next);
    pool.Wait();
    write(batches[current]);
    progress.Update(written);
    current = 1 - current;
  }
  progress.Finish();
  out.flush();
  if (!out) throw HostError("cannot write the output stream");
  if (outFile) {
    outFile->Commit();
    std::cout << apply.output << '\n';
  }
  if (!inputFault.empty())
    throw HostError(apply.input + ": " + inputFault + "; stopped there, " +
                    std::to_string(written) + " frames written to " +
                    apply.output);
  if (written == 0)
    std::cerr << "quorvantix: warning: no frames in the chosen range\n";
  return 0;
}

}  // namespace

int RunApply(const GlobalOptions& options, const ApplyOptions& apply) {
  const Kind in = KindOf(apply.input, "input");
  const Kind out = KindOf(apply.output, "output");
  if (in != out)
    throw UsageError("input and output must both be streams or both pictures");
  if (apply.format != 1 && apply.format != 2 && apply.format != 4)
    throw UsageError("--format must be 1, 2 or 4");
  UseBinaryStdio();
  return in == Kind::kPicture ? ApplyToPicture(options, apply)
                              : ApplyToStream(options, apply);
}

}  // namespace qvx::host
