// The temporary folder and unique temporary files.
#pragma once

#include <string>
#include <string_view>

namespace scoop {

// The user's temporary folder in core form with a trailing "\": $TMPDIR when set, otherwise a
// per-user folder /tmp/scoop-<uid>/ created with mode 0700. A per-user folder that is a
// symbolic link or is owned by someone else is refused with EOSError.
std::string GetTempPathA();

// Creates (when missing) and checks a private folder at a host path: a real directory, not a
// symbolic link, owned by this user, mode 0700. Returns the host path; throws EOSError when the
// folder cannot be made or is not private. Used for the temporary and the runtime folders.
std::string EnsurePrivateFolder(std::string_view host_path);

// Creates a new, empty, uniquely named file "<prefix><hex>.tmp" in dir (core form, with or
// without a trailing separator) and returns its core path. Throws EFCreateError when no file
// can be created there.
std::string GetTempFileNameA(std::string_view dir, std::string_view prefix);

}  // namespace scoop
