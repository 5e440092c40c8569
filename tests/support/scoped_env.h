// Environment changes that last as long as the object: the old value (or its absence) comes back
// when it goes.
#pragma once

#include <optional>
#include <string>

namespace scoop::testing {

class ScopedEnv {
 public:
  // Sets name to value; std::nullopt removes the variable instead.
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace scoop::testing
