/*
 * Gives the parameter tests direct access to table entries, builds the nodes a table is loaded
 * from, and runs the load and save functions on them. Entries can be set straight in the table's
 * arrays or loaded from a node through an adapter the tree hands out, which is released before the
 * helper returns. The lock probe works on threads of its own and holds on to them until Finish()
 * joins or detaches them.
 */
#include "params_test_support.h"

#include <cstring>

namespace qvx::test {

using QvxHost::ProjectNode;
using VideoEdit::ParamTable;

void SetEntry(ParamTable* table, uint32_t i, Platform::WStringView name,
              int32_t code, const Bytes& bytes) {
  // One place is kept for the terminating zero, so a longer name is cut to kParamNameCapacity - 1
  // characters instead of running past the array.
  const size_t n = name.size() < VideoEdit::kParamNameCapacity - 1
                       ? name.size()
                       : VideoEdit::kParamNameCapacity - 1;
  std::memcpy(table->paramNames[i].text, name.data(),
              n * sizeof(Platform::WChar));
  table->paramNames[i].text[n] = 0;
  table->paramTypes[i] = code;
  // The old block is freed first, so setting an entry twice does not leak. MakeBlock gets a
  // pointer without a length: bytes must hold as many bytes as a block of this code takes.
  delete table->paramData[i];
  table->paramData[i] =
      bytes.empty() ? nullptr : VideoEdit::MakeBlock(code, bytes.data());
}

Bytes BlockOf(const ParamTable* table, uint32_t i) {
  // Sized for the largest block, because the copy is made before the vector is cut to the size of
  // the entry's own type.
  Bytes bytes(VideoEdit::kMaxParamBlockSize);
  if (!VideoEdit::StoredBytesOf(table->paramTypes[i], table->paramData[i],
                                bytes.data())) {
    return {};
  }
  bytes.resize(VideoEdit::ParamBlockSize(table->paramTypes[i]));
  return bytes;
}

Platform::WString NameOf(const ParamTable* table, uint32_t i) {
  return table->paramNames[i].text;
}

bool LockProbe::TakenWithin(Platform::CriticalSection* lock,
                            std::chrono::milliseconds wait) {
  // The flag is shared with the thread, which may still be waiting for the lock after this call
  // has returned.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([lock, done] {
    Platform::VomEnterCriticalSection(lock);
    done->store(true);
    Platform::VomLeaveCriticalSection(lock);
  });
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!done->load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Read once more after the loop, so a turn that came just as the time ran out still counts.
  const bool taken = done->load();
  probes_.push_back(Probe{std::move(thread), done});
  return taken;
}

bool LockProbe::Finish() {
  bool allDone = true;
  for (Probe& probe : probes_) {
    // The five seconds start anew for each probe, so several stuck ones add up.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!probe.done->load() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (probe.done->load()) {
      probe.thread.join();
    } else {
      allDone = false;
      // Joining a stuck thread would hang the test, and destroying it while joinable would end the
      // process. The detached thread still uses the lock, which must therefore stay alive.
      probe.thread.detach();
    }
  }
  probes_.clear();
  return allDone;
}

ProjectNode* AddParam(ProjectNode* parent, const Platform::WChar* count,
                      const Platform::WChar* name) {
  ProjectNode* param = parent->AddChild(name);
  if (count != nullptr) param->SetAttribute(VTEXT("EFFECTPARAMNUMBER"), count);
  return param;
}

ProjectNode* AddValue(ProjectNode* param, const Platform::WChar* name,
                      const Platform::WChar* type,
                      const Platform::WChar* data) {
  ProjectNode* value = param->AddChild(VTEXT("EFFECTPARAMVALUE"));
  if (name != nullptr) value->SetAttribute(VTEXT("EFFECTPARAMNAME"), name);
  if (type != nullptr) value->SetAttribute(VTEXT("EFFECTPARAMDATATYPE"), type);
  if (data != nullptr) value->SetAttribute(VTEXT("EFFECTPARAMDATA"), data);
  return value;
}

const char* ViaName(Via via) {
  return via == Via::kSerialize ? "ISerialize" : "ISerialize2";
}

VideoEdit::Result LoadVia(Via via, ParamTable* table,
                          QvxHost::ProjectTree& tree, ProjectNode* node) {
  if (via == Via::kSerialize) {
    VideoEdit::ISerializeNode* adapter = tree.SerializeNodeFor(node);
    const VideoEdit::Result r = VideoEdit::LoadParamTable(table, adapter);
    adapter->Release();
    return r;
  }
  VideoEdit::ISerialize2Node* adapter = tree.Serialize2NodeFor(node);
  const VideoEdit::Result r = VideoEdit::LoadParamTable2(table, adapter);
  adapter->Release();
  return r;
}

VideoEdit::Result SaveTo(ParamTable* table, QvxHost::ProjectTree& tree,
                         ProjectNode* node) {
  VideoEdit::ISerializeNode* adapter = tree.SerializeNodeFor(node);
  const VideoEdit::Result r = VideoEdit::SaveParamTable(table, adapter);
  adapter->Release();
  return r;
}

Platform::WString Ascii(const char* text) {
  Platform::WString s;
  // Widens byte by byte without decoding, so text must stay below 0x80; UTF-8 sequences would come
  // out as separate wrong characters.
  for (; *text != 0; ++text) s.push_back(static_cast<Platform::WChar>(*text));
  return s;
}

}  // namespace qvx::test
