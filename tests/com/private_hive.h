// A test fixture whose registry hive is a fresh file of its own, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace scoop::com {

class PrivateHiveTest : public ::testing::Test {
 protected:
  // name: what the hive file is called after, so parallel test programs never share one.
  explicit PrivateHiveTest(const std::string& name)
      : hive_(std::filesystem::temp_directory_path() /
              (name + "_" + std::to_string(::getpid()) + ".reg")) {}
  void SetUp() override {
    std::filesystem::remove(hive_);
    ::setenv("SCOOP_REGISTRY", hive_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("SCOOP_REGISTRY");
    std::filesystem::remove(hive_);
    std::filesystem::remove(hive_.string() + ".lock");
  }
  std::filesystem::path hive_;
};

}  // namespace scoop::com
