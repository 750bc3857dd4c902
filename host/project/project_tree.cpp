/*
 * Holds a project as a tree of named nodes with ordered attributes and children, and lends it out
 * through reference-counted adapters for two node interfaces. An adapter owns no project data: it
 * keeps a tree pointer and a Position, and a walk goes from GetChildren to a starting point, then
 * by GetNext to one fresh adapter per child. The tree must outlive its adapters, whose
 * constructors and destructors report to it. Strings for the adapters are made by the tree, which
 * tracks or counts them so that they can be tallied later.
 */
#include "host/project/project_tree.h"

#include <new>

namespace QvxHost {

using VideoEdit::CVedString;
using VideoEdit::Result;

namespace {

// Reads the reference count from the header that sits directly before the characters. The
// atomic_ref makes the load atomic on a plain int32_t field that other holders may change
// meanwhile.
int32_t CountOf(const CVedString& s) {
  auto* header = reinterpret_cast<VideoEdit::VedStringHeader*>(
      reinterpret_cast<char*>(const_cast<WChar*>(s.Text())) -
      sizeof(VideoEdit::VedStringHeader));
  return std::atomic_ref<int32_t>(header->count).load();
}

// Building a view from a null pointer is undefined, so null becomes the empty view;
// SetTextAttribute relies on this to store a null text as an empty value.
WStringView ViewOf(const WChar* text) {
  return text == nullptr ? WStringView() : WStringView(text);
}

// Where an adapter stands: on a node (with its parent and index when it
// has siblings to walk to), or on the starting point of a node's children,
// from which GetNext gives the first child.
struct Position {
  static constexpr size_t kStart = static_cast<size_t>(-1);
  ProjectNode* node;    // null on a starting point
  ProjectNode* parent;  // whose children GetNext walks; may be null
  size_t index;         // node's index in parent, or kStart

  // With no parent recorded, Next() fails at once, so the receiver of this adapter cannot walk on
  // to the node's siblings.
  static Position On(ProjectNode* node) { return {node, nullptr, 0}; }
  static Position StartOf(ProjectNode* node) { return {nullptr, node, kStart}; }

  // With three children a starting point moves to index 0, then 1, then 2, and the next call
  // returns false with *next untouched. The child count is read anew each time, so children
  // appended during a walk are reached.
  bool Next(Position* next) const {
    if (parent == nullptr) return false;
    const size_t i = index == kStart ? 0 : index + 1;
    if (i >= parent->ChildCount()) return false;
    *next = Position{parent->Child(i), parent, i};
    return true;
  }
};

// The adapter's count and the tree's tally of live adapters.
template <typename Interface>
class CountedNode : public Interface {
 public:
  CountedNode(ProjectTree* tree, Position position)
      : tree_(tree), position_(position) {
    tree_->NodeMade();
  }
  // Virtual because Release() deletes through this base. It uses tree_, which is why the tree has
  // to be destroyed last.
  virtual ~CountedNode() { tree_->NodeGone(); }
  CountedNode(const CountedNode&) = delete;
  CountedNode& operator=(const CountedNode&) = delete;

  uint32_t AddRef() override { return count_.fetch_add(1) + 1; }
  // fetch_sub returns the count before the change: from 1 it gives left == 0 and the adapter
  // deletes itself. Deciding on that result, not on a second read of count_, lets exactly one of
  // several racing releases delete.
  uint32_t Release() override {
    const uint32_t left = count_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  // The base interface is the one identifier answered; even the adapter's own node interface is
  // refused. A refusal leaves *out null.
  Result QueryInterface(const VideoEdit::IID* iid, void** out) override {
    if (out == nullptr || iid == nullptr) return VideoEdit::VED_E_INVALIDARG;
    *out = nullptr;
    if (*iid == VideoEdit::IID_IVedUnknown) {
      AddRef();
      *out = static_cast<VideoEdit::IVedUnknown*>(this);
      return VideoEdit::VED_S_OK;
    }
    return VideoEdit::VED_E_UNSUPPORTED;
  }

 protected:
  ProjectTree* tree_;
  Position position_;

 private:
  // Starts at 1: the creator's reference, which passes to the caller, who must Release() it.
  std::atomic<uint32_t> count_{1};
};

class SerializeNode final : public CountedNode<VideoEdit::ISerializeNode> {
 public:
  using CountedNode::CountedNode;

  // The result stands before the first child, not on it. It has no node, so its name reads as
  // empty and AddChild on it returns null.
  VideoEdit::ISerializeNode* GetChildren() override {
    tree_->Observe("GetChildren");
    ProjectNode* node = position_.node;
    if (node == nullptr || node->ChildCount() == 0) return nullptr;
    return new (std::nothrow) SerializeNode(tree_, Position::StartOf(node));
  }
  VideoEdit::ISerializeNode* GetNext() override {
    tree_->Observe("GetNext");
    Position next;
    if (!position_.Next(&next)) return nullptr;
    return new (std::nothrow) SerializeNode(tree_, next);
  }
#if defined(QVX_PLATFORM_WINDOWS)
  CVedString* GetNodeName(CVedString* result) override {
    tree_->Observe("GetNodeName");
    // Microsoft's form: the caller's storage takes a new value.
    new (result) CVedString(Name());
    return result;
  }
#else
  CVedString GetNodeName() override {
    tree_->Observe("GetNodeName");
    return Name();
  }
#endif
  Result GetAttribute(const WChar* name, CVedString* value) override {
    tree_->Observe("GetAttribute");
    if (name == nullptr || value == nullptr) return VideoEdit::VED_E_INVALIDARG;
    ProjectNode* node = position_.node;
    const WString* found =
        node == nullptr ? nullptr : node->FindAttribute(name);
    // A missing attribute reads as empty.
    *value = found == nullptr ? CVedString() : tree_->MakeString(*found);
    // The value is empty both for a missing attribute and for one stored as empty; the result code
    // tells them apart.
    return found == nullptr ? VideoEdit::E_FAIL : VideoEdit::VED_S_OK;
  }
  VideoEdit::ISerializeNode* AddChild(const WChar* name) override {
    tree_->Observe("AddChild");
    ProjectNode* node = position_.node;
    // TakeChildBudget() stands last so that a call refused for another reason does not draw on the
    // budget.
    if (name == nullptr || node == nullptr || node->RefusesChildren() ||
        !tree_->TakeChildBudget()) {
      return nullptr;
    }
    if (node->AddChild(WString(name)) == nullptr) return nullptr;
    return new (std::nothrow)
        SerializeNode(tree_, Position{node->Child(node->ChildCount() - 1), node,
                                      node->ChildCount() - 1});
  }
  Result SetIntAttribute(const WChar* name, uint32_t value) override {
    tree_->Observe("SetIntAttribute");
    ProjectNode* node = position_.node;
    if (name == nullptr || node == nullptr) return VideoEdit::VED_E_INVALIDARG;
    // The unsigned argument is stored as signed decimal: 0xFFFFFFFF becomes the text -1.
    return node->SetIntAttribute(name, static_cast<int32_t>(value))
               ? VideoEdit::VED_S_OK
               : VideoEdit::E_FAIL;
  }
  Result SetTextAttribute(const WChar* name, const WChar* text) override {
    tree_->Observe("SetTextAttribute");
    ProjectNode* node = position_.node;
    if (name == nullptr || node == nullptr) return VideoEdit::VED_E_INVALIDARG;
    return node->SetAttribute(name, ViewOf(text)) ? VideoEdit::VED_S_OK
                                                  : VideoEdit::E_FAIL;
  }

  Result NodeSlot5() override { return VideoEdit::VED_E_UNSUPPORTED; }
  Result NodeSlot7() override { return VideoEdit::VED_E_UNSUPPORTED; }
  Result NodeSlot9() override { return VideoEdit::VED_E_UNSUPPORTED; }
  Result NodeSlot11() override { return VideoEdit::VED_E_UNSUPPORTED; }
  Result NodeSlot12() override { return VideoEdit::VED_E_UNSUPPORTED; }

 private:
  CVedString Name() {
    ProjectNode* node = position_.node;
    if (node == nullptr || node->NameUnavailable()) return CVedString();
    return tree_->MakeString(node->Name());
  }
};

class Serialize2Node final : public CountedNode<VideoEdit::ISerialize2Node> {
 public:
  using CountedNode::CountedNode;

  Result GetChildren(VideoEdit::ISerialize2Node** first) override {
    tree_->Observe("GetChildren");
    if (first == nullptr) return VideoEdit::VED_E_INVALIDARG;
    ProjectNode* node = position_.node;
    if (node == nullptr || node->ChildCount() == 0) return VideoEdit::VED_S_OK;
    *first = new (std::nothrow) Serialize2Node(tree_, Position::StartOf(node));
    return *first == nullptr ? VideoEdit::E_FAIL : VideoEdit::VED_S_OK;
  }
  Result GetNext(VideoEdit::ISerialize2Node** next) override {
    tree_->Observe("GetNext");
    if (next == nullptr) return VideoEdit::VED_E_INVALIDARG;
    *next = nullptr;
    Position position;
    // Running out of children is a success with a null *next, so a caller's loop has to test the
    // pointer; E_FAIL is for a failed allocation.
    if (!position_.Next(&position)) return VideoEdit::VED_S_OK;
    *next = new (std::nothrow) Serialize2Node(tree_, position);
    return *next == nullptr ? VideoEdit::E_FAIL : VideoEdit::VED_S_OK;
  }
  Result GetNodeName(Platform::BSTR* name) override {
    tree_->Observe("GetNodeName");
    if (name == nullptr) return VideoEdit::VED_E_INVALIDARG;
    ProjectNode* node = position_.node;
    if (node == nullptr || node->NameUnavailable()) return VideoEdit::E_FAIL;
    *name = tree_->MakeBstr(node->Name(), *name);
    return *name == nullptr ? VideoEdit::E_FAIL : VideoEdit::VED_S_OK;
  }
  Result Node2Slot7() override { return VideoEdit::VED_E_UNSUPPORTED; }
  Result GetAttribute(const WChar* name, Platform::BSTR* value) override {
    tree_->Observe("GetAttribute");
    // Answers 1 for found and 0 otherwise, not a VED result code as its neighbours do.
    if (name == nullptr || value == nullptr) return 0;
    ProjectNode* node = position_.node;
    const WString* found =
        node == nullptr ? nullptr : node->FindAttribute(name);
    if (found == nullptr) return 0;
    *value = tree_->MakeBstr(*found, *value);
    return *value == nullptr ? 0 : 1;
  }
};

}  // namespace

// Each node sits on the heap behind a unique_ptr, so the returned pointer stays good while
// siblings are added. This node keeps ownership.
ProjectNode* ProjectNode::AddChild(WString name) noexcept {
  try {
    children_.push_back(std::make_unique<ProjectNode>(std::move(name)));
    return children_.back().get();
  } catch (...) {
    return nullptr;
  }
}

ProjectNode* ProjectNode::FindChild(WStringView name) const {
  for (const auto& child : children_) {
    if (child->Name() == name) return child.get();
  }
  return nullptr;
}

// An existing name is overwritten in place, which keeps names unique and preserves the order in
// which they were first set.
bool ProjectNode::SetAttribute(WStringView name, WStringView value) noexcept {
  try {
    for (auto& attribute : attributes_) {
      if (attribute.name == name) {
        attribute.value.assign(value);
        return true;
      }
    }
    attributes_.push_back(ProjectAttribute{WString(name), WString(value)});
    return true;
  } catch (...) {
    return false;
  }
}

bool ProjectNode::SetIntAttribute(WStringView name, int32_t value) noexcept {
  // The try is for DecimalText, which builds a string and may throw; SetAttribute catches its own
  // exceptions.
  try {
    return SetAttribute(name, DecimalText(value));
  } catch (...) {
    return false;
  }
}

// The pointer refers into the stored attribute, so use it before the attributes change again.
const WString* ProjectNode::FindAttribute(WStringView name) const {
  for (const auto& attribute : attributes_) {
    if (attribute.name == name) return &attribute.value;
  }
  return nullptr;
}

WString DecimalText(int32_t value) {
  // Through 64 bits, so that the most negative value has a magnitude.
  int64_t v = value;
  const bool negative = v < 0;
  if (negative) v = -v;
  // The longest magnitude, 2147483648, takes ten digits; the sign goes straight into text.
  WChar digits[12];
  size_t n = 0;
  // Digits come out lowest first and are copied back in reverse: -305 fills 5, 0, 3. Testing after
  // the first pass lets 0 give one digit.
  do {
    digits[n++] = static_cast<WChar>(u'0' + v % 10);
    v /= 10;
  } while (v != 0);
  WString text;
  if (negative) text.push_back(u'-');
  while (n > 0) text.push_back(digits[--n]);
  return text;
}

ProjectTree::ProjectTree(WString rootName)
    : root_(std::make_unique<ProjectNode>(std::move(rootName))) {}

ProjectTree::~ProjectTree() = default;

// The old root is destroyed here, so node pointers and adapters taken from it must no longer be
// used. A null argument keeps the current root.
void ProjectTree::ReplaceRoot(std::unique_ptr<ProjectNode> root) {
  if (root != nullptr) root_ = std::move(root);
}

VideoEdit::ISerializeNode* ProjectTree::SerializeNodeFor(
    ProjectNode* node) noexcept {
  if (node == nullptr) return nullptr;
  return new (std::nothrow) SerializeNode(this, Position::On(node));
}

VideoEdit::ISerialize2Node* ProjectTree::Serialize2NodeFor(
    ProjectNode* node) noexcept {
  if (node == nullptr) return nullptr;
  return new (std::nothrow) Serialize2Node(this, Position::On(node));
}

CVedString ProjectTree::MakeString(WStringView text) noexcept {
  CVedString s =
      CVedString::FromText(text.data(), static_cast<int32_t>(text.size()));
  if (s.IsStaticEmpty()) return s;
  try {
    // The copy kept here holds one reference of its own, which LiveStrings() allows for.
    strings_.push_back(s);
  } catch (...) {
    // Untracked, but still the receiver's to release.
  }
  return s;
}

// The caller owns the result. A non-null previous is counted and otherwise left alone.
Platform::BSTR ProjectTree::MakeBstr(WStringView text,
                                     Platform::BSTR previous) noexcept {
  if (previous != nullptr) bstrOverwrites_.fetch_add(1);
  Platform::BSTR s = Platform::SysAllocStringLen(
      text.data(), static_cast<uint32_t>(text.size()));
  if (s != nullptr) bstrsHandedOut_.fetch_add(1);
  return s;
}

size_t ProjectTree::LiveStrings() {
  size_t kept = 0;
  for (size_t i = 0; i < strings_.size(); ++i) {
    // A count of 1 means that the tree's copy is the last holder. Strings with more are moved to
    // the front, and the resize drops the rest, so each call also prunes the list.
    if (CountOf(strings_[i]) > 1) strings_[kept++] = strings_[i];
  }
  strings_.resize(kept);
  return kept;
}

}  // namespace QvxHost
