// For tests on a display: run a function from the main loop a little later, as a user's action
// would arrive while a modal loop is running.
#pragma once

#include <glib.h>

#include <functional>

namespace scoop::testing {

// Runs fn once from the main loop after ms milliseconds.
inline void RunLater(int ms, std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_timeout_add(
      ms,
      +[](gpointer data) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(data);
        (*f)();
        delete f;
        return G_SOURCE_REMOVE;
      },
      heap);
}

}  // namespace scoop::testing
