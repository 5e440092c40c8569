// Paths as the core writes them, mapped onto the host file system.
//
// The core keeps Windows-form paths ("C:\Site\a.gif", "c:pic/a.gif", "pic\a.gif") and applies
// its own string rules to them. HostPath maps such a path to a host path:
//   - "X:" drives map through the environment variable SCOOP_DRIVE_X (any letter); "Z:" maps
//     to "/" unless overridden. A drive without a mapping maps to nothing (no file exists there).
//   - A drive-relative path ("c:pic/a.gif") is relative to the drive's root.
//   - Backslashes become slashes; a path starting with "\" is relative to the root of Z:.
//   - A POSIX absolute path ("/home/u/x") is taken as it is; other relative paths are relative
//     to the current directory.
//   - When the exact path does not exist, each component is matched without regard to ASCII
//     letter case, as on the original platform; the last component may be missing (to create).
// WindowsPath is the reverse for paths the platform itself produces: "Z:" + path with "\".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scoop::platform {

// The host path for a core path; empty when the path names an unmapped drive.
std::string HostPath(std::string_view path);

// "Z:\..." form of an absolute host path.
std::string WindowsPath(std::string_view host_path);

// A path as a user types it on the host's command line (relative to the current directory, "/"
// separators) as an absolute core path ("Z:\..."); a trailing "/" stays as a trailing "\".
std::string CorePathOfArgument(std::string_view argument);

// The platform's short (8.3) form of an existing path, for values read by programs that cannot
// take spaces; the path unchanged where the file system keeps no short names (and on systems
// without them).
std::string ShortPathName(std::string_view path);

// Whether a string looks like an address rather than a path ("http://x", "about:blank"): a scheme
// of two or more letters followed by ":". Such a name never names a file.
bool LooksLikeUrl(std::string_view path);

}  // namespace scoop::platform
