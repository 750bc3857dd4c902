// apply: one effect on a picture or on every frame of a stream, the way a
// host renders a timeline: the frame goes into a surface, the effect's Apply
// makes the result, the result comes out of its surface. Stream frames are
// read straight into the surface's pixels and written straight from the
// result's.
#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "host/commands.h"
#include "host/effect_needs.h"
#include "host/files.h"
#include "host/frame_pipeline.h"
#include "host/host_error.h"
#include "host/image_file.h"
#include "host/messages.h"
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
  std::string name;  // as the module spells it
};

Worker MakeWorker(const EffectModule& module, const std::string& name) {
  Worker w;
  w.clip = module.CreateClip(name);
  w.effect = EffectModule::EffectOf(w.clip.get());
  w.clip->GetDuration(&w.duration);
  w.name = DescribeEffect(w.clip.get()).name;
  if (w.name.empty()) w.name = name;
  return w;
}

// Applies the effect to one surface and hands back the result, which on the
// in-place path is the source itself with a second reference.
RefPtr<ISurface> ApplyTo(const Worker& worker, ISurface* source, int32_t time,
                         const std::string& what, Material material) {
  RefPtr<ISurface> result;
  const Result r =
      worker.effect->Apply(source, result.Put(), time, worker.duration, 0);
  if (Failed(r) || !result)
    throw HostError(
        RefusalMessage(worker.name, what, GetDesc(source), material, r));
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
      ApplyTo(worker, source.get(), 0, "the picture", Material::kPicture);
  Image output = SurfaceToImage(result.get());
  if (output.channels == 4 && input.channels == 3) {
    Image rgb(output.width, output.height, 3);
    for (size_t i = 0, n = size_t(output.width) * output.height; i < n; ++i)
      for (int k = 0; k < 3; ++k)
        rgb.pixels[i * 3 + k] = output.pixels[i * 4 + k];
    output = std::move(rgb);
  }
  SavePicture(PathFromArg(apply.output), output);
  SayWritten(apply.output);
  return 0;
}

// Frames in a regular file, estimated from its size; unknown for pipes.
std::optional<int64_t> StreamLength(const std::string& input,
                                    const Y4mHeader& header) {
  if (input == "-") return std::nullopt;
  std::error_code error;
  const auto bytes = fs::file_size(PathFromArg(input), error);
  if (error) return std::nullopt;
  return int64_t(bytes / (header.frameBytes() + 6));  // "FRAME\n"
}

// Source surfaces once their frame is written, for the frames to come: a
// used surface owes no black, and the most recent one is likeliest still in
// cache. One is kept only when the tool holds its one reference and the
// next frame overwrites every byte of it.
class SurfaceShelf {
 public:
  RefPtr<ISurface> Take() {
    std::lock_guard lock(mutex_);
    if (surfaces_.empty()) return {};
    RefPtr<ISurface> surface = std::move(surfaces_.back());
    surfaces_.pop_back();
    return surface;
  }
  void Put(RefPtr<ISurface> surface) {
    if (!surface || !FrameCoversSurface(surface.get())) return;
    const uint32_t refs = surface->AddRef();
    surface->Release();
    if (refs != 2) return;
    std::lock_guard lock(mutex_);
    surfaces_.push_back(std::move(surface));
  }

 private:
  std::mutex mutex_;
  std::vector<RefPtr<ISurface>> surfaces_;
};

// A frame in flight: read into source, worked into result, written from
// pixels. An error waits in its frame until the frames before it are
// written.
struct StreamFrame {
  RefPtr<ISurface> source, result;
  ConstYuvPlanes pixels;
  int64_t index = 0;  // in the input, counted from 0
  std::string error;
};

// The frames a stream has worked at once by default (DefaultStreamThreads),
// and the bytes of frames in flight it keeps to.
constexpr int64_t kLightThreads = 3;
constexpr int64_t kHeavyThreads = 8;
constexpr int64_t kFlightBytes = int64_t(2) << 30;

// Frames go between threads in groups of at least this many bytes, so that
// handing small frames over costs little beside the work on them. One
// thread takes them one by one, each staying in the core's cache.
constexpr size_t kGroupBytes = size_t(1) << 20;

struct FrameGroup {
  std::vector<StreamFrame> frames;
  size_t count = 0;
};

// The type number (offset from the first) of the effect a clip is, found by
// its display name among the enumerator's; -1 when it is not there.
int EffectOffset(const EffectModule& module, IClip* clip) {
  const std::vector<std::string> names = module.EffectNames();
  const auto it =
      std::find(names.begin(), names.end(), DescribeEffect(clip).name);
  return it == names.end() ? -1 : int(it - names.begin());
}

// Said once for the stream, not per frame: the effects see a frame as one
// picture, so they move the two fields of an interlaced frame as one.
void WarnIfInterlaced(const std::string& input, const Y4mHeader& header) {
  const char* order = header.interlace == "t"   ? "top field first"
                      : header.interlace == "b" ? "bottom field first"
                      : header.interlace == "m" ? "mixed field order"
                                                : nullptr;
  if (order == nullptr) return;
  SayWarning(input + " is interlaced (I" + header.interlace + ", " + order +
             "); the effects treat each frame as one picture, not two fields, "
             "so those that move or scale rows mix the fields; deinterlace "
             "first (ffmpeg -vf bwdif) where that matters");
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
    if (fs::is_directory(path, error))
      throw HostError("input " + apply.input + " is a directory");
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
  const Y4mHeader& header = reader->header();
  WarnIfInterlaced(apply.input, header);

  const EffectModule module(LayoutFor(options));
  RefPtr<ISurfaceFactory> factory = module.SurfaceFactory();
  TuneHeapForLargeFrames();
  std::vector<Worker> workers;
  workers.push_back(MakeWorker(module, apply.effect));
  // The reader takes a core of its own beside the workers; more threads
  // than cores cannot all run.
  const int cores = std::max(1, int(std::thread::hardware_concurrency()));
  const int frameThreads = std::min(
      std::max(1, cores - 1),
      apply.threads > 0
          ? apply.threads
          : DefaultStreamThreads(EffectOffset(module, workers[0].clip.get()),
                                 header.width, header.height, cores));
  const FramePipeline pipeline(frameThreads);
  while (int(workers.size()) < pipeline.workers())
    workers.push_back(MakeWorker(module, apply.effect));

  std::unique_ptr<AtomicOutputFile> outFile;
  if (apply.output != "-")
    outFile = std::make_unique<AtomicOutputFile>(PathFromArg(apply.output));
  std::ostream& out = outFile ? outFile->stream() : std::cout;
  Y4mWriter writer(out, header);

  std::optional<int64_t> total = StreamLength(apply.input, header);
  if (range.end) total = total ? std::min(*total, *range.end) : *range.end;
  if (total) *total = std::max<int64_t>(0, *total - range.start);
  Progress progress(total);

  const size_t groupSize =
      frameThreads == 1
          ? 1
          : std::max<size_t>(1, kGroupBytes / header.frameBytes());
  std::vector<FrameGroup> groups(size_t(pipeline.slots()));
  for (FrameGroup& g : groups) g.frames.resize(groupSize);
  SurfaceShelf shelf;
  const SurfaceDesc desc = DescribeSurface(
      header.width, header.height, VideoEdit::kFormatI420, apply.inPlace);
  // The reader's surface, kept over the frames before the range.
  RefPtr<ISurface> into;
  YuvPlanes intoPixels;
  int64_t index = 0;  // of the next frame in the input
  int64_t written = 0;
  std::string inputFault;
  bool inputDone = false;

  // The next frame in the range into `frame`; false at the end of the
  // range or of the input, or at a fault there.
  auto readFrame = [&](StreamFrame& frame) {
    frame.error.clear();
    for (;;) {
      if (range.end && index >= *range.end) return false;
      if (!into) {
        try {
          into = shelf.Take();
          if (!into) into = CreateSurface(factory.get(), desc);
          intoPixels = PixelsOf(into.get());
        } catch (const std::exception& e) {
          // The frame reports it once the ones before are written.
          into.Reset();
          frame.error = e.what();
          frame.index = index;
          inputDone = true;
          return true;
        }
      }
      try {
        if (!reader->ReadFrame(intoPixels)) return false;
      } catch (const Y4mError& e) {
        inputFault = e.what();
        return false;
      }
      if (index++ >= range.start) break;
    }
    into->Update();
    frame.source = std::move(into);
    frame.index = index - 1;
    return true;
  };

  FramePipeline::Stages stages;
  stages.read = [&](int slot) {
    FrameGroup& group = groups[size_t(slot)];
    group.count = 0;
    while (!inputDone && group.count < groupSize) {
      if (!readFrame(group.frames[group.count])) {
        inputDone = true;
        break;
      }
      ++group.count;
    }
    return group.count > 0;
  };
  stages.work = [&](int worker, int slot) {
    FrameGroup& group = groups[size_t(slot)];
    for (size_t i = 0; i < group.count; ++i) {
      StreamFrame& frame = group.frames[i];
      // Frames after an error are never written.
      if (!frame.error.empty()) return;
      try {
        frame.result = ApplyTo(
            workers[size_t(worker)], frame.source.get(), int32_t(frame.index),
            "frame " + std::to_string(frame.index), Material::kStream);
        frame.pixels = AsConst(PixelsOf(frame.result.get()));
      } catch (const std::exception& e) {
        frame.result.Reset();
        frame.error = e.what();
        return;
      }
    }
  };
  stages.write = [&](int slot) {
    FrameGroup& group = groups[size_t(slot)];
    for (size_t i = 0; i < group.count; ++i) {
      StreamFrame& frame = group.frames[i];
      if (!frame.error.empty()) throw HostError(frame.error);
      writer.WriteFrame(frame.pixels);
      frame.result.Reset();
      shelf.Put(std::move(frame.source));
      progress.Update(++written);
    }
  };
  pipeline.Run(stages);

  progress.Finish();
  out.flush();
  if (!out) throw HostError("cannot write the output stream");
  if (outFile) {
    outFile->Commit();
    SayWritten(apply.output);
  }
  if (!inputFault.empty())
    throw HostError(apply.input + ": " + inputFault + "; stopped there, " +
                    std::to_string(written) + " frames written to " +
                    apply.output);
  if (written == 0) SayWarning("no frames in the chosen range");
  return 0;
}

}  // namespace

int DefaultStreamThreads(int effectOffset, int width, int height, int cores) {
  // Wall Mirror, Table Mirror and the three flips (types 1000, 1003 to
  // 1006) move each byte once: reading and writing bound them, which the
  // reader and a few workers reach. The others compute every pixel and use
  // more, though not every core of a shared machine.
  const bool light =
      effectOffset == 0 || (effectOffset >= 3 && effectOffset <= 6);
  const int64_t wanted = light ? kLightThreads : kHeavyThreads;
  // Each worker has up to two frames in flight, each with a source, a
  // result and an effect's own temporary surface.
  const int64_t frameBytes = int64_t(width) * height * 3 / 2;
  const int64_t byMemory = kFlightBytes / std::max<int64_t>(1, 6 * frameBytes);
  // The reader needs a core of its own.
  const int64_t byCores = cores - 1;
  return int(std::max<int64_t>(1, std::min({wanted, byMemory, byCores})));
}

int RunApply(const GlobalOptions& options, const ApplyOptions& apply) {
  const Kind in = KindOf(apply.input, "input");
  const Kind out = KindOf(apply.output, "output");
  if (in != out)
    throw UsageError("input and output must both be streams or both pictures");
  if (apply.format != 1 && apply.format != 2 && apply.format != 4)
    throw UsageError("--format must be 1, 2 or 4");
  if (apply.output != "-") ClaimOutput(PathFromArg(apply.output));
  UseBinaryStdio();
  return in == Kind::kPicture ? ApplyToPicture(options, apply)
                              : ApplyToStream(options, apply);
}

}  // namespace qvx::host
