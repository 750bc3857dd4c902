/*
 * Tests how project trees become XML text and back, and how effect parameters travel through such
 * files. Trees built by hand are written and compared with expected text or read back; raw text
 * goes to the parser, whose result is compared through Dump or which must refuse it with a given
 * message. The last test joins this to the parameter table: TableObject plays the effect, passes
 * load and save calls on to the table functions and counts its references. Tests that need files
 * put them in a ScratchDir of their own.
 */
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
  // Binary mode keeps line ends as they are on disk, so the result can be compared byte for byte
  // with the text made in memory.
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
  // Z is set before B on purpose: a writer or reader that sorted attributes by name would fail the
  // index checks at the end of this test.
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
  // A name beyond ASCII: opened by the path's own form on every system.
  const fs::path file = dir.path() / fs::path(u8"projet-\u00e9\u65e5.xml");
  std::string error;
  ASSERT_TRUE(QvxHost::SaveProjectFile(root, file, &error)) << error;
  auto loaded = QvxHost::LoadProjectFile(file, &error);
  ASSERT_NE(loaded, nullptr) << error;

  // Comparing the two texts covers the whole tree at once, and comparing the file with the first
  // shows that saving adds or changes nothing. Since a writer fault could hit both texts alike,
  // the checks after these look at the loaded nodes directly.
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
  // The integer set as -17 is held as plain decimal text once it is read back.
  EXPECT_EQ(la->Attributes()[2].value, VTEXT("-17"));
  EXPECT_EQ(loaded->Child(1)->Child(0)->Attributes()[0].value, VTEXT(""));
  EXPECT_EQ(loaded->Child(2)->Name(), VTEXT("A"));
}

// The tree as one line: name[attribute=value ...](children), in UTF-8.
std::string Dump(const ProjectNode& node) {
  // Calls itself for the children. Separators go only between items, so <R z='1' a='2'><B/></R>
  // gives R[z=1 a=2](B[]()). Values are not escaped, which leaves tabs and line ends visible to a
  // comparison.
  std::string text = Platform::Utf16ToUtf8(node.Name()) + "[";
  for (size_t i = 0; i < node.Attributes().size(); ++i) {
    const auto& a = node.Attributes()[i];
    text += (i ? " " : "") + Platform::Utf16ToUtf8(a.name) + "=" +
            Platform::Utf16ToUtf8(a.value);
  }
  text += "](";
  for (size_t i = 0; i < node.ChildCount(); ++i)
    text += (i ? "," : "") + Dump(*node.Child(i));
  return text + ")";
}

// The whole file, worked out by hand: two-space indent, empty elements as
// "<NAME />", values in double quotes with the five special characters and
// the white space a reader would fold written as references.
TEST(ProjectXml, WritesIndentedElementsWithEscapedValues) {
  ProjectTree tree;
  tree.Root().SetAttribute(VTEXT("VERSION"), VTEXT("1"));
  ProjectNode* effect = tree.Root().AddChild(VTEXT("EFFECT"));
  // Holds a tab, a line feed and a carriage return, which must come out as &#9;, &#10; and &#13;.
  // The apostrophe stays as it is because the value stands in double quotes, and the accented
  // letter is written as its two UTF-8 bytes.
  effect->SetAttribute(VTEXT("NAME"), VTEXT("Flip <&> \"x\" 'y'\tz\n\r") +
                                          Platform::Utf8ToUtf16("\xC3\xA9"));
  effect->AddChild(VTEXT("EFFECTPARAM"));
  tree.Root().AddChild(VTEXT("B"));
  std::string text, error;
  ASSERT_TRUE(QvxHost::ProjectXmlText(tree.Root(), &text, &error)) << error;
  EXPECT_EQ(text,
            "<?xml version=\"1.0\"?>\n"
            "<PROJECT VERSION=\"1\">\n"
            "  <EFFECT NAME=\"Flip &lt;&amp;&gt; &quot;x&quot; "
            "'y'&#9;z&#10;&#13;\xC3\xA9\">\n"
            "    <EFFECTPARAM />\n"
            "  </EFFECT>\n"
            "  <B />\n"
            "</PROJECT>\n");
}

// Each case spoils one part of an otherwise writable node. The node is built with the bad text in
// it, and the refusal has to come from ProjectXmlText, with a message naming the part at fault.
TEST(ProjectXml, RefusesToWriteWhatNoReaderCouldRead) {
  struct Case {
    const char* what;
    Platform::WString element, attribute, value;
    const char* message;
  } cases[] = {
      {"space in an element name", VTEXT("has space"), VTEXT("A"), VTEXT(""),
       "not an element name"},
      {"element name from a digit", VTEXT("1A"), VTEXT("A"), VTEXT(""),
       "not an element name"},
      {"quote in an attribute name", VTEXT("A"), VTEXT("b\""), VTEXT(""),
       "not an attribute name"},
      {"control character", VTEXT("A"), VTEXT("b"), VTEXT("x\x01"),
       "control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectNode node(c.element);
    node.SetAttribute(c.attribute, c.value);
    std::string text, error;
    EXPECT_FALSE(QvxHost::ProjectXmlText(node, &text, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// What other writers put around and inside the elements: a byte order
// mark, declarations, comments, a document type with an internal subset,
// processing instructions, text and CDATA (all skipped), single quotes,
// white space around '=', references, line ends and non-ASCII names.
TEST(ProjectXml, ReadsWhatOtherWritersWrite) {
  // The prologue case hides markup where it must not count: a '>' inside a quoted entity value,
  // and elements inside CDATA and a comment, so A is the only child left. In the folding case the
  // pair \r\n becomes one space, not two, while a tab written as &#9; stays a tab.
  struct Case {
    const char* what;
    std::string text;
    const char* tree;
  } cases[] = {
      {"prologue and skipped content",
       "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\n"
       "<!-- saved by another host -->\n"
       "<!DOCTYPE PROJECT [ <!ENTITY x \"a>b\"> ]>\n"
       "<?editor keep?>\n"
       "<PROJECT  V = '1' >text<![CDATA[<B/>]]><A/><!-- <C/> --></PROJECT >\n"
       "<!-- after -->\n",
       "PROJECT[V=1](A[]())"},
      {"references", "<A v=\"&lt;&#65;&#x42;&amp;&quot;&apos;&gt;\" w='\"'/>",
       "A[v=<AB&\"'> w=\"]()"},
      {"white space folds, references to it stay",
       "<A v=\"a\tb\nc\r\nd\re\" w=\"&#9;&#10;&#13;\"/>",
       "A[v=a b c d e w=\t\n\r]()"},
      {"non-ASCII names and values",
       "<\xC3\xA9t\xC3\xA9 \xC3\xBC=\"\xE6\x97\xA5\xE6\x9C\xAC\"/>",
       "\xC3\xA9t\xC3\xA9[\xC3\xBC=\xE6\x97\xA5\xE6\x9C\xAC]()"},
      {"order of children and attributes",
       "<R z='1' a='2'><B/><A><A1/></A><B></B></R>",
       "R[z=1 a=2](B[](),A[](A1[]()),B[]())"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const auto root = QvxHost::ParseProjectXml(c.text, &error);
    // Dump needs a node, so a failed parse ends the test here, and the cases after it do not run.
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(Dump(*root), c.tree);
  }
}

// Leaves the elements open. For 257 levels the depth message must therefore come before the parser
// reaches the end of the text, or it would report an unclosed element instead.
std::string Nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "<a>";
  return text;
}

// Each refusal says what is wrong and where.
TEST(ProjectXml, RefusesMalformedText) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "the file has no element at offset 0"},
      {"  \n ", "the file has no element"},
      {"<PROJECT><A></PROJECT>", "</PROJECT> does not close <A> at offset 21"},
      {"<PROJECT>", "the file ends inside <PROJECT>"},
      {"</A>", "</A> does not close any element"},
      {"<A/><B/>", "a second element after the first at offset 4"},
      {"text<A/>", "text outside the element at offset 0"},
      {"<A/>text", "text outside the element at offset 4"},
      {"<A b='1' b='2'/>", "attribute b given twice"},
      {"<A b=1/>", "an attribute value not in quotes at offset 5"},
      {"<A>\n<B b=1/></A>", "not in quotes at offset 9 (line 2)"},
      {"<A b='1'c='2'/>", "an attribute not set off by white space"},
      {"<A b/>", "an attribute without '='"},
      {"<A b='&nope;'/>", "an unknown entity &nope;"},
      {"<A b='a & b'/>", "'&' that starts no reference"},
      {"<A b='&#0;'/>", "a character XML does not allow"},
      {"<A b='&#xD800;'/>", "a character XML does not allow"},
      {"<A b='&#x110000;'/>", "past U+10FFFF"},
      {"<A b='&#12a;'/>", "a bad digit"},
      {"<A b='a<b'/>", "'<' in an attribute value"},
      {"<A b='x", "an attribute value that never ends"},
      {std::string("<A b='\x01'/>"), "a control character"},
      {"<A", "the file ends inside a tag"},
      {"<1A/>", "'<' not followed by a name"},
      {"<!-- x", "a comment that never ends"},
      {"<A><![CDATA[x</A>", "a CDATA section that never ends"},
      {"<?xml", "a processing instruction that never ends"},
      {"<!DOCTYPE A [", "a document type that never ends"},
      {"<A><!DOCTYPE A></A>", "a document type inside the document"},
      {std::string("\xFF\xFE<\0A\0/\0>\0", 10), "UTF-16"},
      {Nested(257), "nested deeper than 256"},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters because the nesting case alone is 771 long.
    SCOPED_TRACE(c.text.substr(0, 40));
    std::string error;
    EXPECT_EQ(QvxHost::ParseProjectXml(c.text, &error), nullptr);
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(error.rfind("malformed project file: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // 256 levels are still read.
  std::string deep = Nested(256);
  for (int i = 0; i < 256; ++i) deep += "</a>";
  std::string error;
  EXPECT_NE(QvxHost::ParseProjectXml(deep, &error), nullptr) << error;
}

TEST(ProjectXml, FilesThatCannotBeReadAreNamed) {
  ScratchDir dir;
  std::string error;
  EXPECT_EQ(QvxHost::LoadProjectFile(dir.path() / "missing.xml", &error),
            nullptr);
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  // Sparse: the size alone refuses it, before any byte is read.
  const fs::path huge = dir.path() / "huge.xml";
  std::ofstream(huge).close();
  // 64 << 20 is 67,108,864 bytes, so the file is a single byte over the limit.
  fs::resize_file(huge, (64u << 20) + 1);
  // Emptied before the next call, so that a message left by the previous one cannot satisfy the
  // check.
  error.clear();
  EXPECT_EQ(QvxHost::LoadProjectFile(huge, &error), nullptr);
  EXPECT_NE(error.find("larger than 64 MiB"), std::string::npos) << error;
  error.clear();
  // The folder "no" is not created beforehand, so there is nowhere to open the file.
  EXPECT_FALSE(QvxHost::SaveProjectFile(ProjectNode(VTEXT("A")),
                                        dir.path() / "no" / "a.xml", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

// An object with a parameter table and both serialization interfaces, as
// an effect carries them.
class TableObject final : public VideoEdit::ISerialize,
                          public VideoEdit::ISerialize2 {
 public:
  TableObject() = default;
  // The object lives on the test's stack and Release never deletes it. The count starts at zero,
  // so anything else here means that a caller kept a reference or released one too many.
  ~TableObject() { EXPECT_EQ(count_, 0u); }
  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override { return --count_; }
  VideoEdit::Result QueryInterface(const VideoEdit::IID* iid,
                                   void** out) override {
    // The cast comes before the pointer is stored as void*. The two interfaces are separate bases
    // at different addresses, and a caller turns the void* straight back into the interface it
    // asked for.
    if (*iid == VideoEdit::IID_ISerialize) {
      *out = static_cast<VideoEdit::ISerialize*>(this);
    } else if (*iid == VideoEdit::IID_ISerialize2) {
      *out = static_cast<VideoEdit::ISerialize2*>(this);
    } else {
      *out = nullptr;
      return VideoEdit::VED_E_UNSUPPORTED;
    }
    // The pointer handed out carries a reference that the caller has to release; the refusal above
    // returns before this and counts nothing.
    AddRef();
    return 0;
  }
  // Saving goes through ISerialize alone, while loading exists for both interfaces. The two Load
  // overloads differ only in their node type, and both fill the same table.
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
  // Goes by way of ISerialize to name one of the two interface bases for the conversion to
  // IVedUnknown. No reference is added.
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
    // The scope ends the tree's life before loading starts, so only the file can carry the
    // parameters over.
    ProjectTree tree;
    ProjectNode* param =
        AddParam(tree.Root().AddChild(VTEXT("EFFECT")), VTEXT("2"));
    // The hex digits are in lower case on purpose. They are expected back as 0A0B0C0D, which shows
    // that the value was turned into bytes and written anew, not copied as text.
    AddValue(param, VTEXT("speed"), VTEXT("3"), VTEXT("0a0b0c0d"));
    // A parameter without data: the attribute is left out here and must still be absent after the
    // round trip.
    AddValue(param, VTEXT("path"), VTEXT("4"), nullptr);
    std::string error;
    ASSERT_TRUE(QvxHost::SaveProjectFile(tree.Root(), written, &error))
        << error;
  }
  for (auto via : {QvxHost::ParamsInterface::kSerialize,
                   QvxHost::ParamsInterface::kSerialize2}) {
    // A new object for each interface, so the second pass cannot succeed on values loaded by the
    // first.
    TableObject effect;
    std::string error;
    Platform::WString name;
    ASSERT_EQ(QvxHost::LoadEffectParamsFile(effect.Unknown(), written, via,
                                            &name, &error),
              0)
        << error;
    // Kept apart from the input file, which the second pass reads again; the saved file itself is
    // simply written over.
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
    // FindAttribute gives null for an absent attribute, so an empty data attribute would fail
    // here.
    EXPECT_EQ(param->Child(1)->FindAttribute(VTEXT("EFFECTPARAMDATA")),
              nullptr);
    EXPECT_EQ(name, VTEXT(""));
  }
}

}  // namespace
}  // namespace qvx::test
