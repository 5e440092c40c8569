// Where a path really leads once symbolic links are followed.
//
// The collector stores local files that a page names; a name may pass through a symbolic link
// that points elsewhere (a private file, another user's folder). These calls let it see the
// file a name finally reaches, and whether a link was involved at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scoop::platform {

// The absolute host path that core path reaches with every symbolic link, "." and ".." resolved;
// nullopt when nothing of that name exists (or it cannot be resolved).
std::optional<std::string> RealHostPath(std::string_view path);

// Whether core path names an existing file or folder without passing through any symbolic link.
bool ReachedWithoutLinks(std::string_view path);

// Whether core path inner, followed through its links, lies inside folder (also followed),
// or is that folder itself. False when either does not exist.
bool LiesInsideFolder(std::string_view inner, std::string_view folder);

}  // namespace scoop::platform
