// The parameter table of real effects, reached as a host reaches it: the
// built module loaded from dist/, effects made by display name, both
// serialization interfaces found through QueryInterface, and the host's
// project tree living in this binary, not the module's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/project/project_tree.h"
#include "interfaces/interfaces.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace qvx::test {
namespace {

using Platform::WString;
using QvxHost::ProjectNode;
using QvxHost::ProjectTree;
using VideoEdit::Result;

using CreateObjectFn = Result (*)(const VideoEdit::CLSID*,
                                  const VideoEdit::IID*, void**);

// Flattened text of a tree, for comparing whole subtrees.
std::string Flatten(const ProjectNode& node) {
  // The text is the name, then "{", each attribute as name=value with a semicolon, the children's
  // own text, then "}". Attributes and children keep their order in the node, so a different order
  // fails a comparison. An attribute with an empty value still shows as "name=;", which tells it
  // from a missing one.
  std::string out = Platform::Utf16ToUtf8(node.Name()) + "{";
  for (const auto& a : node.Attributes()) {
    out += Platform::Utf16ToUtf8(a.name) + "=" +
           Platform::Utf16ToUtf8(a.value) + ";";
  }
  for (size_t i = 0; i < node.ChildCount(); ++i) out += Flatten(*node.Child(i));
  return out + "}";
}

// Loads the module afresh for each test and collects the effects' display names through its own
// enumerator, so the test bodies need no list of effects.
class EffectParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const WString path = ToWString(DistDir() / "plugins" / "Quorvantix.dll");
    module_ = Platform::LoadLibraryW(path.c_str());
    // A failed ASSERT leaves SetUp at once and gtest skips the test body, but TearDown still runs,
    // which is why it checks module_ for null.
    ASSERT_NE(module_, nullptr) << "cannot load the module from dist/";
    createClip_ = reinterpret_cast<VideoEdit::CreateClipFn>(
        Platform::GetProcAddress(module_, "CreateClip"));
    auto createObject = reinterpret_cast<CreateObjectFn>(
        Platform::GetProcAddress(module_, "CreateObject"));
    ASSERT_NE(createClip_, nullptr);
    ASSERT_NE(createObject, nullptr);
    VideoEdit::IEnumTypeEffects* names = nullptr;
    ASSERT_EQ(createObject(&VideoEdit::CLSID_EnumTypeEffects,
                           &VideoEdit::IID_IEnumTypeEffects,
                           reinterpret_cast<void**>(&names)),
              0);
    // Next returns 0 for as long as it delivers a name; any other result ends the loop.
    Platform::WChar buffer[260];
    while (names->Next(buffer, 260) == 0) names_.emplace_back(buffer);
    names->Release();
    // Without a fixed number, an enumerator that stopped early would let the loop over names_ pass
    // with effects left untested.
    ASSERT_EQ(names_.size(), 10u);
  }
  void TearDown() override {
    // Interface pointers must be released before this point, since their Release runs code inside
    // the module.
    if (module_ != nullptr) Platform::FreeLibrary(module_);
  }

  // The caller owns the reference it gets and must release it. A failed query is only an EXPECT
  // here, and out starts as null, so callers that go on to use the pointer assert on it first.
  template <typename T>
  T* Query(VideoEdit::IVedUnknown* object, const VideoEdit::IID& iid) {
    void* out = nullptr;
    EXPECT_EQ(object->QueryInterface(&iid, &out), 0);
    return static_cast<T*>(out);
  }

  // A project with two parameter nodes; the second, in lower case, holds
  // what only ISerialize2 reads.
  static void Fill(ProjectTree& tree) {
    ProjectNode* param = tree.Root().AddChild(VTEXT("EFFECTPARAM"));
    // The count matches the five values added below.
    param->SetAttribute(VTEXT("EFFECTPARAMNUMBER"), VTEXT("5"));
    auto value = [](ProjectNode* p, const Platform::WChar* name,
                    const Platform::WChar* type, const Platform::WChar* data) {
      ProjectNode* v = p->AddChild(VTEXT("EFFECTPARAMVALUE"));
      v->SetAttribute(VTEXT("EFFECTPARAMNAME"), name);
      v->SetAttribute(VTEXT("EFFECTPARAMDATATYPE"), type);
      if (data != nullptr) v->SetAttribute(VTEXT("EFFECTPARAMDATA"), data);
    };
    value(param, VTEXT("one"), VTEXT("1"), VTEXT("000102030405060708090a0b"));
    value(param, VTEXT("two"), VTEXT("2"),
          VTEXT("FFEEDDCCBBAA99887766554433221100"));
    // Units that are not hex digits count as zero: the pairs 1G, 2H, 3I, 4J become 10 20 30 40,
    // which is what Expected holds.
    value(param, VTEXT("three"), VTEXT("3"), VTEXT("1G2H3I4J"));
    WString motion;
    // Byte i is i * 7 cut to eight bits, written high digit first. For i = 37 the product is 259,
    // or 0x103, and the two masks give "03".
    for (int i = 0; i < 104; ++i) {
      const char* digits = "0123456789ABCDEF";
      motion.push_back(static_cast<Platform::WChar>(digits[(i * 7) >> 4 & 15]));
      motion.push_back(static_cast<Platform::WChar>(digits[(i * 7) & 15]));
    }
    value(param, VTEXT("four"), VTEXT("4"), motion.c_str());
    // Code 7 has no block, so this data is dropped on load and Expected lists the value without
    // it.
    value(param, VTEXT("seven"), VTEXT("7"), VTEXT("0102"));
    ProjectNode* lower = tree.Root().AddChild(VTEXT("effectparam"));
    lower->SetAttribute(VTEXT("EFFECTPARAMNUMBER"), VTEXT("1"));
    // Two bytes for a block of four: the rest is filled with zeros and the save gives CAFE0000.
    value(lower, VTEXT("lower"), VTEXT("3"), VTEXT("cafe"));
  }

  // Builds by hand the tree a save should write after Fill was loaded: the five values for
  // ISerialize, or the single "lower" value for ISerialize2. The node is upper case in both,
  // because a save writes its own spelling and not the one it read.
  static std::string Expected(bool lower) {
    ProjectTree tree;
    ProjectNode* param = tree.Root().AddChild(VTEXT("EFFECTPARAM"));
    if (lower) {
      param->SetAttribute(VTEXT("EFFECTPARAMNUMBER"), VTEXT("1"));
      ProjectNode* v = param->AddChild(VTEXT("EFFECTPARAMVALUE"));
      v->SetAttribute(VTEXT("EFFECTPARAMNAME"), VTEXT("lower"));
      v->SetAttribute(VTEXT("EFFECTPARAMDATATYPE"), VTEXT("3"));
      v->SetAttribute(VTEXT("EFFECTPARAMDATA"), VTEXT("CAFE0000"));
      return Flatten(tree.Root());
    }
    param->SetAttribute(VTEXT("EFFECTPARAMNUMBER"), VTEXT("5"));
    auto value = [&](const Platform::WChar* name, const Platform::WChar* type,
                     const WString& data) {
      ProjectNode* v = param->AddChild(VTEXT("EFFECTPARAMVALUE"));
      v->SetAttribute(VTEXT("EFFECTPARAMNAME"), name);
      v->SetAttribute(VTEXT("EFFECTPARAMDATATYPE"), type);
      // Empty data stands for no attribute at all, as a save writes it for an entry without a
      // block.
      if (!data.empty()) v->SetAttribute(VTEXT("EFFECTPARAMDATA"), data);
    };
    value(VTEXT("one"), VTEXT("1"), VTEXT("000102030405060708090A0B"));
    value(VTEXT("two"), VTEXT("2"), VTEXT("FFEEDDCCBBAA99887766554433221100"));
    value(VTEXT("three"), VTEXT("3"), VTEXT("10203040"));
    WString motion;
    for (int i = 0; i < 104; ++i) {
      const char* digits = "0123456789ABCDEF";
      motion.push_back(static_cast<Platform::WChar>(digits[(i * 7) >> 4 & 15]));
      motion.push_back(static_cast<Platform::WChar>(digits[(i * 7) & 15]));
    }
    value(VTEXT("four"), VTEXT("4"), motion);
    value(VTEXT("seven"), VTEXT("7"), WString());
    return Flatten(tree.Root());
  }

  static std::string SavedBy(VideoEdit::ISerialize* serialize,
                             ProjectTree& tree) {
    // The tree counts this node as handed out until it is released, so the release must come
    // before a caller looks at LiveNodes.
    VideoEdit::ISerializeNode* node = tree.SerializeNodeFor(&tree.Root());
    EXPECT_EQ(serialize->Save(node), 0);
    node->Release();
    return Flatten(tree.Root());
  }

  Platform::ModuleHandle module_ = nullptr;
  VideoEdit::CreateClipFn createClip_ = nullptr;
  std::vector<WString> names_;
};

TEST_F(EffectParamsTest, EveryEffectKeepsItsParametersThroughBothInterfaces) {
  for (const WString& name : names_) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(name));
    VideoEdit::IEffect* effect = nullptr;
    ASSERT_EQ(createClip_(name.c_str(), &VideoEdit::IID_IEffect,
                          reinterpret_cast<void**>(&effect)),
              0);
    auto* serialize =
        Query<VideoEdit::ISerialize>(effect, VideoEdit::IID_ISerialize);
    auto* serialize2 =
        Query<VideoEdit::ISerialize2>(effect, VideoEdit::IID_ISerialize2);
    ASSERT_NE(serialize, nullptr);
    ASSERT_NE(serialize2, nullptr);
    // Save and Load refuse a missing node with different codes, and hosts can see the difference.
    EXPECT_EQ(serialize->Save(nullptr), VideoEdit::VED_E_INVALIDARG);
    EXPECT_EQ(serialize->Load(nullptr), VideoEdit::VED_E_UNSUPPORTED);
    EXPECT_EQ(serialize2->Load(nullptr), VideoEdit::VED_E_UNSUPPORTED);
    EXPECT_EQ(serialize2->Serialize2Slot4(), VideoEdit::VED_E_UNSUPPORTED);
    EXPECT_EQ(serialize2->Serialize2Slot6(), VideoEdit::VED_E_UNSUPPORTED);

    {  // a new effect writes a bare node
      ProjectTree out;
      EXPECT_EQ(SavedBy(serialize, out), "PROJECT{EFFECTPARAM{}}");
    }
    ProjectTree project;
    Fill(project);
    {
      VideoEdit::ISerializeNode* node =
          project.SerializeNodeFor(&project.Root());
      // This loader matches node names exactly, so it takes only the upper-case node and its five
      // values.
      EXPECT_EQ(serialize->Load(node), 0);
      node->Release();
      ProjectTree out;
      EXPECT_EQ(SavedBy(serialize, out), Expected(false));
      EXPECT_EQ(out.LiveNodes(), 0);
      EXPECT_EQ(out.LiveStrings(), 0u);
    }
    {
      VideoEdit::ISerialize2Node* node =
          project.Serialize2NodeFor(&project.Root());
      // Here both nodes match and the later one replaces the table, so the next save shows "lower"
      // alone and nothing of the first load.
      EXPECT_EQ(serialize2->Load(node), 0);
      node->Release();
      ProjectTree out;
      EXPECT_EQ(SavedBy(serialize, out), Expected(true));
    }
    // Read only after both loads, when the two root nodes taken above have been released.
    EXPECT_EQ(project.LiveNodes(), 0);
    EXPECT_EQ(project.LiveStrings(), 0u);
    EXPECT_EQ(project.BstrOverwrites(), 0u);

    {  // a clone starts empty
      VideoEdit::IClip* clip =
          Query<VideoEdit::IClip>(effect, VideoEdit::IID_IClip);
      void* cloneOut = nullptr;
      // The effect still holds the "lower" value at this point, so a clone that shared or copied
      // the table would show it in its save.
      ASSERT_EQ(clip->CloneClip(&cloneOut), 0);
      auto* clone = static_cast<VideoEdit::IVedUnknown*>(cloneOut);
      auto* cloneSerialize =
          Query<VideoEdit::ISerialize>(clone, VideoEdit::IID_ISerialize);
      ProjectTree out;
      EXPECT_EQ(SavedBy(cloneSerialize, out), "PROJECT{EFFECTPARAM{}}");
      cloneSerialize->Release();
      clone->Release();
      clip->Release();
    }
    // Everything is released in each round, before the next effect is made and before TearDown
    // unloads the module.
    serialize2->Release();
    serialize->Release();
    effect->Release();
  }
}

}  // namespace
}  // namespace qvx::test
