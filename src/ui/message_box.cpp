/*
 * Sends message boxes to an installed handler or, without one, logs them, prints them to stderr
 * and answers with the first button. A single mutex-guarded, function-local state holds the
 * handler and the log.
 */
#include "ui/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/code_page.h"

namespace scoop::ui {

namespace {

struct State {
  std::mutex mutex;
  MessageBoxHandler handler;
  std::vector<MessageBoxRequest> log;
};

State& GetState() {
  static State state;
  return state;
}

}  // namespace

MessageResult ShowMessageBox(const MessageBoxRequest& request) {
  State& state = GetState();
  MessageBoxHandler handler;
  {
    std::lock_guard lock(state.mutex);
    // The handler is copied under the lock and called outside it, so a handler may show another
    // box or replace the handler without deadlocking on the mutex.
    handler = state.handler;
  }
  if (handler) return handler(request);
  {
    std::lock_guard lock(state.mutex);
    state.log.push_back(request);
  }
  std::fprintf(stderr, "%s: %s\n", platform::AnsiToUtf8(request.caption).c_str(),
               platform::AnsiToUtf8(request.text).c_str());
  switch (request.buttons) {
    case MessageButtons::kYesNo:
      return MessageResult::kYes;
    default:
      return MessageResult::kOk;
  }
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(GetState().mutex);
  GetState().handler = std::move(handler);
}

std::vector<MessageBoxRequest> MessageBoxLog() {
  std::lock_guard lock(GetState().mutex);
  return GetState().log;
}

void ClearMessageBoxLog() {
  std::lock_guard lock(GetState().mutex);
  GetState().log.clear();
}

}  // namespace scoop::ui
