#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace scoop::platform {
namespace {

TEST(ApplicationTitleTest, KeepsFirstCharacterAndLowersTheRest) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", "Iexplore"},
      {"/usr/bin/firefox-esr", "firefox-esr"},
      {"/opt/My.Browser.bin", "My.browser"},  // only the last extension goes
      {"Z:\\x\\sCOOP", "scoop"},
      {"/opt/dir.d/Noext", "Noext"},  // a dot in a directory is no extension
      {"/opt/\xE6\xB5\x8F\xE8\xA7\x88"
       "ABC.exe",
       "\xE6\xB5\x8F\xE8\xA7\x88"
       "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplicationTitleFor(c.path), c.title) << c.path;
}

TEST(ApplicationTitleTest, ComesFromTheRunningProgram) {
  std::string host = HostProgramHostPath();
  ASSERT_FALSE(host.empty());
  EXPECT_TRUE(std::filesystem::equivalent(host, "/proc/self/exe"));
  EXPECT_EQ(ApplicationTitle(), "process_test");
  EXPECT_EQ(HostProgramPath().substr(0, 3), "Z:\\");
}

TEST(ModulePathTest, FindsTheModuleOfAnAddress) {
  // An address in this program maps to the program; one in the C library to that library.
  // labs is one the sanitizer runtimes leave alone (they replace strlen and friends).
  EXPECT_EQ(ModuleHostPathOf(reinterpret_cast<const void*>(&ApplicationTitle)),
            HostProgramHostPath());
  std::string libc = ModuleHostPathOf(reinterpret_cast<const void*>(&::labs));
  EXPECT_NE(libc.find("libc"), std::string::npos) << libc;
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&::labs)).substr(0, 3), "Z:\\");
}

TEST(ModuleLoadTest, LoadsFindsSymbolsAndReportsFailures) {
  std::string libc = ModuleHostPathOf(reinterpret_cast<const void*>(&::labs));
  ModuleHandle module = LoadModule(libc);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(ModuleSymbol(module, "labs"), nullptr);
  EXPECT_EQ(ModuleSymbol(module, "no_such_symbol_here"), nullptr);
  FreeModule(module);

  std::string error;
  EXPECT_EQ(LoadModule("/nonexistent/libnothing.so", &error), nullptr);
  EXPECT_NE(error.find("libnothing"), std::string::npos) << error;
  EXPECT_EQ(ReferenceLoadedModule("/nonexistent/libnothing.so"), nullptr);
}

}  // namespace
}  // namespace scoop::platform
