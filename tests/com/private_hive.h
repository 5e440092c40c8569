// A test fixture whose registry hive is a fresh file of its own, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::com {

class PrivateHiveTest : public ::testing::Test {
 protected:
  // name: what the hive file is called.
  explicit PrivateHiveTest(const std::string& name) : hive_(dir_.path() / (name + ".reg")) {}

  testing::TestDir dir_;
  std::filesystem::path hive_;
  testing::ScopedEnv registry_{"SCOOP_REGISTRY", hive_.string()};
};

}  // namespace scoop::com
