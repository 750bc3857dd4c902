// The project tree's file form: one XML element per node, its attributes as
// XML attributes in order, its children as child elements in order.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "host/project/project_tree.h"
#include "interfaces/interfaces.h"

namespace QvxHost {

// XML text of the tree below and including root (UTF-8); false with a
// message when a node name cannot be an element name.
bool ProjectXmlText(const ProjectNode& root, std::string* text,
                    std::string* error);
// Parses XML text; null with a message on malformed input.
std::unique_ptr<ProjectNode> ParseProjectXml(std::string_view text,
                                             std::string* error);

bool SaveProjectFile(const ProjectNode& root, const std::filesystem::path& file,
                     std::string* error);
std::unique_ptr<ProjectNode> LoadProjectFile(const std::filesystem::path& file,
                                             std::string* error);

// ---------------------------------------------- an effect's parameters

// The element that holds one effect's parameter subtree in a project file;
// its "NAME" attribute is the effect's display name.
inline constexpr const WChar* kEffectElement = VTEXT("EFFECT");
inline constexpr const WChar* kEffectNameAttribute = VTEXT("NAME");

enum class ParamsInterface { kSerialize, kSerialize2 };

// Writes the parameters of effect (any object answering IID_ISerialize)
// into a new project file: PROJECT / EFFECT NAME=effectName / EFFECTPARAM.
// The effect's Save result, or a failure with a message.
VideoEdit::Result SaveEffectParamsFile(VideoEdit::IVedUnknown* effect,
                                       WStringView effectName,
                                       const std::filesystem::path& file,
                                       std::string* error);

// Reads a project file and hands its first EFFECT element (the root when
// there is none) to the effect's ISerialize or ISerialize2 Load. The
// element's NAME goes to effectName when asked for.
VideoEdit::Result LoadEffectParamsFile(VideoEdit::IVedUnknown* effect,
                                       const std::filesystem::path& file,
                                       ParamsInterface via, WString* effectName,
                                       std::string* error);

}  // namespace QvxHost
