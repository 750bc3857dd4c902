// The host's project tree: named nodes with attributes, children in order,
// handed to effects through the node interfaces ISerializeNode and
// ISerialize2Node. The tree counts what it hands out, so that a caller can
// check that every node and string came back.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "interfaces/interfaces.h"
#include "interfaces/ved_string.h"
#include "platform/platform.h"

namespace QvxHost {

using Platform::WChar;
using Platform::WString;
using Platform::WStringView;

struct ProjectAttribute {
  WString name;
  WString value;
};

class ProjectNode {
 public:
  explicit ProjectNode(WString name) : name_(std::move(name)) {}

  const WString& Name() const { return name_; }
  // Appends a child; null when memory cannot be had.
  ProjectNode* AddChild(WString name) noexcept;
  size_t ChildCount() const { return children_.size(); }
  ProjectNode* Child(size_t index) const { return children_[index].get(); }
  // The first child of that name (case-sensitive), or null.
  ProjectNode* FindChild(WStringView name) const;

  // Replaces a value of the same name (case-sensitive) or appends one;
  // false when memory cannot be had.
  bool SetAttribute(WStringView name, WStringView value) noexcept;
  // Integers are kept as signed 32-bit decimal text.
  bool SetIntAttribute(WStringView name, int32_t value) noexcept;
  const WString* FindAttribute(WStringView name) const;
  const std::vector<ProjectAttribute>& Attributes() const {
    return attributes_;
  }

  // For exercising callers: a node whose name cannot be read through
  // ISerialize2Node (ISerializeNode then gives the empty string), and a
  // node that refuses new children through both interfaces.
  void SetNameUnavailable(bool on) { nameUnavailable_ = on; }
  bool NameUnavailable() const { return nameUnavailable_; }
  void SetRefusesChildren(bool on) { refusesChildren_ = on; }
  bool RefusesChildren() const { return refusesChildren_; }

 private:
  WString name_;
  std::vector<ProjectAttribute> attributes_;
  std::vector<std::unique_ptr<ProjectNode>> children_;
  bool nameUnavailable_ = false;
  bool refusesChildren_ = false;
};

// Owns a root node and the bookkeeping of the adapters and strings handed
// out for it. Every adapter must be released before the tree goes.
class ProjectTree {
 public:
  explicit ProjectTree(WString rootName = VTEXT("PROJECT"));
  ~ProjectTree();
  ProjectTree(const ProjectTree&) = delete;
  ProjectTree& operator=(const ProjectTree&) = delete;

  ProjectNode& Root() { return *root_; }
  const ProjectNode& Root() const { return *root_; }
  void ReplaceRoot(std::unique_ptr<ProjectNode> root);

  // A node adapter with one reference for the caller; null when memory
  // cannot be had.
  VideoEdit::ISerializeNode* SerializeNodeFor(ProjectNode* node) noexcept;
  VideoEdit::ISerialize2Node* Serialize2NodeFor(ProjectNode* node) noexcept;

  // Adapters not yet released.
  int32_t LiveNodes() const { return liveNodes_.load(); }
  // Strings handed out as CVedString that someone still holds. The tree
  // keeps a reference of its own on each and frees those nobody else holds.
  size_t LiveStrings();
  // BSTRs handed out (each the receiver's to free).
  size_t BstrsHandedOut() const { return bstrsHandedOut_.load(); }
  // Calls whose out variable still held a string: under COM rules a caller
  // that does this has lost that string.
  size_t BstrOverwrites() const { return bstrOverwrites_.load(); }

  // For exercising callers: at most this many more children may be added
  // through the adapters (negative: no limit).
  void SetChildBudget(int64_t budget) { childBudget_ = budget; }
  // Called at the start of every adapter operation but AddRef and Release,
  // with the operation's name.
  void SetCallObserver(std::function<void(const char*)> observer) {
    observer_ = std::move(observer);
  }

  // Bookkeeping for the adapters.
  void Observe(const char* operation) {
    if (observer_) observer_(operation);
  }
  bool TakeChildBudget() {
    if (childBudget_ == 0) return false;
    if (childBudget_ > 0) --childBudget_;
    return true;
  }
  VideoEdit::CVedString MakeString(WStringView text) noexcept;
  Platform::BSTR MakeBstr(WStringView text, Platform::BSTR previous) noexcept;
  void NodeMade() { liveNodes_.fetch_add(1); }
  void NodeGone() { liveNodes_.fetch_sub(1); }

 private:
  std::unique_ptr<ProjectNode> root_;
  std::vector<VideoEdit::CVedString> strings_;
  std::function<void(const char*)> observer_;
  int64_t childBudget_ = -1;
  std::atomic<int32_t> liveNodes_{0};
  std::atomic<size_t> bstrsHandedOut_{0};
  std::atomic<size_t> bstrOverwrites_{0};
};

// Signed decimal text of a 32-bit value.
WString DecimalText(int32_t value);

}  // namespace QvxHost
