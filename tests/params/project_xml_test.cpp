#include "host/project/project_xml.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "params_test_support.h"
#include "tests/support/test_support.h"

namespace qvx::test {
namespace {

using QvxHost::ProjectNode;
using QvxHost::ProjectTree;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProjectXml, TreeRoundTripsThroughAFile) {
  ProjectTree tree;
  ProjectNode& root = tree.Root();
  root.SetAttribute(VTEXT("VERSION"), VTEXT("1"));
  ProjectNode* a = root.AddChild(VTEXT("A"));
  a->SetAttribute(VTEXT("Z"), VTEXT("last <&> \"quoted\" 'x'"));
  a->SetAttribute(VTEXT("B"),
                  Platform::Utf8ToUtf16("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"));
  a->SetIntAttribute(VTEXT("N"), -17);
  a->AddChild(VTEXT("A1"));
  root.AddChild(VTEXT("B"))
      ->AddChild(VTEXT("B1"))
      ->SetAttribute(VTEXT("E"), VTEXT(""));
  root.AddChild(VTEXT("A"));  // same name again, order kept

  ScratchDir dir;
  const fs::path file = dir.path() / "project.xml";
  std::string error;
  ASSERT_TRUE(QvxHost::SaveProjectFile(root, file, &error)) << error;
  auto loaded = QvxHost::LoadProjectFile(file, &error);
  ASSERT_NE(loaded, nullptr) << error;

  std::string before, after;
  ASSERT_TRUE(QvxHost::ProjectXmlText(root, &before, &error));
  ASSERT_TRUE(QvxHost::ProjectXmlText(*loaded, &after, &error));
  EXPECT_EQ(before, after);
  EXPECT_EQ(ReadText(file), before);

  ASSERT_EQ(loaded->ChildCount(), 3u);
  const ProjectNode* la = loaded->Child(0);
  ASSERT_EQ(la->Attributes().size(), 3u);
  EXPECT_EQ(la->Attributes()[0].name, VTEXT("Z"));
  EXPECT_EQ(la->Attributes()[0].value, VTEXT("last <&> \"quoted\" 'x'"));
  EXPECT_EQ(la->Attributes()[1].value,
            Platform::Utf8ToUtf16("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"));
  EXPECT_EQ(la->Attributes()[2].value, VTEXT("-17"));
  EXPECT_EQ(loaded->Child(1)->Child(0)->Attributes()[0].value, VTEXT(""));
  EXPECT_EQ(loaded->Child(2)->Name(), VTEXT("A"));
}

TEST(ProjectXml, MalformedTextAndBadNamesAreReported) {
  std::string error;
  EXPECT_EQ(QvxHost::ParseProjectXml("<PROJECT><A></PROJECT>", &error),
            nullptr);
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_EQ(QvxHost::ParseProjectXml("", &error), nullptr);
  EXPECT_FALSE(error.empty());

  ProjectNode bad(VTEXT("has space"));
  std::string text;
  error.clear();
  EXPECT_FALSE(QvxHost::ProjectXmlText(bad, &text, &error));
  EXPECT_FALSE(error.empty());

  ScratchDir dir;
  EXPECT_EQ(QvxHost::LoadProjectFile(dir.path() / "missing.xml", &error),
            nullptr);
}

// An object with a parameter table and both serialization interfaces, as
// an effect carries them.
class TableObject final : public VideoEdit::ISerialize,
                          public VideoEdit::ISerialize2 {
 public:
  TableObject() = default;
  ~TableObject() { EXPECT_EQ(count_, 0u); }
  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override { return --count_; }
  VideoEdit::Result QueryInterface(const VideoEdit::IID* iid,
                                   void** out) override {
    if (*iid == VideoEdit::IID_ISerialize) {
      *out = static_cast<VideoEdit::ISerialize*>(this);
    } else if (*iid == VideoEdit::IID_ISerialize2) {
      *out = static_cast<VideoEdit::ISerialize2*>(this);
    } else {
      *out = nullptr;
      return VideoEdit::VED_E_UNSUPPORTED;
    }
    AddRef();
    return 0;
  }
  VideoEdit::Result Save(VideoEdit::ISerializeNode* node) override {
    return VideoEdit::SaveParamTable(table_.get(), node);
  }
  VideoEdit::Result Load(VideoEdit::ISerializeNode* node) override {
    return VideoEdit::LoadParamTable(table_.get(), node);
  }
  VideoEdit::Result Serialize2Slot4() override {
    return VideoEdit::VED_E_UNSUPPORTED;
  }
  VideoEdit::Result Load(VideoEdit::ISerialize2Node* node) override {
    return VideoEdit::LoadParamTable2(table_.get(), node);
  }
  VideoEdit::Result Serialize2Slot6() override {
    return VideoEdit::VED_E_UNSUPPORTED;
  }
  VideoEdit::IVedUnknown* Unknown() {
    return static_cast<VideoEdit::ISerialize*>(this);
  }

 private:
  uint32_t count_ = 0;
  TableHolder table_;
};

TEST(ProjectXml, EffectParametersRoundTripThroughAProjectFile) {
  ScratchDir dir;
  const fs::path written = dir.path() / "written.xml";
  {
    ProjectTree tree;
    ProjectNode* param =
        AddParam(tree.Root().AddChild(VTEXT("EFFECT")), VTEXT("2"));
    AddValue(param, VTEXT("speed"), VTEXT("3"), VTEXT("0a0b0c0d"));
    AddValue(param, VTEXT("path"), VTEXT("4"), nullptr);
    std::string error;
    ASSERT_TRUE(QvxHost::SaveProjectFile(tree.Root(), written, &error))
        << error;
  }
  for (auto via : {QvxHost::ParamsInterface::kSerialize,
                   QvxHost::ParamsInterface::kSerialize2}) {
    TableObject effect;
    std::string error;
    Platform::WString name;
    ASSERT_EQ(QvxHost::LoadEffectParamsFile(effect.Unknown(), written, via,
                                            &name, &error),
              0)
        << error;
    const fs::path saved = dir.path() / "saved.xml";
    ASSERT_EQ(QvxHost::SaveEffectParamsFile(effect.Unknown(), VTEXT("Flip"),
                                            saved, &error),
              0)
        << error;
    auto root = QvxHost::LoadProjectFile(saved, &error);
    ASSERT_NE(root, nullptr) << error;
    const ProjectNode* element = root->FindChild(QvxHost::kEffectElement);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(*element->FindAttribute(QvxHost::kEffectNameAttribute),
              VTEXT("Flip"));
    const ProjectNode* param = element->FindChild(VTEXT("EFFECTPARAM"));
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(*param->FindAttribute(VTEXT("EFFECTPARAMNUMBER")), VTEXT("2"));
    ASSERT_EQ(param->ChildCount(), 2u);
    EXPECT_EQ(*param->Child(0)->FindAttribute(VTEXT("EFFECTPARAMDATA")),
              VTEXT("0A0B0C0D"));
    EXPECT_EQ(*param->Child(1)->FindAttribute(VTEXT("EFFECTPARAMNAME")),
              VTEXT("path"));
    EXPECT_EQ(param->Child(1)->FindAttribute(VTEXT("EFFECTPARAMDATA")),
              nullptr);
    EXPECT_EQ(name, VTEXT(""));
  }
}

}  // namespace
}  // namespace qvx::test
