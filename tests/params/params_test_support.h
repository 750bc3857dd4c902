// Helpers shared by the parameter tests: a table that cleans up, trees of
// parameter nodes, and a probe of the table's lock from another thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "host/project/project_tree.h"
#include "params/param_records.h"
#include "params/param_table.h"

namespace qvx::test {

using Bytes = std::vector<uint8_t>;

class TableHolder {
 public:
  TableHolder() { VideoEdit::InitParamTable(&table_); }
  ~TableHolder() {
    if (destroy_) VideoEdit::DestroyParamTable(&table_);
  }
  TableHolder(const TableHolder&) = delete;
  TableHolder& operator=(const TableHolder&) = delete;
  VideoEdit::ParamTable* operator->() { return &table_; }
  VideoEdit::ParamTable* get() { return &table_; }
  // A lock left held cannot be deleted safely: keep the table.
  void Abandon() { destroy_ = false; }

 private:
  VideoEdit::ParamTable table_;
  bool destroy_ = true;
};

// Sets entry i (of a table already sized) to name, code and stored bytes;
// no bytes: no block.
void SetEntry(VideoEdit::ParamTable* table, uint32_t i,
              Platform::WStringView name, int32_t code, const Bytes& bytes);
// The stored bytes of entry i's block; empty when it has none.
Bytes BlockOf(const VideoEdit::ParamTable* table, uint32_t i);
Platform::WString NameOf(const VideoEdit::ParamTable* table, uint32_t i);

// Tries the lock from another thread. True when that thread took and left
// it within wait. A thread that did not get it is kept until Finish().
class LockProbe {
 public:
  ~LockProbe() { Finish(); }
  bool TakenWithin(Platform::CriticalSection* lock,
                   std::chrono::milliseconds wait);
  // Joins the probes that got their turn; a probe still waiting means the
  // lock was never left, and is detached. True when none was.
  bool Finish();

 private:
  struct Probe {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Probe> probes_;
};

// Tree building: a null text leaves the attribute out.
QvxHost::ProjectNode* AddParam(
    QvxHost::ProjectNode* parent, const Platform::WChar* count,
    const Platform::WChar* name = VTEXT("EFFECTPARAM"));
QvxHost::ProjectNode* AddValue(QvxHost::ProjectNode* param,
                               const Platform::WChar* name,
                               const Platform::WChar* type,
                               const Platform::WChar* data);

enum class Via { kSerialize, kSerialize2 };
const char* ViaName(Via via);
// Hands node to the loader through a fresh adapter of the tree.
VideoEdit::Result LoadVia(Via via, VideoEdit::ParamTable* table,
                          QvxHost::ProjectTree& tree,
                          QvxHost::ProjectNode* node);
VideoEdit::Result SaveTo(VideoEdit::ParamTable* table,
                         QvxHost::ProjectTree& tree,
                         QvxHost::ProjectNode* node);

Platform::WString Ascii(const char* text);

}  // namespace qvx::test
