// The running program and its loaded modules: where the host program and a shared library lie,
// the application title, and loading a library and finding its exports.
//
// Paths come back in the platform's own form ("Z:\dir\file", see paths.h), so the core's path
// rules apply to them; the *HostPath variants give the host form. No function here throws.
#pragma once

#include <string>
#include <string_view>

namespace scoop::platform {

// Host path of the running program (from /proc/self/exe); empty when it cannot be read.
std::string HostProgramHostPath();
std::string HostProgramPath();

// The host program's file name without directory and extension, its first character
// unchanged and the rest in lower case ("IEXPLORE.EXE" -> "Iexplore").
std::string ApplicationTitle();
// The same rule applied to any path (either separator counts).
std::string ApplicationTitleFor(std::string_view program_path);

// Host path of the shared object (or program) that contains address; empty when unknown.
std::string ModuleHostPathOf(const void* address);
// The same in the platform's form.
std::string ModulePathOf(const void* address);

// A loaded library; null when loading failed.
using ModuleHandle = void*;
// Loads a library by host path with all its symbols bound at once, kept private to it.
// On failure returns null and, when error is given, stores the loader's message there.
ModuleHandle LoadModule(const std::string& host_path, std::string* error = nullptr);
// Takes one more reference on an already loaded library without loading anything.
ModuleHandle ReferenceLoadedModule(const std::string& host_path);
// Keeps the loaded library that contains address in memory for the rest of the process, however
// often it is released: for a library that has started a toolkit which cannot be unloaded.
// False when the library cannot be found.
bool PinModuleContaining(const void* address);
// The same for an already loaded library named by its file name ("libgtk-3.so.0"); false when
// it is not loaded.
bool PinLoadedModule(const char* file_name);
// The address of an exported symbol, or null.
void* ModuleSymbol(ModuleHandle module, const char* name);
// Drops one reference; the library is unloaded with its last reference.
void FreeModule(ModuleHandle module);

}  // namespace scoop::platform
