// The temporary folder and unique temporary files.
#pragma once

#include <string>
#include <string_view>

namespace scoop::platform {

// The user's temporary folder in core form with a trailing "\": $TMPDIR when set, otherwise a
// per-user folder /tmp/scoop-<uid>/ created with mode 0700. When that per-user folder is a
// symbolic link, not a directory or owned by someone else (another user can make it first), a
// private "tmp" folder under the user's cache folder is used instead; EOSError naming both when
// neither can be had.
std::string GetTempPathA();

// A folder nobody else can enter, for files that must stay the user's own: name below the
// temporary folder, created (when missing) with mode 0700 and accepted only as a directory of
// this user that is not a link. Otherwise (someone else made it first, or planted a link) the
// same name below the user's cache folder ($XDG_CACHE_HOME, else ~/.cache, + "/scoop/") is used.
// Returns the core path with a trailing "\". Throws EOSError explaining why neither place was
// accepted.
std::string PrivateTempSubfolder(std::string_view name);

// Creates (when missing) and checks a private folder at a host path: a real directory, not a
// symbolic link, owned by this user, mode 0700. Returns the host path; throws EOSError when the
// folder cannot be made or is not private. Used for the temporary and the runtime folders.
std::string EnsurePrivateFolder(std::string_view host_path);

// Creates a new, empty, uniquely named file "<prefix><hex>.tmp" in dir (core form, with or
// without a trailing separator) and returns its core path. Throws EFCreateError when no file
// can be created there.
std::string GetTempFileNameA(std::string_view dir, std::string_view prefix);

}  // namespace scoop::platform
