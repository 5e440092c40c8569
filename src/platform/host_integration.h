// What a program started by another program (a browser starting its native-messaging host)
// needs from the platform: its standard output as a clean binary channel, and launcher scripts
// that the other program can run.
#pragma once

#include <cstdio>
#include <string_view>

namespace scoop {

// Returns a binary stream on the process's standard output and points standard output itself
// at standard error, so that nothing a library prints can ever mix into the channel. Standard
// input is left as it is. Null when the descriptors cannot be duplicated.
std::FILE* TakeStandardOutputChannel();

// Writes text to path (a core path) through a temporary file and a rename, readable and
// executable by everyone, writable by the owner only. False on failure, nothing left behind.
bool WriteExecutableFile(std::string_view path, std::string_view text);

}  // namespace scoop
