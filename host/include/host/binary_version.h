// The version each binary of the layout carries, and the tool's --version.
//
// On Windows a binary's version is its VERSIONINFO resource. An ELF shared
// object has no resources, so the Linux build puts the same text into a
// section of its own, .qvx_version, which nothing loads. Both come from the
// one project(VERSION ...), and both are read from the file, not from the
// loaded code, so a stray older file next to the tool shows as what it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "host/commands.h"

namespace qvx::host {

// MAJOR.MINOR.PATCH (.BUILD when not 0) from a PE image's VERSIONINFO, or
// the text of an ELF image's .qvx_version section; nothing for any other
// file, or for one whose headers do not hold together.
std::optional<std::string> BinaryVersion(std::span<const uint8_t> image);
// The same for a file, read only up to a bound; nothing when it is absent
// or larger.
std::optional<std::string> BinaryVersionOfFile(
    const std::filesystem::path& path);

// What --version prints: the tool's version, each binary of the layout
// with its version and path, and the kernels' instruction-set tiers.
std::string VersionReport(const GlobalOptions& options,
                          const std::string& toolVersion);

}  // namespace qvx::host
