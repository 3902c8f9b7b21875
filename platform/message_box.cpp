/*
 * Passes text to the installed handler or, without one, to standard error.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex handler_mutex;
MessageBoxHandler installed_handler;

}  // namespace

void message_box(const char* text) {
  // The copy is called after the lock is released, so a handler may itself show a box or replace
  // the handler without deadlocking.
  MessageBoxHandler handler;
  {
    std::lock_guard lock(handler_mutex);
    handler = installed_handler;
  }
  const std::string message = text ? text : "";
  if (handler) {
    handler(message);
  } else {
    std::fprintf(stderr, "%s%s", message.c_str(),
                 !message.empty() && message.back() == '\n' ? "" : "\n");
  }
}

MessageBoxHandler set_message_box_handler(MessageBoxHandler handler) {
  std::lock_guard lock(handler_mutex);
  return std::exchange(installed_handler, std::move(handler));
}

}  // namespace platform
