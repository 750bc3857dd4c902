// params: an effect's parameters through a project file, as a host stores
// them with a project. The first effect saves through ISerialize; a new
// effect of the same type loads that file through ISerialize or ISerialize2
// and saves again, and the two trees must agree.
#include <atomic>
#include <cstdint>
#include <iostream>
#include <memory>
#include <random>

#include "host/commands.h"
#include "host/files.h"
#include "host/host_error.h"
#include "host/project/project_xml.h"

namespace qvx::host {

namespace {

using QvxHost::ParamsInterface;
using QvxHost::ProjectNode;
using VideoEdit::Failed;
using VideoEdit::Result;

// A file of the tool's own in the temporary directory, removed when done.
// The effect's save writes here; the output appears only once complete.
class ScratchFile {
 public:
  ScratchFile() {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    std::error_code error;
    const fs::path dir = fs::temp_directory_path(error);
    if (error)
      throw HostError("no temporary directory for the project file: " +
                      error.message());
    path_ = dir / ("quorvantix-params-" + std::to_string(seed() % 1000000) +
                   "-" + std::to_string(counter++) + ".xml");
  }
  ~ScratchFile() {
    std::error_code error;
    fs::remove(path_, error);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const char* InterfaceName(ParamsInterface via) {
  return via == ParamsInterface::kSerialize ? "ISerialize" : "ISerialize2";
}

void LoadInto(IClip* effect, const fs::path& file, ParamsInterface via,
              const std::string& effectName) {
  std::error_code error;
  if (!fs::exists(file, error))
    throw HostError("project file " + PathText(file) + " does not exist");
  std::string message;
  Platform::WString fileEffect;
  const Result r =
      QvxHost::LoadEffectParamsFile(effect, file, via, &fileEffect, &message);
  if (Failed(r)) {
    // File faults come with their own message; the effect's only with a code.
    const bool effectFault = message.rfind("the effect", 0) == 0;
    throw HostError(PathText(file) + ": " + message +
                    (effectFault ? " (" + ResultText(r) + ")" : ""));
  }
  // A tree written for another effect type still loads (the table is the
  // same for every effect), but the user probably meant otherwise.
  const std::string fileName = Narrow(fileEffect);
  if (!fileName.empty()) {
    bool same = fileName.size() == effectName.size();
    for (size_t i = 0; same && i < fileName.size(); ++i) {
      auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
      };
      same = lower(fileName[i]) == lower(effectName[i]);
    }
    if (!same)
      std::cerr << "quorvantix: note: " << PathText(file)
                << " holds the parameters of \"" << fileName
                << "\"; loading them into \"" << effectName << "\"\n";
  }
}

void SaveFrom(IClip* effect, const std::string& effectName,
              const fs::path& file) {
  std::string message;
  const Result r =
      QvxHost::SaveEffectParamsFile(effect, Wide(effectName), file, &message);
  if (Failed(r))
    throw HostError("saving the parameters of \"" + effectName +
                    "\" failed: " + message + " (" + ResultText(r) + ")");
}

std::unique_ptr<ProjectNode> ReadTree(const fs::path& file) {
  std::string message;
  std::unique_ptr<ProjectNode> root = QvxHost::LoadProjectFile(file, &message);
  if (root == nullptr) throw HostError(message);
  return root;
}

// The EFFECTPARAM node the effect's save wrote below EFFECT.
const ProjectNode* ParamNode(const ProjectNode& root) {
  const ProjectNode* effect = root.FindChild(QvxHost::kEffectElement);
  return effect != nullptr ? effect->FindChild(VTEXT("EFFECTPARAM")) : nullptr;
}

// The entry count as the saved tree states it (no count: an empty table).
int64_t EntryCount(const ProjectNode& root) {
  const ProjectNode* param = ParamNode(root);
  const Platform::WString* count =
      param != nullptr ? param->FindAttribute(VTEXT("EFFECTPARAMNUMBER"))
                       : nullptr;
  if (count == nullptr) return 0;
  int64_t n = 0;
  for (Platform::WChar c : *count) {
    if (c < u'0' || c > u'9') break;
    n = n * 10 + (c - u'0');
    if (n > INT32_MAX) break;
  }
  return n;
}

// Where two trees first differ, as a path of node names; empty when equal.
std::string FirstDifference(const ProjectNode& a, const ProjectNode& b,
                            const std::string& where) {
  const std::string here = where + "/" + Narrow(a.Name());
  if (a.Name() != b.Name())
    return where + ": \"" + Narrow(a.Name()) + "\" against \"" +
           Narrow(b.Name()) + "\"";
  const auto& x = a.Attributes();
  const auto& y = b.Attributes();
  for (size_t i = 0; i < x.size() || i < y.size(); ++i) {
    if (i >= x.size() || i >= y.size())
      return here + ": " + std::to_string(x.size()) + " attributes against " +
             std::to_string(y.size());
    if (x[i].name != y[i].name || x[i].value != y[i].value)
      return here + ": " + Narrow(x[i].name) + "=\"" + Narrow(x[i].value) +
             "\" against " + Narrow(y[i].name) + "=\"" + Narrow(y[i].value) +
             "\"";
  }
  if (a.ChildCount() != b.ChildCount())
    return here + ": " + std::to_string(a.ChildCount()) + " children against " +
           std::to_string(b.ChildCount());
  for (size_t i = 0; i < a.ChildCount(); ++i) {
    std::string d = FirstDifference(*a.Child(i), *b.Child(i), here);
    if (!d.empty()) return d;
  }
  return {};
}

std::string Entries(int64_t n) {
  return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

}  // namespace

int RunParams(const GlobalOptions& options, const ParamsOptions& params) {
  const ParamsInterface via = params.via == "serialize2"
                                  ? ParamsInterface::kSerialize2
                                  : ParamsInterface::kSerialize;
  if (params.loadOnly && params.out.empty())
    throw UsageError("--load-only needs --out FILE for the effect's save");
  if (params.loadOnly && !params.from.empty())
    throw UsageError("--from has no use with --load-only: PROJECT is loaded");
  const fs::path project = PathFromArg(params.project);
  const fs::path out =
      params.out.empty() ? fs::path() : PathFromArg(params.out);
  // Resolved before any output, so that a clash cannot overwrite the input.
  std::error_code error;
  if (!out.empty() && fs::exists(out, error) && fs::exists(project, error) &&
      fs::equivalent(out, project, error))
    throw UsageError("--out names the project file itself");

  const EffectModule module(LayoutFor(options));
  // Every RefPtr below goes before the module.
  RefPtr<IClip> first = module.CreateClip(params.effect);
  const std::string name = DescribeEffect(first.get()).name;

  if (params.loadOnly) {
    LoadInto(first.get(), project, via, name);
    ScratchFile saved;
    SaveFrom(first.get(), name, saved.path());
    const int64_t n = EntryCount(*ReadTree(saved.path()));
    WriteFileAtomically(out, ReadWholeFile(saved.path()));
    std::cout << PathText(out) << '\n'
              << Entries(n) << " kept by \"" << name << "\" after loading "
              << PathText(project) << " through " << InterfaceName(via) << '\n';
    return 0;
  }

  if (!params.from.empty())
    LoadInto(first.get(), PathFromArg(params.from), via, name);
  ScratchFile saved;
  SaveFrom(first.get(), name, saved.path());

  RefPtr<IClip> second = module.CreateClip(name);
  LoadInto(second.get(), saved.path(), via, name);
  ScratchFile again;
  SaveFrom(second.get(), name, again.path());

  const std::unique_ptr<ProjectNode> a = ReadTree(saved.path());
  const std::unique_ptr<ProjectNode> b = ReadTree(again.path());
  WriteFileAtomically(project, ReadWholeFile(saved.path()));
  if (!out.empty()) WriteFileAtomically(out, ReadWholeFile(again.path()));
  std::cout << PathText(project) << '\n';
  if (!out.empty()) std::cout << PathText(out) << '\n';
  const std::string difference = FirstDifference(*a, *b, "");
  if (!difference.empty())
    throw HostError("the round trip through " +
                    std::string(InterfaceName(via)) + " changed the tree at " +
                    difference);
  const int64_t n = EntryCount(*a);
  std::cout << Entries(n) << "; a new \"" << name << "\" loaded them through "
            << InterfaceName(via) << " and saved the same tree\n";
  if (n == 0 && params.from.empty())
    std::cerr << "quorvantix: note: a new effect has no parameters; --from "
                 "FILE gives the first one some\n";
  return 0;
}

}  // namespace qvx::host
