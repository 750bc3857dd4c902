// apply: one effect on a picture or on every frame of a stream, the way a
// host renders a timeline: the frame goes into a surface, the effect's Apply
// makes the result, the result comes out of its surface. Two ways in: the
// direct path puts the whole frame into one surface, as a host does; the
// plane-wise path hands each plane to the module as the luma of a format-4
// surface of its own (planes/planes.h), which keeps every channel, every
// chroma layout, odd sizes and 16-bit samples. Stream frames are read
// straight into the surfaces' pixels and written straight from the
// results'.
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
#include "planes/effect_traits.h"
#include "planes/planes.h"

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

std::string EffectName(const Worker& worker, const std::string& asked) {
  const std::string name = DescribeEffect(worker.clip.get()).name;
  return name.empty() ? asked : name;
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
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

enum class Path { kDirect, kPlanes };

// The plane-wise path applied to prepared planes; a refusal names the
// plane, its size and why, and `direct` (empty for 16-bit samples, which
// the direct path cannot hold) offers the direct path where that takes
// the whole frame.
void ApplyPlanewise(const Worker& worker, int32_t time,
                    const planes::PlaneFrame& source,
                    planes::PlaneResult& result, const std::string& effectName,
                    const std::string& what, int width, int height,
                    const std::vector<std::string>& planeNames, bool inPlace,
                    Material material, const std::string& direct) {
  const planes::Status s = planes::Apply({worker.effect.get(), worker.duration},
                                         time, source, result);
  if (s.ok()) return;
  const std::string plane = size_t(s.plane) < planeNames.size()
                                ? planeNames[size_t(s.plane)]
                                : std::to_string(s.plane);
  const std::string where =
      "the effect \"" + effectName + "\" refuses " + what + " (" +
      SizeText(width, height) + ", plane-wise: plane " + plane + " is " +
      SizeText(s.size.width, s.size.height) + " at format 4" +
      (inPlace ? ", in place" : "") + ")";
  if (s.step == planes::Status::Step::kApply) {
    const planes::EffectTraits* traits = planes::FindEffectTraits(effectName);
    const bool directTakes = traits && !direct.empty() &&
                             planes::WhyRefused(*traits, VideoEdit::kFormatI420,
                                                width, height, inPlace)
                                 .empty();
    const SurfaceDesc planeDesc = DescribeSurface(
        s.size.width, s.size.height, VideoEdit::kFormatI420, inPlace);
    throw HostError(where + RefusalReason(effectName, planeDesc, material,
                                          s.result, directTakes ? direct : ""));
  }
  throw HostError(where + ": " + planes::Describe(s));
}

// 16-bit samples go through as their high and low bytes, which is exact
// only where the effect moves samples unchanged; anything else is refused
// before a byte is written.
void CheckExactFor16Bit(const std::string& effectName,
                        const std::vector<planes::PlaneSize>& sizes,
                        const std::string& input, int bits) {
  const planes::EffectTraits* traits = planes::FindEffectTraits(effectName);
  std::string exact;
  for (const planes::EffectTraits& t : planes::AllEffectTraits())
    if (t.exact != planes::Exactness::kNever)
      exact +=
          std::string(exact.empty() ? "" : ", ") + t.name +
          (t.exact == planes::Exactness::kWhenSquare ? " (square only)" : "");
  const std::string tail =
      "; " + std::to_string(bits) +
      "-bit samples go through only effects that move them unchanged: " + exact;
  if (!traits)
    throw HostError("cannot carry the " + std::to_string(bits) +
                    "-bit samples of " + input + " through \"" + effectName +
                    "\": the tool does not know whether it moves samples "
                    "unchanged" +
                    tail);
  for (const planes::PlaneSize& size : sizes)
    if (!planes::MovesSamplesExactly(*traits, size.width, size.height))
      throw HostError("the effect \"" + effectName + "\" cannot carry the " +
                      std::to_string(bits) + "-bit samples of " + input +
                      " exactly: it " + planes::ExactnessText(*traits) +
                      ", which would mix the high and low bytes of each "
                      "sample (a plane of " +
                      SizeText(size.width, size.height) + ")" + tail);
}

Path ChoosePicturePath(const ApplyOptions& apply) {
  if (apply.path == "planes") {
    if (apply.format != 0)
      throw UsageError(
          "--format chooses the surface of the direct path; the plane-wise "
          "path always uses format 4");
    return Path::kPlanes;
  }
  // A surface format asked for means one surface of it.
  if (apply.path == "direct" || apply.format != 0) return Path::kDirect;
  return Path::kPlanes;
}

const char* const kRgbaNames[] = {"R", "G", "B", "A"};
const char* const kGreyNames[] = {"grey", "alpha"};

int ApplyToPicture(const GlobalOptions& options, const ApplyOptions& apply) {
  if (!apply.frames.empty())
    throw UsageError("--frames is for streams, not pictures");
  const Path path = ChoosePicturePath(apply);
  const Image input = LoadPicture(PathFromArg(apply.input));
  const EffectModule module(LayoutFor(options));
  const Worker worker = MakeWorker(module, apply.effect);
  const std::string effectName = EffectName(worker, apply.effect);
  RefPtr<ISurfaceFactory> factory = module.SurfaceFactory();

  Image output;
  if (path == Path::kDirect) {
    if (input.depth != 8)
      throw HostError(
          "the direct path puts a picture into a surface of 8-bit samples, "
          "and " +
          apply.input + " has " + std::to_string(input.depth) +
          "-bit ones; the plane-wise path (--path planes, the default) "
          "keeps them");
    const int32_t format = apply.format == 0 ? 4 : apply.format;
    RefPtr<ISurface> source =
        ImageToSurface(factory.get(), input, format, apply.inPlace);
    RefPtr<ISurface> result =
        ApplyTo(worker, source.get(), 0, "the picture", Material::kPicture);
    output = SurfaceToImage(result.get());
    if (output.channels == 4 && !input.hasAlpha()) {
      Image rgb(output.width, output.height, 3);
      for (size_t i = 0, n = size_t(output.width) * output.height; i < n; ++i)
        for (int k = 0; k < 3; ++k)
          rgb.pixels[i * 3 + k] = output.pixels[i * 4 + k];
      output = std::move(rgb);
    }
  } else {
    const int bytes = input.depth / 8;
    const int count = input.pixelBytes();
    std::vector<planes::PlaneSize> sizes(size_t(count),
                                         {input.width, input.height});
    std::vector<std::string> names;
    for (int c = 0; c < input.channels; ++c) {
      const std::string name =
          input.channels <= 2 ? kGreyNames[c] : kRgbaNames[c];
      if (bytes == 1) {
        names.push_back(name);
      } else {
        names.push_back(name + " (high bytes)");
        names.push_back(name + " (low bytes)");
      }
    }
    if (bytes == 2)
      CheckExactFor16Bit(effectName, sizes, apply.input, input.depth);
    planes::PlaneFrame frame;
    const planes::Status prepared =
        frame.Prepare(factory.get(), sizes, apply.inPlace);
    if (!prepared.ok()) throw HostError(planes::Describe(prepared));
    // Each byte of a pixel to its own plane: channel by channel, a 16-bit
    // sample's high byte before its low one.
    for (int y = 0; y < input.height; ++y)
      for (int x = 0; x < input.width; ++x) {
        const uint8_t* pixel = input.at(x, y);
        for (int i = 0; i < count; ++i)
          frame.plane(size_t(i)).Row(y)[x] = pixel[i];
      }
    planes::PlaneResult result;
    ApplyPlanewise(worker, 0, frame, result, effectName, "the picture",
                   input.width, input.height, names, apply.inPlace,
                   Material::kPicture,
                   bytes == 1 ? "--format 4 (the direct path) takes the "
                                "whole picture through 4:2:0, which is not "
                                "exact"
                              : "");
    const planes::ConstPlane& first = result.plane(0);
    for (size_t i = 1; i < result.count(); ++i)
      if (result.plane(i).width != first.width ||
          result.plane(i).height != first.height)
        throw HostError("the effect \"" + effectName +
                        "\" made planes of different sizes from one picture");
    output = Image(first.width, first.height, input.channels, input.depth);
    for (int y = 0; y < output.height; ++y)
      for (int x = 0; x < output.width; ++x) {
        uint8_t* pixel = output.at(x, y);
        for (int i = 0; i < count; ++i)
          pixel[i] = result.plane(size_t(i)).Row(y)[x];
      }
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
// pixels; or, plane-wise, read into planeSource and worked into
// planeResult. An error waits in its frame until the frames before it are
// written.
struct StreamFrame {
  RefPtr<ISurface> source, result;
  ConstYuvPlanes pixels;
  planes::PlaneFrame planeSource;
  planes::PlaneResult planeResult;
  std::string tags;   // of its FRAME line, passed on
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
const char* const kYuvNames[] = {"Y", "Cb", "Cr", "A"};

// The direct path where it loses nothing: 8-bit 4:2:0 at even sizes, the
// layout of a format-4 surface. Elsewhere (odd sizes, whose last chroma
// column or row a surface has no room for, other layouts, more bits) the
// plane-wise path.
Path ChooseStreamPath(const ApplyOptions& apply, const Y4mHeader& header) {
  const bool fits = header.sampling().IsFourTwoZero8();
  if (apply.path == "direct") {
    if (!fits)
      throw UsageError(
          "the direct path takes 8-bit 4:2:0 streams, the "
          "layout of a format-4 surface, and " +
          apply.input + " is C" + header.chroma +
          "; the plane-wise path (--path planes or auto) "
          "takes it");
    return Path::kDirect;
  }
  if (apply.path == "planes") return Path::kPlanes;
  return fits && header.width % 2 == 0 && header.height % 2 == 0
             ? Path::kDirect
             : Path::kPlanes;
}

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
  if (apply.format != 0 && apply.format != VideoEdit::kFormatI420)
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
  const Path path = ChooseStreamPath(apply, header);
  const Y4mSampling sampling = header.sampling();
  // The plane-wise planes, one a component or two (high and low bytes).
  std::vector<planes::PlaneSize> planeSizes;
  std::vector<std::string> planeNames;
  for (int k = 0; k < sampling.components; ++k)
    for (int b = 0; b < sampling.sampleBytes(); ++b) {
      planeSizes.push_back(header.componentSize(k));
      planeNames.push_back(std::string(kYuvNames[k]) +
                           (sampling.sampleBytes() == 1 ? ""
                            : b == 0                    ? " (high bytes)"
                                                        : " (low bytes)"));
    }

  // Plane-wise, each plane is a format-4 surface of its own: the frames in
  // flight weigh as one surface of the planes' luma stacked.
  int64_t planePixels = 0;
  for (const planes::PlaneSize& size : planeSizes)
    planePixels += int64_t(size.width) * size.height;
  const int memoryHeight =
      path == Path::kPlanes ? int(planePixels / header.width) : header.height;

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
                                 header.width, memoryHeight, cores));
  const FramePipeline pipeline(frameThreads);
  while (int(workers.size()) < pipeline.workers())
    workers.push_back(MakeWorker(module, apply.effect));
  const std::string effectName = EffectName(workers[0], apply.effect);
  if (path == Path::kPlanes && sampling.sampleBytes() == 2)
    CheckExactFor16Bit(effectName, planeSizes, apply.input, sampling.bits);
  const std::string directHint =
      sampling.IsFourTwoZero8()
          ? "--path direct takes the whole frame as one format-4 surface, "
            "which keeps an odd size's last chroma column and row only as "
            "copies of the ones before"
          : "";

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

  // Plane-wise: the next frame in the range into the frame's own helper
  // surfaces, which its last trip through the pipeline left free.
  std::vector<planes::Plane> views;
  auto readPlanes = [&](StreamFrame& frame) {
    frame.error.clear();
    for (;;) {
      if (range.end && index >= *range.end) return false;
      const planes::Status s =
          frame.planeSource.Prepare(factory.get(), planeSizes, apply.inPlace);
      if (!s.ok()) {
        frame.error = planes::Describe(s);
        frame.index = index;
        inputDone = true;
        return true;
      }
      views.clear();
      for (size_t i = 0; i < frame.planeSource.count(); ++i)
        views.push_back(frame.planeSource.plane(i));
      try {
        if (!reader->ReadFrame(views, &frame.tags)) return false;
      } catch (const Y4mError& e) {
        inputFault = e.what();
        return false;
      }
      if (index++ >= range.start) break;
    }
    frame.index = index - 1;
    return true;
  };

  // The next frame in the range into `frame`; false at the end of the
  // range or of the input, or at a fault there.
  auto readFrame = [&](StreamFrame& frame) {
    if (path == Path::kPlanes) return readPlanes(frame);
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
        if (!reader->ReadFrame(intoPixels, &frame.tags)) return false;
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
      const std::string what = "frame " + std::to_string(frame.index);
      try {
        if (path == Path::kPlanes) {
          ApplyPlanewise(workers[size_t(worker)], int32_t(frame.index),
                         frame.planeSource, frame.planeResult, effectName, what,
                         header.width, header.height, planeNames, apply.inPlace,
                         Material::kStream, directHint);
          for (size_t p = 0; p < planeSizes.size(); ++p) {
            const planes::ConstPlane& plane = frame.planeResult.plane(p);
            if (plane.width != planeSizes[p].width ||
                plane.height != planeSizes[p].height)
              throw HostError(
                  "the effect \"" + effectName + "\" made plane " +
                  planeNames[p] + " of " + what + " " +
                  SizeText(plane.width, plane.height) + " instead of " +
                  SizeText(planeSizes[p].width, planeSizes[p].height) +
                  "; a stream keeps its size");
          }
        } else {
          frame.result = ApplyTo(workers[size_t(worker)], frame.source.get(),
                                 int32_t(frame.index), what, Material::kStream);
          frame.pixels = AsConst(PixelsOf(frame.result.get()));
        }
      } catch (const std::exception& e) {
        frame.result.Reset();
        frame.planeResult.Reset();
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
      if (path == Path::kPlanes) {
        std::vector<planes::ConstPlane> from;
        for (size_t p = 0; p < frame.planeResult.count(); ++p)
          from.push_back(frame.planeResult.plane(p));
        writer.WriteFrame(from, frame.tags);
        // The frame's surfaces are free for its slot's next frame.
        frame.planeResult.Reset();
      } else {
        writer.WriteFrame(frame.pixels, frame.tags);
        frame.result.Reset();
        shelf.Put(std::move(frame.source));
      }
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
  if (apply.format != 0 && apply.format != 1 && apply.format != 2 &&
      apply.format != 4)
    throw UsageError("--format must be 1, 2 or 4");
  if (apply.path != "auto" && apply.path != "direct" && apply.path != "planes")
    throw UsageError("--path must be auto, direct or planes");
  if (apply.output != "-") ClaimOutput(PathFromArg(apply.output));
  UseBinaryStdio();
  return in == Kind::kPicture ? ApplyToPicture(options, apply)
                              : ApplyToStream(options, apply);
}

}  // namespace qvx::host
