// params: an effect's parameters through a project file, as a host stores
// them with a project. The first effect saves through ISerialize; a new
// effect of the same type loads that file through ISerialize or ISerialize2
// and saves again, and the two trees must agree.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>

#include "host/commands.h"
#include "host/files.h"
#include "host/host_error.h"
#include "host/messages.h"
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

bool SameLetters(Platform::WStringView a, const char* b) {
  auto lower = [](char32_t c) {
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
  };
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i)
    if (lower(a[i]) != lower(char32_t(b[i]))) return false;
  return i == a.size() && b[i] == 0;
}

bool IsHexDigit(Platform::WChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') ||
         (c >= u'a' && c <= u'f');
}

// A character of a file's text as a reader sees it: 'g', a space,
// 'é' (U+00E9), U+0009.
std::string CharacterText(Platform::WStringView character) {
  if (character.size() == 1 && character[0] > u' ' && character[0] < 0x7F)
    return "'" + std::string(1, char(character[0])) + "'";
  if (character.size() == 1 && character[0] == u' ') return "a space";
  char32_t code = character[0];
  if (character.size() == 2)
    code = 0x10000 + ((char32_t(character[0]) - 0xD800) << 10) +
           (char32_t(character[1]) - 0xDC00);
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", unsigned(code));
  const bool printable = code >= 0xA0 && (code < 0xD800 || code > 0xDFFF);
  return printable ? "'" + Narrow(character) + "' (" + hex + ")"
                   : std::string(hex);
}

// A value short enough to show in a message whole, else its length.
std::string Shown(const Platform::WString& value) {
  if (value.size() <= 40) return "\"" + Narrow(value) + "\"";
  return "of " + std::to_string(value.size()) + " characters";
}

// The module reads a character that is no hex digit as 0 and drops an odd
// last digit, as another host's files may need; in a file given to the
// tool either is a mistake, which it names before anything is loaded.
void CheckHexData(const ProjectNode& node, const fs::path& file) {
  size_t entry = 0;
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    const ProjectNode& child = *node.Child(i);
    if (!SameLetters(child.Name(), "EFFECTPARAMVALUE")) {
      CheckHexData(child, file);
      continue;
    }
    ++entry;
    Platform::WString name;
    const Platform::WString* data = nullptr;
    for (const auto& a : child.Attributes()) {
      if (SameLetters(a.name, "EFFECTPARAMNAME")) name = a.value;
      if (SameLetters(a.name, "EFFECTPARAMDATA")) data = &a.value;
    }
    if (data == nullptr) continue;
    const std::string where = PathText(file) + ": entry " +
                              std::to_string(entry) + " (" + Shown(name) +
                              "), EFFECTPARAMDATA " + Shown(*data);
    // Positions count characters from 1, as an editor shows them.
    size_t position = 0;
    for (size_t u = 0; u < data->size(); ++u) {
      ++position;
      const Platform::WChar c = (*data)[u];
      if (IsHexDigit(c)) continue;
      const bool pair = c >= 0xD800 && c < 0xDC00 && u + 1 < data->size();
      throw HostError(
          where + ": " +
          CharacterText(Platform::WStringView(*data).substr(u, pair ? 2 : 1)) +
          " at position " + std::to_string(position) +
          " is not a hex digit (0-9, A-F, a-f)");
    }
    if (position % 2 != 0)
      throw HostError(where + ": an odd number of hex digits (" +
                      std::to_string(position) +
                      "); two make a byte, so the last has no partner");
  }
}

const char* InterfaceName(ParamsInterface via) {
  return via == ParamsInterface::kSerialize ? "ISerialize" : "ISerialize2";
}

void LoadInto(IClip* effect, const fs::path& file, ParamsInterface via,
              const std::string& effectName) {
  std::error_code error;
  if (!fs::exists(file, error))
    throw HostError("project file " + PathText(file) + " does not exist");
  std::string message;
  if (const std::unique_ptr<ProjectNode> tree =
          QvxHost::LoadProjectFile(file, &message))
    CheckHexData(*tree, file);
  // A file that does not parse is reported by the load, as before.
  message.clear();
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
      SayNote(PathText(file) + " holds the parameters of \"" + fileName +
              "\"; loading them into \"" + effectName + "\"");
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
  if (!params.loadOnly) ClaimOutput(project);
  if (!out.empty()) ClaimOutput(out);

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
    SayWritten(PathText(out));
    SayInfo(Entries(n) + " kept by \"" + name + "\" after loading " +
            PathText(project) + " through " + InterfaceName(via));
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
  SayWritten(PathText(project));
  if (!out.empty()) SayWritten(PathText(out));
  const std::string difference = FirstDifference(*a, *b, "");
  if (!difference.empty())
    throw HostError("the round trip through " +
                    std::string(InterfaceName(via)) + " changed the tree at " +
                    difference);
  const int64_t n = EntryCount(*a);
  SayInfo(Entries(n) + "; a new \"" + name + "\" loaded them through " +
          InterfaceName(via) + " and saved the same tree");
  if (n == 0 && params.from.empty())
    SayNote(
        "a new effect has no parameters; --from FILE gives the first "
        "one some");
  return 0;
}

}  // namespace qvx::host
