// What a program started by another program (a browser starting its native-messaging host)
// needs from the platform: its standard output as a clean binary channel. (Launcher scripts
// are written with ReplaceFileContent and NewFileMode::kExecutable, whole_file.h.)
#pragma once

#include <cstdio>
#include <string_view>

namespace scoop::platform {

// Returns a binary stream on the process's standard output and points standard output itself
// at standard error, so that nothing a library prints can ever mix into the channel. Standard
// input is left as it is. Null when the descriptors cannot be duplicated.
std::FILE* TakeStandardOutputChannel();

}  // namespace scoop::platform
