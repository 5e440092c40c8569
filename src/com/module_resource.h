// Resources carried inside a shared library file: named blobs (a type and a number) that the
// build places in the library's ".rsrc" section (see resources.cmake). They are read from the
// file on disk, so a library's resources can be read without loading it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "com/base.h"

namespace scoop::com {

// The data of resource type/id in the ELF file at host_path. nullopt with the reason in *error
// when the file cannot be read, is not a 64-bit little-endian ELF file, has no resource section
// or not that resource, or is damaged.
SCOOP_COM_API std::optional<std::string> ReadModuleResource(const std::string& host_path,
                                                            std::string_view type, uint32_t id,
                                                            std::string* error = nullptr);
// The same for the bytes of such a file, read already; *error names the file as name.
SCOOP_COM_API std::optional<std::string> ModuleResourceIn(std::string_view file,
                                                          std::string_view name,
                                                          std::string_view type, uint32_t id,
                                                          std::string* error = nullptr);

}  // namespace scoop::com
