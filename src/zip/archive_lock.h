// ArchiveLock: serialises updates of one archive between processes and windows. The whole
// read-copy-replace of an update runs under it, so two updates of one archive never start from
// the same old archive. It is the platform's lock beside a file (SidecarLock, whole_file.h):
// ".<archive name>.lock" beside the archive, waited for up to a timeout, after which the update
// fails with EFOpenError "Cannot open file %s" for the archive.
#pragma once

#include "platform/whole_file.h"

namespace scoop::zip {

using ArchiveLock = platform::SidecarLock;

}  // namespace scoop::zip
