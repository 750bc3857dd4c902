#include "host/project/project_xml.h"

#include <cstdio>
#include <pugixml.hpp>
#include <sstream>

namespace QvxHost {

using VideoEdit::Result;

namespace {

std::string Utf8(WStringView text) { return Platform::Utf16ToUtf8(text); }

// What pugixml would write without complaint but no reader could parse.
bool IsElementName(WStringView name) {
  if (name.empty()) return false;
  for (WChar c : name) {
    if (c <= u' ' || c == u'<' || c == u'>' || c == u'&' || c == u'"' ||
        c == u'\'' || c == u'=' || c == u'/') {
      return false;
    }
  }
  return !(name[0] >= u'0' && name[0] <= u'9') && name[0] != u'-' &&
         name[0] != u'.';
}

bool Write(const ProjectNode& node, pugi::xml_node parent, std::string* error) {
  if (!IsElementName(node.Name())) {
    if (error) *error = "not an element name: \"" + Utf8(node.Name()) + "\"";
    return false;
  }
  pugi::xml_node element = parent.append_child(Utf8(node.Name()).c_str());
  for (const ProjectAttribute& a : node.Attributes()) {
    if (!IsElementName(a.name)) {
      if (error) *error = "not an attribute name: \"" + Utf8(a.name) + "\"";
      return false;
    }
    element.append_attribute(Utf8(a.name).c_str()) = Utf8(a.value).c_str();
  }
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    if (!Write(*node.Child(i), element, error)) return false;
  }
  return true;
}

bool Read(pugi::xml_node element, ProjectNode* node) {
  for (pugi::xml_attribute a : element.attributes()) {
    if (!node->SetAttribute(Platform::Utf8ToUtf16(a.name()),
                            Platform::Utf8ToUtf16(a.value()))) {
      return false;
    }
  }
  for (pugi::xml_node child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    ProjectNode* made = node->AddChild(Platform::Utf8ToUtf16(child.name()));
    if (made == nullptr || !Read(child, made)) return false;
  }
  return true;
}

// The EFFECT element to read, or the root when there is none.
ProjectNode* EffectNodeOf(ProjectNode& root) {
  if (root.Name() == kEffectElement) return &root;
  ProjectNode* effect = root.FindChild(kEffectElement);
  return effect != nullptr ? effect : &root;
}

}  // namespace

bool ProjectXmlText(const ProjectNode& root, std::string* text,
                    std::string* error) {
  try {
    pugi::xml_document doc;
    if (!Write(root, doc, error)) return false;
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    *text = out.str();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

std::unique_ptr<ProjectNode> ParseProjectXml(std::string_view text,
                                             std::string* error) {
  try {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(
        text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
      if (error) {
        *error = std::string("malformed project file: ") +
                 parsed.description() + " at offset " +
                 std::to_string(parsed.offset);
      }
      return nullptr;
    }
    pugi::xml_node element = doc.document_element();
    if (!element) {
      if (error) *error = "project file has no element";
      return nullptr;
    }
    auto root =
        std::make_unique<ProjectNode>(Platform::Utf8ToUtf16(element.name()));
    if (!Read(element, root.get())) {
      if (error) *error = "out of memory reading the project file";
      return nullptr;
    }
    return root;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

bool SaveProjectFile(const ProjectNode& root, const std::filesystem::path& file,
                     std::string* error) {
  std::string text;
  if (!ProjectXmlText(root, &text, error)) return false;
  FILE* f = std::fopen(file.string().c_str(), "wb");
  if (f == nullptr) {
    if (error) *error = "cannot write " + file.string();
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    if (error) *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

std::unique_ptr<ProjectNode> LoadProjectFile(const std::filesystem::path& file,
                                             std::string* error) {
  FILE* f = std::fopen(file.string().c_str(), "rb");
  if (f == nullptr) {
    if (error) *error = "cannot read " + file.string();
    return nullptr;
  }
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    text.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    if (error) *error = "cannot read " + file.string();
    return nullptr;
  }
  return ParseProjectXml(text, error);
}

Result SaveEffectParamsFile(VideoEdit::IVedUnknown* effect,
                            WStringView effectName,
                            const std::filesystem::path& file,
                            std::string* error) {
  if (effect == nullptr) return VideoEdit::VED_E_INVALIDARG;
  VideoEdit::ISerialize* serialize = nullptr;
  Result r = effect->QueryInterface(&VideoEdit::IID_ISerialize,
                                    reinterpret_cast<void**>(&serialize));
  if (VideoEdit::Failed(r) || serialize == nullptr) {
    if (error) *error = "the object has no ISerialize";
    return VideoEdit::Failed(r) ? r : VideoEdit::E_FAIL;
  }
  ProjectTree tree;
  ProjectNode* element = tree.Root().AddChild(kEffectElement);
  if (element == nullptr ||
      !element->SetAttribute(kEffectNameAttribute, effectName)) {
    serialize->Release();
    if (error) *error = "out of memory";
    return VideoEdit::E_FAIL;
  }
  VideoEdit::ISerializeNode* node = tree.SerializeNodeFor(element);
  r = node == nullptr ? VideoEdit::E_FAIL : serialize->Save(node);
  if (node != nullptr) node->Release();
  serialize->Release();
  if (VideoEdit::Failed(r)) {
    if (error) *error = "the effect's Save failed";
    return r;
  }
  return SaveProjectFile(tree.Root(), file, error) ? VideoEdit::VED_S_OK
                                                   : VideoEdit::E_FAIL;
}

Result LoadEffectParamsFile(VideoEdit::IVedUnknown* effect,
                            const std::filesystem::path& file,
                            ParamsInterface via, WString* effectName,
                            std::string* error) {
  if (effect == nullptr) return VideoEdit::VED_E_INVALIDARG;
  std::unique_ptr<ProjectNode> root = LoadProjectFile(file, error);
  if (root == nullptr) return VideoEdit::E_FAIL;
  ProjectTree tree;
  tree.ReplaceRoot(std::move(root));
  ProjectNode* element = EffectNodeOf(tree.Root());
  if (effectName != nullptr) {
    const WString* name = element->FindAttribute(kEffectNameAttribute);
    *effectName = name != nullptr ? *name : WString();
  }
  Result r = VideoEdit::E_FAIL;
  if (via == ParamsInterface::kSerialize) {
    VideoEdit::ISerialize* serialize = nullptr;
    r = effect->QueryInterface(&VideoEdit::IID_ISerialize,
                               reinterpret_cast<void**>(&serialize));
    if (VideoEdit::Succeeded(r) && serialize != nullptr) {
      VideoEdit::ISerializeNode* node = tree.SerializeNodeFor(element);
      r = node == nullptr ? VideoEdit::E_FAIL : serialize->Load(node);
      if (node != nullptr) node->Release();
      serialize->Release();
    }
  } else {
    VideoEdit::ISerialize2* serialize = nullptr;
    r = effect->QueryInterface(&VideoEdit::IID_ISerialize2,
                               reinterpret_cast<void**>(&serialize));
    if (VideoEdit::Succeeded(r) && serialize != nullptr) {
      VideoEdit::ISerialize2Node* node = tree.Serialize2NodeFor(element);
      r = node == nullptr ? VideoEdit::E_FAIL : serialize->Load(node);
      if (node != nullptr) node->Release();
      serialize->Release();
    }
  }
  if (VideoEdit::Failed(r) && error != nullptr && error->empty()) {
    *error = "the effect's Load failed";
  }
  return r;
}

}  // namespace QvxHost
