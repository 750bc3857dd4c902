// A host built for Microsoft's x64 ABI (clang --target=x86_64-pc-windows-msvc)
// driving the built module from dist/: every interface operation that takes
// a wide string or returns a class by value, in both directions. The module
// calls this host's tree nodes; this host calls the module's enumerator,
// clips and serializers.
//
// The node interface of ISerialize is declared here as a host's own SDK
// declares it for Microsoft's compiler: slot 8 returns CVedString by value.
// The module's declaration of that slot must meet it.
#include <cstdio>

#include "interfaces/interfaces.h"
#include "platform/platform.h"

namespace {

using Platform::WChar;
using Platform::WString;
using VideoEdit::CVedString;
using VideoEdit::Result;

// Failed checks so far; main turns the total into the exit code.
int g_failures = 0;

// Reports and carries on, so one run shows all results it can reach. A caller that needs the
// checked object must test it again before using it.
void Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
  if (!ok) ++g_failures;
}

// Null equals nothing, not even null, so an attribute that Tree::Get does not find simply fails
// the comparison. Case counts, which lets SavedAsExpected insist on upper-case hex.
bool Same(const WChar* a, const WChar* b) {
  return a != nullptr && b != nullptr && Platform::lstrcmpW(a, b) == 0;
}

// ------------------------------------------------------ the host's tree

constexpr int kMaxNodes = 64;
// One more than the three attributes an EFFECTPARAMVALUE node carries.
constexpr int kMaxAttributes = 4;
// Both text capacities include the terminating zero, so a name has at most 31 units.
constexpr int kNameUnits = 32;
constexpr int kValueUnits = 260;

// Cuts text that is too long and takes null as empty. The terminator is written in every case, so
// capacity must be at least 1; with 32, at most 31 units are copied.
void CopyText(WChar* out, int capacity, const WChar* text) {
  int n = 0;
  while (text != nullptr && text[n] != 0 && n < capacity - 1) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}

// Holds its own copies, so the module may free its strings as soon as a call returns.
struct Attribute {
  WChar name[kNameUnits];
  WChar value[kValueUnits];
};

// The links are indices into Tree::nodes, with -1 for none. The fields have no initial values and
// mean nothing until Add has set them.
struct TreeNode {
  WChar name[kNameUnits];
  Attribute attributes[kMaxAttributes];
  int attributeCount;
  int firstChild;
  int lastChild;
  int nextSibling;
};

// Nodes are appended and not moved or removed, so an index stays valid for the life of the tree.
// Every adapter on it refers back to it, so the tree must outlive them.
struct Tree {
  TreeNode nodes[kMaxNodes];
  int count = 0;
  // What crosses the boundary: adapters alive, and the calls of slot 8.
  int liveAdapters = 0;
  int nodeNameCalls = 0;

  // A parent of -1 makes a root that nothing links to; a full tree returns -1. Giving node 1 the
  // children 2 and 3 first sets its firstChild and lastChild to 2, then links 2 to 3 and moves
  // lastChild to 3.
  int Add(int parent, const WChar* name) {
    if (count == kMaxNodes) return -1;
    TreeNode& node = nodes[count];
    CopyText(node.name, kNameUnits, name);
    node.attributeCount = 0;
    node.firstChild = node.lastChild = node.nextSibling = -1;
    if (parent >= 0) {
      TreeNode& p = nodes[parent];
      if (p.lastChild >= 0)
        nodes[p.lastChild].nextSibling = count;
      else
        p.firstChild = count;
      p.lastChild = count;
    }
    return count++;
  }
  // Setting a name again replaces its value and leaves the count alone, so attributeCount is the
  // number of different names. A new name on a node that is already full returns false.
  bool Set(int node, const WChar* name, const WChar* value) {
    TreeNode& n = nodes[node];
    for (int i = 0; i < n.attributeCount; ++i) {
      if (Same(n.attributes[i].name, name)) {
        CopyText(n.attributes[i].value, kValueUnits, value);
        return true;
      }
    }
    if (n.attributeCount == kMaxAttributes) return false;
    Attribute& a = n.attributes[n.attributeCount++];
    CopyText(a.name, kNameUnits, name);
    CopyText(a.value, kValueUnits, value);
    return true;
  }
  // The result points into the tree and changes if Set replaces that value. Null means the
  // attribute is absent, which differs from an empty value.
  const WChar* Get(int node, const WChar* name) const {
    const TreeNode& n = nodes[node];
    for (int i = 0; i < n.attributeCount; ++i)
      if (Same(n.attributes[i].name, name)) return n.attributes[i].value;
    return nullptr;
  }
};

// Counts UTF-16 units without the terminator. The text must not be null.
int Length(const WChar* text) {
  return static_cast<int>(Platform::wcslen16(text));
}

// Where an adapter stands: on a node, or before the first child of one,
// from where GetNext reaches that child.
struct Place {
  // One of the two is an index and the other is -1: {2, -1} stands on node 2, {-1, 1} before the
  // first child of node 1.
  int node;
  int startOf;
  // With children 2 and 3 under node 1, {-1, 1} leads to 2, {2, -1} to 3, and {3, -1} to -1, the
  // end.
  int Next(const Tree& tree) const {
    return startOf >= 0 ? tree.nodes[startOf].firstChild
                        : tree.nodes[node].nextSibling;
  }
};

// Reference counting shared by both node interfaces. An adapter deletes itself on its last
// Release, so it has to be made with new. Its constructor and destructor keep the tree's
// liveAdapters, which shows afterwards whether the module gave everything back.
template <typename Interface>
class Adapter : public Interface {
 public:
  Adapter(Tree* tree, Place place) : tree_(tree), place_(place) {
    ++tree_->liveAdapters;
  }
  // Release deletes through this class, so the destructor is virtual here. As a new virtual
  // function it comes after the inherited slots and does not shift their numbers.
  virtual ~Adapter() { --tree_->liveAdapters; }

  uint32_t AddRef() override { return ++count_; }
  // The count is copied first because the member no longer exists after the delete. It is a plain
  // integer, so the calls must come from one thread.
  uint32_t Release() override {
    const uint32_t left = --count_;
    if (left == 0) delete this;
    return left;
  }
  Result QueryInterface(const VideoEdit::IID*, void** out) override {
    if (out != nullptr) *out = nullptr;
    return VideoEdit::VED_E_UNSUPPORTED;
  }

 protected:
  Tree* tree_;
  Place place_;

 private:
  // The first reference belongs to whoever called new, or to the module when the adapter is
  // returned to it.
  uint32_t count_ = 1;
};

// ISerializeNode in the SDK's form, slot by slot.
struct SdkSerializeNode : VideoEdit::IVedUnknown {
  // The order of declaration is the contract, since the module calls by table position. Inserting
  // or moving a function would send its calls to the wrong one. The three functions of IVedUnknown
  // come first, so the numbers start at 4.
  virtual SdkSerializeNode* GetChildren() = 0;                            // 4
  virtual Result NodeSlot5() = 0;                                         // 5
  virtual SdkSerializeNode* GetNext() = 0;                                // 6
  virtual Result NodeSlot7() = 0;                                         // 7
  // In this ABI a member function returns a class by value through a hidden pointer to the
  // caller's storage, passed after the object pointer. Both sides must agree on that, or the
  // arguments are misread.
  virtual CVedString GetNodeName() = 0;                                   // 8
  virtual Result NodeSlot9() = 0;                                         // 9
  virtual Result GetAttribute(const WChar* name, CVedString* value) = 0;  // 10
  virtual Result NodeSlot11() = 0;                                        // 11
  virtual Result NodeSlot12() = 0;                                        // 12
  virtual SdkSerializeNode* AddChild(const WChar* name) = 0;              // 13
  virtual Result SetIntAttribute(const WChar* name, uint32_t value) = 0;  // 14
  virtual Result SetTextAttribute(const WChar* name,
                                  const WChar* text) = 0;  // 15

 protected:
  // Not virtual, so it takes no slot, and protected, so nobody can delete a node through the
  // interface instead of releasing it.
  ~SdkSerializeNode() = default;
};

class SerializeNode final : public Adapter<SdkSerializeNode> {
 public:
  using Adapter::Adapter;

  // The result stands before the first child, so the caller reaches that child with GetNext. A
  // leaf gives null, and so does a place that is itself before a first child.
  SdkSerializeNode* GetChildren() override {
    if (place_.startOf >= 0 || tree_->nodes[place_.node].firstChild < 0)
      return nullptr;
    return new SerializeNode(tree_, Place{-1, place_.node});
  }
  // Makes a new adapter and leaves this one where it was, so the caller has two references to
  // release while it walks.
  SdkSerializeNode* GetNext() override {
    const int next = place_.Next(*tree_);
    return next < 0 ? nullptr : new SerializeNode(tree_, Place{next, -1});
  }
  CVedString GetNodeName() override {
    // Counted before the early return, so a call on a place without a node shows up too.
    ++tree_->nodeNameCalls;
    if (place_.startOf >= 0) return CVedString();
    const WChar* name = tree_->nodes[place_.node].name;
    return CVedString::FromText(name, Length(name));
  }
  // The out string is assigned in both cases, empty when nothing is found. The result code is what
  // tells a missing attribute from an empty one.
  Result GetAttribute(const WChar* name, CVedString* value) override {
    const WChar* found =
        place_.startOf >= 0 ? nullptr : tree_->Get(place_.node, name);
    *value = found == nullptr ? CVedString()
                              : CVedString::FromText(found, Length(found));
    return found == nullptr ? VideoEdit::E_FAIL : VideoEdit::VED_S_OK;
  }
  SdkSerializeNode* AddChild(const WChar* name) override {
    if (place_.startOf >= 0) return nullptr;
    const int child = tree_->Add(place_.node, name);
    return child < 0 ? nullptr : new SerializeNode(tree_, Place{child, -1});
  }
  Result SetIntAttribute(const WChar* name, uint32_t value) override {
    // The largest value, 4294967295, has ten digits, so twelve units leave room for the
    // terminator.
    WChar digits[12];
    int n = 0;
    // The digits come out last first and are reversed below: 205 gives 5, 0, 2 and then "205". The
    // loop body runs once even for zero, which gives "0" and not an empty text.
    do {
      digits[n++] = static_cast<WChar>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    WChar text[12];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = 0;
    return SetTextAttribute(name, text);
  }
  // Fails on a place that has no node and when the node has no room for another attribute.
  Result SetTextAttribute(const WChar* name, const WChar* text) override {
    if (place_.startOf >= 0) return VideoEdit::E_FAIL;
    return tree_->Set(place_.node, name, text) ? VideoEdit::VED_S_OK
                                               : VideoEdit::E_FAIL;
  }
  // The functions this host does not implement still have to fill their slots. A call to one
  // returns an error instead of landing elsewhere.
  Result NodeSlot5() override { return VideoEdit::VED_E_UNSUPPORTED; }
  Result NodeSlot7() override { return VideoEdit::VED_E_UNSUPPORTED; }
  Result NodeSlot9() override { return VideoEdit::VED_E_UNSUPPORTED; }
  Result NodeSlot11() override { return VideoEdit::VED_E_UNSUPPORTED; }
  Result NodeSlot12() override { return VideoEdit::VED_E_UNSUPPORTED; }
};

// Walks the same Tree by the same Place rules as SerializeNode, but hands its results out through
// pointers and its texts as BSTRs.
class Serialize2Node final : public Adapter<VideoEdit::ISerialize2Node> {
 public:
  using Adapter::Adapter;

  Result GetChildren(VideoEdit::ISerialize2Node** first) override {
    if (place_.startOf < 0 && tree_->nodes[place_.node].firstChild >= 0)
      *first = new Serialize2Node(tree_, Place{-1, place_.node});
    return VideoEdit::VED_S_OK;
  }
  // Running out of siblings is a success with a null pointer, not an error.
  Result GetNext(VideoEdit::ISerialize2Node** next) override {
    const int n = place_.Next(*tree_);
    *next = n < 0 ? nullptr : new Serialize2Node(tree_, Place{n, -1});
    return VideoEdit::VED_S_OK;
  }
  // Each call allocates a new string that the caller has to free with SysFreeString.
  Result GetNodeName(Platform::BSTR* name) override {
    if (place_.startOf >= 0) return VideoEdit::E_FAIL;
    *name = Platform::SysAllocString(tree_->nodes[place_.node].name);
    return *name == nullptr ? VideoEdit::E_FAIL : VideoEdit::VED_S_OK;
  }
  Result Node2Slot7() override { return VideoEdit::VED_E_UNSUPPORTED; }
  Result GetAttribute(const WChar* name, Platform::BSTR* value) override {
    const WChar* found =
        place_.startOf >= 0 ? nullptr : tree_->Get(place_.node, name);
    // Found is reported as 1, and absent or out of memory as 0, unlike the E_FAIL that
    // SerializeNode returns.
    if (found == nullptr) return 0;
    *value = Platform::SysAllocString(found);
    return *value == nullptr ? 0 : 1;
  }
};

// ------------------------------------------------------------ the module

struct Module {
  // Both functions, and the objects they make, run code inside the loaded module, so the handle is
  // freed last.
  Platform::ModuleHandle handle = nullptr;
  VideoEdit::CreateObjectFn createObject = nullptr;
  VideoEdit::CreateClipFn createClip = nullptr;
};

// dist/plugins/Quorvantix.dll beside this executable's directory.
bool LoadModule(Module* module) {
  WChar own[Platform::kMaxPath * 4] = {};
  // The size is passed in UTF-16 units of two bytes, hence the division. The returned length
  // leaves out the terminator.
  const uint32_t n = Platform::GetModuleFileNameW(Platform::CurrentModule(),
                                                  own, sizeof own / 2);
  WString path(own, n);
  if (n == 0 || !Platform::RemoveLastPathComponent(path, false) ||
      !Platform::RemoveLastPathComponent(path, true))
    return false;
  path += VTEXT("dist\\plugins\\Quorvantix.dll");
  module->handle = Platform::LoadLibraryW(path.c_str());
  if (module->handle == nullptr) return false;
  // GetProcAddress returns an untyped function pointer, so nothing but the cast gives the
  // signature; it has to match the export.
  module->createObject = reinterpret_cast<VideoEdit::CreateObjectFn>(
      Platform::GetProcAddress(module->handle, "CreateObject"));
  module->createClip = reinterpret_cast<VideoEdit::CreateClipFn>(
      Platform::GetProcAddress(module->handle, "CreateClip"));
  return module->createObject != nullptr && module->createClip != nullptr;
}

// The resource script's names (1000...) and information texts (2000...).
struct Type {
  const WChar* name;
  const WChar* info;
};
// The order matters: CheckEnumerator compares the entry at each index with the matching call of
// Next. The number of entries is also the count GetGroupInfo must report.
constexpr Type kTypes[] = {
    {VTEXT("Wall Mirror"),
     VTEXT("Keeps the left half of the picture and mirrors it into the right ")
         VTEXT("half.")},
    {VTEXT("Rotate Left"),
     VTEXT("Turns the picture a quarter turn to the left and fits it to the ")
         VTEXT("frame.")},
    {VTEXT("Rotate Right"),
     VTEXT("Turns the picture a quarter turn to the right and fits it to the ")
         VTEXT("frame.")},
    {VTEXT("Table Mirror"),
     VTEXT("Keeps the top half of the picture and mirrors it into the bottom ")
         VTEXT("half.")},
    {VTEXT("Flip Horizontal"),
     VTEXT("Mirrors the picture from left to right.")},
    {VTEXT("Flip Vertical"), VTEXT("Mirrors the picture from top to bottom.")},
    {VTEXT("Flip Both"),
     VTEXT("Mirrors the picture from left to right and from top to bottom.")},
    {VTEXT("Lake"),
     VTEXT("Shows the picture above its own reflection, as in a still lake.")},
    {VTEXT("Multiply"),
     VTEXT("Fills the frame with six rows of six small copies of the ")
         VTEXT("picture.")},
    {VTEXT("Repeating Cubes"),
     VTEXT("Shows the picture on the inner walls of a box, seen from inside.")},
};
constexpr int kTypeCount = sizeof kTypes / sizeof kTypes[0];

void CheckEnumerator(const Module& module) {
  VideoEdit::IEnumTypeEffects* types = nullptr;
  Check(module.createObject(&VideoEdit::CLSID_EnumTypeEffects,
                            &VideoEdit::IID_IEnumTypeEffects,
                            reinterpret_cast<void**>(&types)) == 0 &&
            types != nullptr,
        "CreateObject makes the effect enumerator");
  if (types == nullptr) return;
  bool names = true;
  // The first mismatch stops further calls of Next through the &&, and the check below then fails
  // without asking for the end.
  for (int i = 0; i < kTypeCount; ++i) {
    WChar buffer[64] = {};
    names =
        names && types->Next(buffer, 64) == 0 && Same(buffer, kTypes[i].name);
  }
  // After ten names the eleventh call must fail.
  WChar past[64] = {};
  Check(names && VideoEdit::Failed(types->Next(past, 64)),
        "Next fills the caller's buffer with the ten names, then ends");
  // Starting from zeros means that a value or buffer the module leaves alone does not match what
  // is expected.
  int32_t group = 0, count = 0;
  WChar a[128] = {}, b[128] = {};
  // The group's name (text 1) goes to the second buffer, its description
  // (text 3) to the first.
  Check(types->GetGroupInfo(&group, &count, a, 128, b, 128) == 0 &&
            group == 12 && count == kTypeCount &&
            Same(a, VTEXT("Flips, turns, mirrors and tilings of the whole ")
                        VTEXT("picture")) &&
            Same(b, VTEXT("Orientation")),
        "GetGroupInfo fills both text buffers");
  types->Release();
}

void CheckClips(const Module& module) {
  // The results of all ten types are gathered into two flags, so each property prints one line. A
  // clip that cannot be made fails both and the loop goes on.
  bool named = true, informed = true;
  for (const Type& type : kTypes) {
    VideoEdit::IClip* clip = nullptr;
    if (module.createClip(type.name, &VideoEdit::IID_IClip,
                          reinterpret_cast<void**>(&clip)) != 0 ||
        clip == nullptr) {
      named = informed = false;
      continue;
    }
    WChar back[64] = {};
    named = named && clip->GetName(back, 64) == 0 && Same(back, type.name);
    int32_t kind = 0, length = 0;
    const WChar* text = nullptr;
    // The text arrives as a pointer to the module's storage, not in a buffer of the host, so it is
    // compared while the clip is still held. The length does not count the terminator.
    informed = informed && clip->GetInfoItem(12, &kind, &text, &length) == 0 &&
               kind == 7 && Same(text, type.info) &&
               length == Length(type.info);
    clip->Release();
  }
  Check(named, "CreateClip takes each name and GetName gives it back");
  Check(informed, "GetInfoItem hands out each information text");
  VideoEdit::IClip* clip = nullptr;
  Check(module.createClip(VTEXT("FLIP both"), &VideoEdit::IID_IClip,
                          reinterpret_cast<void**>(&clip)) == 0,
        "CreateClip ignores the case of A to Z");
  if (clip != nullptr) clip->Release();
  // Cleared so that the next check can tell that a refused call leaves no object behind; the old
  // pointer would make it fail.
  clip = nullptr;
  Check(module.createClip(VTEXT("Flip Sideways"), &VideoEdit::IID_IClip,
                          reinterpret_cast<void**>(&clip)) ==
                VideoEdit::VED_E_INVALIDARG &&
            clip == nullptr,
        "CreateClip refuses an unknown name");
}

// EFFECT / EFFECTPARAM (two entries, lower-case hex as another host may
// write it) under a root; the loaders find the parameter node by its name.
int ProjectTree(Tree* tree, const WChar* paramName) {
  // In a fresh tree the indices are fixed by the order of the calls: the effect is 0, the
  // parameter node 1, and its two entries 2 and 3. LoadAndSave relies on the 0.
  const int effect = tree->Add(-1, VTEXT("EFFECT"));
  const int param = tree->Add(effect, paramName);
  tree->Set(param, VTEXT("EFFECTPARAMNUMBER"), VTEXT("2"));
  const int origin = tree->Add(param, VTEXT("EFFECTPARAMVALUE"));
  tree->Set(origin, VTEXT("EFFECTPARAMNAME"), VTEXT("origin"));
  tree->Set(origin, VTEXT("EFFECTPARAMDATATYPE"), VTEXT("1"));
  // Twenty-four hex digits are 12 bytes, and the second entry's eight are 4. Lower case here and
  // upper case after the save show that the module wrote the digits itself and did not pass the
  // text through.
  tree->Set(origin, VTEXT("EFFECTPARAMDATA"),
            VTEXT("00010203a4b5c6d7e8f9fafb"));
  const int level = tree->Add(param, VTEXT("EFFECTPARAMVALUE"));
  tree->Set(level, VTEXT("EFFECTPARAMNAME"), VTEXT("level"));
  tree->Set(level, VTEXT("EFFECTPARAMDATATYPE"), VTEXT("3"));
  tree->Set(level, VTEXT("EFFECTPARAMDATA"), VTEXT("01020aff"));
  return effect;
}

// What a save of those two entries must write under its node: the count,
// and each entry's name, type and upper-case hex.
bool SavedAsExpected(const Tree& tree, int root) {
  const TreeNode& r = tree.nodes[root];
  // Equal first and last links mean exactly one child.
  if (r.firstChild < 0 || r.firstChild != r.lastChild) return false;
  const int param = r.firstChild;
  const TreeNode& p = tree.nodes[param];
  // The exact attribute count makes an extra attribute a failure, not just a missing one.
  if (!Same(p.name, VTEXT("EFFECTPARAM")) || p.attributeCount != 1 ||
      !Same(tree.Get(param, VTEXT("EFFECTPARAMNUMBER")), VTEXT("2")))
    return false;
  const WChar* expected[2][3] = {
      {VTEXT("origin"), VTEXT("1"), VTEXT("00010203A4B5C6D7E8F9FAFB")},
      {VTEXT("level"), VTEXT("3"), VTEXT("01020AFF")}};
  int value = p.firstChild;
  for (const auto& entry : expected) {
    // The index is tested first, since a missing entry leaves -1 and must not reach the array.
    if (value < 0 || !Same(tree.nodes[value].name, VTEXT("EFFECTPARAMVALUE")) ||
        tree.nodes[value].attributeCount != 3 ||
        !Same(tree.Get(value, VTEXT("EFFECTPARAMNAME")), entry[0]) ||
        !Same(tree.Get(value, VTEXT("EFFECTPARAMDATATYPE")), entry[1]) ||
        !Same(tree.Get(value, VTEXT("EFFECTPARAMDATA")), entry[2]))
      return false;
    value = tree.nodes[value].nextSibling;
  }
  // After the two expected entries the chain has to end; a third one fails here.
  return value < 0;
}

// A successful query hands over a reference that the caller must release. Failure gives null.
template <typename T>
T* Query(VideoEdit::IVedUnknown* object, const VideoEdit::IID& iid) {
  void* out = nullptr;
  return object->QueryInterface(&iid, &out) == 0 ? static_cast<T*>(out)
                                                 : nullptr;
}

// Loads the tree into a new Table Mirror through one loader and saves what
// it kept into a fresh tree.
bool LoadAndSave(const Module& module, bool second, Tree* input, Tree* saved) {
  VideoEdit::IClip* clip = nullptr;
  if (module.createClip(VTEXT("Table Mirror"), &VideoEdit::IID_IClip,
                        reinterpret_cast<void**>(&clip)) != 0)
    return false;
  // Needed for both loaders, because the save goes through ISerialize even when ISerialize2 did
  // the load.
  auto* serialize =
      Query<VideoEdit::ISerialize>(clip, VideoEdit::IID_ISerialize);
  bool loaded = false;
  if (second) {
    auto* serialize2 =
        Query<VideoEdit::ISerialize2>(clip, VideoEdit::IID_ISerialize2);
    if (serialize2 != nullptr) {
      // Place{0, -1} stands on the tree's root, the EFFECT node.
      auto* node = new Serialize2Node(input, Place{0, -1});
      loaded = serialize2->Load(node) == 0;
      // Gives back the host's own reference. If the module kept one of its own, the adapter stays
      // alive and liveAdapters shows it.
      node->Release();
      serialize2->Release();
    }
  } else if (serialize != nullptr) {
    auto* node = new SerializeNode(input, Place{0, -1});
    // The two declarations of the node are unrelated types to the compiler, so the pointer is
    // reinterpreted. That works just as long as their slots and calling conventions agree, which
    // is what the call puts to the test.
    loaded = serialize->Load(
                 reinterpret_cast<VideoEdit::ISerializeNode*>(node)) == 0;
    node->Release();
  }
  bool stored = false;
  // Saving after a failed load would store the new clip's own state, so the function reports
  // failure instead.
  if (loaded && serialize != nullptr) {
    // The save starts from an empty EFFECT node, which is index 0 of the fresh tree and the root
    // CheckSerializers later examines.
    const int root = saved->Add(-1, VTEXT("EFFECT"));
    auto* node = new SerializeNode(saved, Place{root, -1});
    stored = serialize->Save(
                 reinterpret_cast<VideoEdit::ISerializeNode*>(node)) == 0;
    node->Release();
  }
  // The interface and the clip were obtained separately, so each reference is released on its own.
  if (serialize != nullptr) serialize->Release();
  clip->Release();
  return stored;
}

void CheckSerializers(const Module& module) {
  // A tree holds all its nodes and texts in place, about 150 KB, so it goes on the heap rather
  // than the stack.
  Tree* input = new Tree;
  Tree* saved = new Tree;
  ProjectTree(input, VTEXT("EFFECTPARAM"));
  const bool done = LoadAndSave(module, false, input, saved);
  Check(done && SavedAsExpected(*saved, 0),
        "ISerialize Load reads the host's nodes (GetNodeName by value, "
        "GetAttribute) and Save writes them (AddChild, SetIntAttribute, "
        "SetTextAttribute)");
  // Shows that the load really went through slot 8, so the correct result above says something
  // about the by-value return.
  Check(input->nodeNameCalls > 0, "the module called the by-value GetNodeName");
  // LoadAndSave has released the clip by now, so references the module kept inside it should be
  // gone as well. The counters are read before the trees are deleted.
  Check(input->liveAdapters == 0 && saved->liveAdapters == 0,
        "the module released every node it was given");
  delete input;
  delete saved;

  // ISerialize2 compares names as _wcsicmp does: a lower-case one is found.
  input = new Tree;
  saved = new Tree;
  ProjectTree(input, VTEXT("effectparam"));
  // The load and save run first in this chain, since the later terms read what they left behind.
  // The parameter node was found by its lower-case name but must be saved in upper case.
  Check(LoadAndSave(module, true, input, saved) && SavedAsExpected(*saved, 0) &&
            input->liveAdapters == 0 && saved->liveAdapters == 0,
        "ISerialize2 Load reads the host's nodes (GetNodeName and "
        "GetAttribute into BSTRs) and releases them");
  delete input;
  delete saved;
}

}  // namespace

int main() {
  Module module;
  Check(LoadModule(&module), "the module loads from dist/plugins");
  // Without both exports there is nothing to call, so the program stops with an error code before
  // any other check.
  if (module.createObject == nullptr || module.createClip == nullptr) return 1;
  CheckEnumerator(module);
  CheckClips(module);
  CheckSerializers(module);
  // Comes after the checks have released their objects, whose code is in the module.
  Platform::FreeLibrary(module.handle);
  std::printf("%d failed\n", g_failures);
  // The exit code says whether anything failed; the number itself is in the printed line.
  return g_failures == 0 ? 0 : 1;
}
