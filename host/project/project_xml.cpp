/*
 * Turns a project tree into XML text and back, and moves one effect's parameters between a live
 * object and a project file. Saving lets the effect fill a fresh tree through a node adapter, then
 * writes that tree out as a whole; loading parses the file into a tree first, then hands the
 * effect an adapter on the chosen element. The reader is a single forward pass with one cursor,
 * and it enforces limits on size, depth and attribute count. Failures leave a message in the
 * caller's error string, where one is given, and the XML entry points turn standard exceptions
 * into the same form.
 */
#include "host/project/project_xml.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace QvxHost {

using VideoEdit::Result;

namespace {

std::string Utf8(WStringView text) { return Platform::Utf16ToUtf8(text); }

// Far above any project a host writes, and low enough that a hostile file
// cannot make the tool hold gigabytes or recurse without end.
constexpr uintmax_t kMaxFileBytes = 64u << 20;
// Parse() keeps its open elements in a vector, but Write() and the destruction of nested nodes go
// one call deeper per level, so this also bounds their stack use.
constexpr size_t kMaxDepth = 256;
// Each new attribute is compared with those before it, so the work grows with the square of the
// count: 1024 attributes cost about half a million comparisons.
constexpr size_t kMaxAttributes = 1024;

// Used on UTF-8 bytes by the reader and on ASCII units by the writer. Accepting everything from
// 0x80 up lets the bytes of a multi-byte character pass without being decoded.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == ':' || c >= 0x80;
}
bool IsNameUnit(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A name the writer may give an element or attribute and a reader will
// take back: XML's name characters, any beyond ASCII included.
bool IsXmlName(WStringView name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const WChar c = name[i];
    // The test for 0x80 must come before the narrowing cast: unit 0x0120 would be cut to 0x20, a
    // space, and be refused.
    const bool ok = c >= 0x80
                        ? true
                        : (i == 0 ? IsNameStart(static_cast<unsigned char>(c))
                                  : IsNameUnit(static_cast<unsigned char>(c)));
    if (!ok) return false;
  }
  return true;
}

// Attribute values in double quotes. White space other than the space is
// written as a character reference, as a reader folds it into spaces.
bool AppendAttributeValue(std::string* out, WStringView value,
                          std::string* error) {
  // Checked on the whole value before anything is appended. XML 1.0 has no way to write these
  // characters, not even as references.
  for (WChar c : value) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      if (error)
        *error = "a control character (" + std::to_string(c) +
                 ") cannot be written to XML";
      return false;
    }
  }
  // Escaping byte by byte works because all bytes of a multi-byte UTF-8 character are 0x80 or
  // above and cannot match a case below.
  for (char c : Utf8(value)) {
    switch (c) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '"':
        *out += "&quot;";
        break;
      case '\t':
        *out += "&#9;";
        break;
      case '\n':
        *out += "&#10;";
        break;
      case '\r':
        *out += "&#13;";
        break;
      default:
        *out += c;
    }
  }
  return true;
}

// Appends the node and its subtree, two spaces of indent per level. On failure out is left with a
// partial document, so the caller must discard it.
bool Write(const ProjectNode& node, size_t depth, std::string* out,
           std::string* error) {
  if (!IsXmlName(node.Name())) {
    if (error) *error = "not an element name: \"" + Utf8(node.Name()) + "\"";
    return false;
  }
  const std::string indent(2 * depth, ' ');
  const std::string name = Utf8(node.Name());
  *out += indent + "<" + name;
  for (const ProjectAttribute& a : node.Attributes()) {
    if (!IsXmlName(a.name)) {
      if (error) *error = "not an attribute name: \"" + Utf8(a.name) + "\"";
      return false;
    }
    *out += " " + Utf8(a.name) + "=\"";
    if (!AppendAttributeValue(out, a.value, error)) return false;
    *out += "\"";
  }
  // A childless element closes itself; Attributes() reports this form as empty, and Parse() then
  // leaves it off the stack.
  if (node.ChildCount() == 0) {
    *out += " />\n";
    return true;
  }
  *out += ">\n";
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    if (!Write(*node.Child(i), depth + 1, out, error)) return false;
  }
  *out += indent + "</" + name + ">\n";
  return true;
}

// Reads the one element of an XML document into a project tree: its
// elements and their attributes. Text, comments, processing instructions,
// CDATA sections and a document type declaration are skipped; anything
// not well formed is refused with where it was found.
class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : text_(text) {}

  // The position in the message is wherever the cursor stopped, so the parsing methods leave at_
  // at or just past the fault. The line is 1 plus the newlines before it.
  std::unique_ptr<ProjectNode> Read(std::string* error) {
    std::unique_ptr<ProjectNode> root = Parse();
    if (root == nullptr && error != nullptr) {
      size_t line = 1;
      for (size_t i = 0; i < at_ && i < text_.size(); ++i)
        line += text_[i] == '\n';
      *error = "malformed project file: " + problem_ + " at offset " +
               std::to_string(at_) + " (line " + std::to_string(line) + ")";
    }
    return root;
  }

 private:
  std::unique_ptr<ProjectNode> Parse() {
    if (text_.substr(0, 2) == "\xFF\xFE" || text_.substr(0, 2) == "\xFE\xFF")
      return Stop("the file is UTF-16; project files are UTF-8");
    // Skips a UTF-8 byte order mark, which would otherwise count as text outside the element.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    std::unique_ptr<ProjectNode> root;
    // Stack of open elements: the node and its name as written.
    std::vector<std::pair<ProjectNode*, std::string_view>> open;
    while (true) {
      // Jumping to the next '<' is what drops character data inside elements. Outside any element
      // the stretch jumped over has to be white space.
      const size_t lt = text_.find('<', at_);
      if (open.empty()) {
        const size_t end = lt == std::string_view::npos ? text_.size() : lt;
        for (size_t i = at_; i < end; ++i) {
          if (!IsSpace(text_[i])) {
            at_ = i;
            return Stop("text outside the element");
          }
        }
      }
      // The root is returned only here, at the end of the input, so whatever follows the closing
      // tag has been checked too.
      if (lt == std::string_view::npos) {
        at_ = text_.size();
        if (!open.empty())
          return Stop("the file ends inside <" +
                      std::string(open.back().second) + ">");
        if (root == nullptr) return Stop("the file has no element");
        return root;
      }
      at_ = lt;
      std::string_view rest = text_.substr(at_);
      if (rest.substr(0, 4) == "<!--") {
        if (!SkipPast("-->", 4)) return Stop("a comment that never ends");
      } else if (rest.substr(0, 9) == "<![CDATA[") {
        if (open.empty()) return Stop("a CDATA section outside the element");
        if (!SkipPast("]]>", 9)) return Stop("a CDATA section that never ends");
      } else if (rest.substr(0, 9) == "<!DOCTYPE") {
        // A non-null root means that the element has begun, and a document type may stand only
        // before it.
        if (root != nullptr || !open.empty())
          return Stop("a document type inside the document");
        if (!SkipDoctype()) return Stop("a document type that never ends");
      } else if (rest.substr(0, 2) == "<?") {
        if (!SkipPast("?>", 2))
          return Stop("a processing instruction that never ends");
      } else if (rest.substr(0, 2) == "</") {
        at_ += 2;
        const std::string_view name = Name();
        if (name.empty()) return Stop("an end tag without a name");
        // Names are compared as the raw bytes of the file, so an end tag has to repeat its start
        // tag exactly, case included.
        if (open.empty() || name != open.back().second)
          return Stop("</" + std::string(name) + "> does not close " +
                      (open.empty()
                           ? std::string("any element")
                           : "<" + std::string(open.back().second) + ">"));
        SkipSpace();
        if (!Take('>')) return Stop("an end tag not closed by '>'");
        open.pop_back();
      } else {
        // With nothing open but a root in place, the document's element is already complete.
        if (open.empty() && root != nullptr)
          return Stop("a second element after the first");
        // Tested before the new element is added: 256 nested elements pass, and a 257th is refused
        // even if it is empty.
        if (open.size() == kMaxDepth)
          return Stop("elements nested deeper than " +
                      std::to_string(kMaxDepth));
        ++at_;
        const std::string_view name = Name();
        if (name.empty()) return Stop("'<' not followed by a name");
        const WString wide = Platform::Utf8ToUtf16(name);
        ProjectNode* node = nullptr;
        if (open.empty()) {
          root = std::make_unique<ProjectNode>(wide);
          node = root.get();
        } else {
          node = open.back().first->AddChild(wide);
          if (node == nullptr) return Stop("out of memory");
        }
        bool empty = false;
        // Attributes() has already set problem_, so null is returned directly to keep its message.
        if (!Attributes(node, &empty)) return nullptr;
        if (!empty) open.emplace_back(node, name);
      }
    }
  }

  // Attributes up to and including the tag's end; empty for "/>".
  bool Attributes(ProjectNode* node, bool* empty) {
    size_t count = 0;
    while (true) {
      // White space is needed before an attribute but not before the tag's end, so the result is
      // held until both endings have been ruled out.
      const bool spaced = SkipSpace();
      if (Take('>')) return true;
      if (text_.substr(at_, 2) == "/>") {
        at_ += 2;
        *empty = true;
        return true;
      }
      if (at_ >= text_.size()) return Fail("the file ends inside a tag");
      if (!spaced) return Fail("an attribute not set off by white space");
      const std::string_view name = Name();
      if (name.empty()) return Fail("a character that starts no attribute");
      SkipSpace();
      if (!Take('=')) return Fail("an attribute without '='");
      SkipSpace();
      std::string value;
      if (!Value(&value)) return false;
      const WString wideName = Platform::Utf8ToUtf16(name);
      // SetAttribute would quietly replace the first value, so a repeated name has to be caught
      // beforehand.
      if (node->FindAttribute(wideName) != nullptr)
        return Fail("attribute " + std::string(name) + " given twice");
      if (++count > kMaxAttributes)
        return Fail("more than " + std::to_string(kMaxAttributes) +
                    " attributes on one element");
      if (!node->SetAttribute(wideName, Platform::Utf8ToUtf16(value)))
        return Fail("out of memory");
    }
  }

  // A quoted value with its references resolved and its white space
  // folded into spaces, as XML reads attributes.
  bool Value(std::string* value) {
    if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
      return Fail("an attribute value not in quotes");
    const char quote = text_[at_++];
    while (true) {
      if (at_ >= text_.size())
        return Fail("an attribute value that never ends");
      const char c = text_[at_];
      if (c == quote) {
        ++at_;
        return true;
      }
      if (c == '<') return Fail("'<' in an attribute value");
      if (c == '&') {
        // What a reference yields is not folded: a tab written as a character reference stays a
        // tab, while a literal tab becomes a space. This is how the writer's white space survives
        // a round trip.
        if (!Reference(value)) return false;
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x20 && !IsSpace(c))
        return Fail("a control character in an attribute value");
      // A line ends in "\r\n" as in "\n": one space.
      if (c == '\r' && text_.substr(at_, 2) == "\r\n") ++at_;
      *value += IsSpace(c) ? ' ' : c;
      ++at_;
    }
  }

  // Entered with at_ on the '&'. The result goes to value and is not scanned again, so an escaped
  // ampersand followed by lt; yields those four characters, not '<'.
  bool Reference(std::string* value) {
    const size_t semicolon = text_.find(';', at_);
    // The longest reference is "&#x10FFFF;" after leading zeros are gone;
    // a far-away ';' means this '&' starts none.
    if (semicolon == std::string_view::npos || semicolon - at_ > 40)
      return Fail("'&' that starts no reference");
    const std::string_view name = text_.substr(at_ + 1, semicolon - at_ - 1);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, c] : kNamed) {
      if (name == entity) {
        *value += c;
        at_ = semicolon + 1;
        return true;
      }
    }
    if (name.size() < 2 || name[0] != '#')
      return Fail("an unknown entity &" + std::string(name) + ";");
    // Only a lowercase x marks hexadecimal. For &#x41; the digits are 41, giving 4 * 16 + 1 = 65,
    // the letter A.
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    uint32_t code = 0;
    if (digits.empty()) return Fail("a character reference without digits");
    for (char d : digits) {
      uint32_t v;
      if (d >= '0' && d <= '9')
        v = static_cast<uint32_t>(d - '0');
      else if (hex && d >= 'a' && d <= 'f')
        v = static_cast<uint32_t>(d - 'a' + 10);
      else if (hex && d >= 'A' && d <= 'F')
        v = static_cast<uint32_t>(d - 'A' + 10);
      else
        return Fail("a character reference with a bad digit");
      code = code * (hex ? 16 : 10) + v;
      // Checked after each digit, which also prevents overflow: the largest code carried on is
      // 0x10FFFF, and times 16 plus 15 it still fits in 32 bits.
      if (code > 0x10FFFF) return Fail("a character reference past U+10FFFF");
    }
    // XML's characters: no other control characters, no surrogates, no
    // U+FFFE or U+FFFF.
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                         (code >= 0x20 && code <= 0xD7FF) ||
                         (code >= 0xE000 && code <= 0xFFFD) ||
                         (code >= 0x10000 && code <= 0x10FFFF);
    if (!allowed) return Fail("a reference to a character XML does not allow");
    AppendUtf8(value, code);
    at_ = semicolon + 1;
    return true;
  }

  // The lead byte carries the top bits and each further byte six more: 0x20AC becomes E2 82 AC.
  // Reference() has already ruled out surrogates and codes past 0x10FFFF.
  static void AppendUtf8(std::string* out, uint32_t code) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | code >> 6);
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xE0 | code >> 12);
      *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | code >> 18);
      *out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Returns an empty view and leaves the cursor in place when no name starts here; callers take
  // that as the error. The view points into text_, so it is good only while the input lives.
  std::string_view Name() {
    const size_t start = at_;
    if (at_ < text_.size() &&
        IsNameStart(static_cast<unsigned char>(text_[at_]))) {
      while (at_ < text_.size() &&
             IsNameUnit(static_cast<unsigned char>(text_[at_])))
        ++at_;
    }
    return text_.substr(start, at_ - start);
  }
  bool SkipSpace() {
    const size_t start = at_;
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    return at_ > start;
  }
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // The search starts after the opening mark, so its own characters cannot serve as part of the
  // end. On failure at_ stays at the opening, and the message points there.
  bool SkipPast(std::string_view end, size_t opening) {
    const size_t found = text_.find(end, at_ + opening);
    if (found == std::string_view::npos) return false;
    at_ = found + end.size();
    return true;
  }
  // Up to the '>' that ends the declaration, past any internal subset in
  // brackets and any quoted text.
  bool SkipDoctype() {
    int brackets = 0;
    char quote = 0;
    // Starts past the nine characters of the opening. A '>' inside quotes or brackets does not
    // count. Entities declared in there are not recorded, so a later reference to one is refused
    // as unknown.
    for (size_t i = at_ + 9; i < text_.size(); ++i) {
      const char c = text_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        at_ = i + 1;
        return true;
      }
    }
    return false;
  }

  // The null pointer converts to the unique_ptr that Parse() returns, so a failure can be recorded
  // and returned in one statement. Fail() does the same for the bool methods.
  std::nullptr_t Stop(std::string problem) {
    problem_ = std::move(problem);
    return nullptr;
  }
  bool Fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  std::string_view text_;
  size_t at_ = 0;
  std::string problem_;
};

// The EFFECT element to read, or the root when there is none.
ProjectNode* EffectNodeOf(ProjectNode& root) {
  // Looks at the root and then at its direct children; an element nested deeper is not found, and
  // the root is used.
  if (root.Name() == kEffectElement) return &root;
  ProjectNode* effect = root.FindChild(kEffectElement);
  return effect != nullptr ? effect : &root;
}

}  // namespace

bool ProjectXmlText(const ProjectNode& root, std::string* text,
                    std::string* error) {
  try {
    std::string out = "<?xml version=\"1.0\"?>\n";
    // Writing to a local string first keeps *text unchanged when a name or value is refused.
    if (!Write(root, 0, &out, error)) return false;
    *text = std::move(out);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

std::unique_ptr<ProjectNode> ParseProjectXml(std::string_view text,
                                             std::string* error) {
  try {
    return XmlReader(text).Read(error);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

// Both by the path's own form, so that any name opens on Windows too.
bool SaveProjectFile(const ProjectNode& root, const std::filesystem::path& file,
                     std::string* error) {
  std::string text;
  // The text is complete before the file is opened, because trunc empties an existing file: a tree
  // that cannot be written leaves the old file as it was.
  if (!ProjectXmlText(root, &text, error)) return false;
  const std::u8string u8 = file.u8string();
  const std::string name(u8.begin(), u8.end());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a late write error, such as a full disk, shows in the stream
  // state tested next. Left to the destructor, it would go unnoticed.
  out.close();
  if (!out) {
    if (error) *error = "cannot write " + name;
    return false;
  }
  return true;
}

std::unique_ptr<ProjectNode> LoadProjectFile(const std::filesystem::path& file,
                                             std::string* error) {
  const std::u8string u8 = file.u8string();
  const std::string name(u8.begin(), u8.end());
  std::error_code failure;
  // The error_code form reports a missing file without throwing. The size is checked before the
  // buffer is allocated, so an oversized file costs no memory.
  const uintmax_t size = std::filesystem::file_size(file, failure);
  if (failure) {
    if (error) *error = "cannot read " + name;
    return nullptr;
  }
  if (size > kMaxFileBytes) {
    if (error)
      *error = "project file " + name + " is larger than " +
               std::to_string(kMaxFileBytes >> 20) + " MiB";
    return nullptr;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  // A file that changed size under the tool reads as what it held.
  text.resize(static_cast<size_t>(in.gcount()));
  // A read cut short by the end of the file sets both eof and fail and is accepted; failure
  // without eof, as when the file did not open, is an error.
  if (!in && !in.eof()) {
    if (error) *error = "cannot read " + name;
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
  // A success code with a null pointer is treated as a failure too. Past this point serialize
  // holds a reference that each way out must release.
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
  // The effect writes its parameters below the EFFECT element. The adapter is released before the
  // tree goes out of scope, as its destructor calls into the tree.
  r = node == nullptr ? VideoEdit::E_FAIL : serialize->Save(node);
  if (node != nullptr) node->Release();
  serialize->Release();
  // Leaving here keeps the target file untouched when the effect's Save fails.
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
  // The file is read and parsed in full before the effect is asked for anything, so a malformed
  // file cannot leave it half loaded.
  std::unique_ptr<ProjectNode> root = LoadProjectFile(file, error);
  if (root == nullptr) return VideoEdit::E_FAIL;
  ProjectTree tree;
  tree.ReplaceRoot(std::move(root));
  ProjectNode* element = EffectNodeOf(tree.Root());
  // Set before the effect's Load runs, so the caller gets the name even if Load then fails; it is
  // empty when the attribute is missing.
  if (effectName != nullptr) {
    const WString* name = element->FindAttribute(kEffectNameAttribute);
    *effectName = name != nullptr ? *name : WString();
  }
  Result r = VideoEdit::E_FAIL;
  // Both branches hand over the same element; they differ in the interface asked for and in the
  // adapter type that goes with it.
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
  // The message is written only into an empty string, so a caller has to pass one in to get the
  // text for this failure.
  if (VideoEdit::Failed(r) && error != nullptr && error->empty()) {
    // Looked up just for the message: a stored count of 9 is quoted after the attribute's name,
    // and a missing element or attribute leaves the quoted part out.
    const ProjectNode* param = element->FindChild(VTEXT("EFFECTPARAM"));
    const WString* count =
        param != nullptr ? param->FindAttribute(VTEXT("EFFECTPARAMNUMBER"))
                         : nullptr;
    // The effect refuses a count out of bounds and keeps its parameters.
    if (r == VideoEdit::VED_E_OUT_OF_RANGE)
      *error = "EFFECTPARAMNUMBER" +
               (count != nullptr ? " \"" + Utf8(*count) + "\"" : "") +
               " claims more entries than the file holds or the effect takes";
    else
      *error = "the effect's Load failed";
  }
  return r;
}

}  // namespace QvxHost
