// Builds a project tree from the input, runs both loaders and a save on it,
// and checks that the save reads back as the table it came from, that every
// node and string went back to the host and that the lock is free.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/project/project_tree.h"
#include "params/param_records.h"
#include "params/param_table.h"

namespace {

using Platform::WChar;
using Platform::WString;
using QvxHost::ProjectNode;
using QvxHost::ProjectTree;
using VideoEdit::ParamTable;

void Fail(const char* what) {
  std::fprintf(stderr, "params_fuzz: %s\n", what);
  std::abort();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

const WChar* const kNodeNames[] = {
    VTEXT("EFFECTPARAM"),      VTEXT("effectparam"), VTEXT("EFFECTPARAMVALUE"),
    VTEXT("EffectParamValue"), VTEXT("OTHER"),       VTEXT(""),
};
const WChar* const kAttributeNames[] = {
    VTEXT("EFFECTPARAMNUMBER"),   VTEXT("EFFECTPARAMNAME"),
    VTEXT("EFFECTPARAMDATATYPE"), VTEXT("EFFECTPARAMDATA"),
    VTEXT("effectparamdata"),
};

// Counts stay small (at most four characters) so that a table never needs
// more than a few megabytes.
WString CountText(Input& in) {
  static const char kUnits[] = " -+0123456789x";
  WString s;
  const size_t n = in.Byte() % 5;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(static_cast<WChar>(kUnits[in.Byte() % (sizeof kUnits - 1)]));
  }
  return s;
}

WString TypeText(Input& in) {
  static const char* const kCodes[] = {"1", "2",  "3",   "4",  "0",
                                       "7", "-3", " 2x", "+4", ""};
  WString s;
  for (const char* c = kCodes[in.Byte() % std::size(kCodes)]; *c != 0; ++c) {
    s.push_back(static_cast<WChar>(*c));
  }
  return s;
}

WString Text(Input& in) {
  static const char kUnits[] = "0123456789abcdefABCDEFG -+x";
  WString s;
  const uint8_t kind = in.Byte();
  size_t n = kind % 16;
  if (kind >= 240) n = 200 + in.Byte();  // long data and names
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in.Byte();
    s.push_back(b >= 250 ? static_cast<WChar>(0xD800 + b)  // stray surrogates
                         : static_cast<WChar>(kUnits[b % (sizeof kUnits - 1)]));
  }
  return s;
}

void BuildTree(Input& in, ProjectTree& tree) {
  std::vector<ProjectNode*> path = {&tree.Root()};
  size_t nodes = 0;
  while (!in.Empty() && nodes < 2000) {
    ProjectNode* current = path.back();
    switch (in.Byte() % 10) {
      case 0:
      case 1:
        current->AddChild(kNodeNames[in.Byte() % std::size(kNodeNames)]);
        ++nodes;
        break;
      case 2:
        if (current->ChildCount() > 0 && path.size() < 8) {
          path.push_back(current->Child(current->ChildCount() - 1));
        }
        break;
      case 3:
        if (path.size() > 1) path.pop_back();
        break;
      case 4:
      case 5: {
        const uint8_t which = in.Byte() % std::size(kAttributeNames);
        current->SetAttribute(kAttributeNames[which], which == 0 ? CountText(in)
                                                      : which == 2
                                                          ? TypeText(in)
                                                          : Text(in));
        break;
      }
      case 6:
        current->SetNameUnavailable(in.Byte() % 4 == 0);
        break;
      case 7:
        current->SetRefusesChildren(in.Byte() % 8 == 0);
        break;
      case 8: {  // a parameter node with a count, entered
        ProjectNode* param = current->AddChild(kNodeNames[in.Byte() % 2]);
        if (param == nullptr) break;
        param->SetAttribute(kAttributeNames[0], CountText(in));
        ++nodes;
        if (path.size() < 8) path.push_back(param);
        break;
      }
      case 9: {  // a whole value node
        ProjectNode* value = current->AddChild(kNodeNames[2 + in.Byte() % 2]);
        if (value == nullptr) break;
        value->SetAttribute(kAttributeNames[1], Text(in));
        value->SetAttribute(kAttributeNames[2], TypeText(in));
        value->SetAttribute(kAttributeNames[3], Text(in));
        ++nodes;
        break;
      }
    }
  }
}

// One thread probes the lock for every input: starting a thread per input
// would cost far more than the input itself. Both sides spin for a moment
// before sleeping: the probes of one input come close together, and a
// wake-up through the kernel costs more than most inputs.
class LockProber {
 public:
  LockProber() {
    std::thread([this] { Loop(); }).detach();
  }

  // True when the prober took and left the lock within a few seconds.
  bool Free(VideoEdit::ParamTable* table) {
    lock_.store(&table->paramLock, std::memory_order_relaxed);
    const uint64_t ticket = asked_.fetch_add(1, std::memory_order_release) + 1;
    asked_.notify_one();
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    for (uint32_t spins = 1;
         answered_.load(std::memory_order_acquire) != ticket; ++spins) {
      if (spins % 256 == 0 && Clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::microseconds kSpin{300};

  void Loop() {
    uint64_t seen = 0;
    for (;;) {
      const Clock::time_point until = Clock::now() + kSpin;
      while (asked_.load(std::memory_order_acquire) == seen &&
             Clock::now() < until) {
        std::this_thread::yield();
      }
      asked_.wait(seen, std::memory_order_acquire);
      seen = asked_.load(std::memory_order_acquire);
      Platform::CriticalSection* lock = lock_.load(std::memory_order_relaxed);
      Platform::VomEnterCriticalSection(lock);
      Platform::VomLeaveCriticalSection(lock);
      answered_.store(seen, std::memory_order_release);
    }
  }

  std::atomic<Platform::CriticalSection*> lock_{nullptr};
  std::atomic<uint64_t> asked_{0};
  std::atomic<uint64_t> answered_{0};
};

void ExpectLockFree(ParamTable* table) {
  // Kept for the whole run, its thread with it.
  static LockProber* prober = new LockProber();
  if (!prober->Free(table)) Fail("paramLock left held");
}

void ExpectAllBack(ProjectTree& tree) {
  if (tree.LiveNodes() != 0) Fail("a node was not released");
  if (tree.LiveStrings() != 0) Fail("a string was not released");
  if (tree.BstrOverwrites() != 0) Fail("a BSTR was overwritten unfreed");
}

bool SameTables(const ParamTable& a, const ParamTable& b) {
  if (a.paramCount != b.paramCount) return false;
  for (uint32_t i = 0; i < a.paramCount; ++i) {
    if (WString(a.paramNames[i].text) != WString(b.paramNames[i].text)) {
      return false;
    }
    if (a.paramTypes[i] != b.paramTypes[i]) return false;
    uint8_t x[VideoEdit::kMaxParamBlockSize], y[VideoEdit::kMaxParamBlockSize];
    const bool hasX =
        VideoEdit::StoredBytesOf(a.paramTypes[i], a.paramData[i], x);
    const bool hasY =
        VideoEdit::StoredBytesOf(b.paramTypes[i], b.paramData[i], y);
    if (hasX != hasY) return false;
    if (hasX &&
        std::memcmp(x, y, VideoEdit::ParamBlockSize(a.paramTypes[i])) != 0) {
      return false;
    }
  }
  return true;
}

// A count beyond the values it comes with may be refused; nothing else is.
bool LoadedOrRefused(VideoEdit::Result r) {
  return r == 0 || r == VideoEdit::VED_E_OUT_OF_RANGE;
}

struct Table {
  Table() { VideoEdit::InitParamTable(&t); }
  ~Table() { VideoEdit::DestroyParamTable(&t); }
  ParamTable t;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t budget = in.Byte();
  ProjectTree tree;
  BuildTree(in, tree);

  Table table;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) {
      VideoEdit::ISerializeNode* node = tree.SerializeNodeFor(&tree.Root());
      if (!LoadedOrRefused(VideoEdit::LoadParamTable(&table.t, node)))
        Fail("Load failed");
      node->Release();
    } else {
      VideoEdit::ISerialize2Node* node = tree.Serialize2NodeFor(&tree.Root());
      if (!LoadedOrRefused(VideoEdit::LoadParamTable2(&table.t, node)))
        Fail("Load2 failed");
      node->Release();
    }
    ExpectLockFree(&table.t);
    ExpectAllBack(tree);
  }

  // Save, possibly into a host that runs short of nodes; a complete save
  // reads back as the table.
  ProjectTree saved;
  if (budget < 32) saved.SetChildBudget(budget % 8);
  VideoEdit::ISerializeNode* out = saved.SerializeNodeFor(&saved.Root());
  const VideoEdit::Result r = VideoEdit::SaveParamTable(&table.t, out);
  out->Release();
  ExpectLockFree(&table.t);
  ExpectAllBack(saved);
  if (r == 0) {
    Table back;
    VideoEdit::ISerializeNode* node = saved.SerializeNodeFor(&saved.Root());
    VideoEdit::LoadParamTable(&back.t, node);
    node->Release();
    ExpectAllBack(saved);
    if (!SameTables(table.t, back.t)) Fail("saved table reads back different");
  } else if (budget >= 32) {
    Fail("Save failed with room to write");
  }
  return 0;
}
