/*
 * Sets or removes an environment variable for a ScopedEnv's lifetime, then restores the earlier
 * value, or its absence.
 */
#include "support/scoped_env.h"

#include <stdlib.h>

#include <utility>

namespace scoop::testing {

namespace {

void Assign(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // old_ stays empty when the variable was absent, so the destructor unsets it.
  if (const char* old = ::getenv(name_.c_str())) old_ = old;
  Assign(name_, value);
}

ScopedEnv::~ScopedEnv() { Assign(name_, old_); }

}  // namespace scoop::testing
