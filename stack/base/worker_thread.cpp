/*
 * Runs one body on a named std::jthread; start stops any earlier thread first, so one object runs
 * at most one body.
 */
#include "stack/base/worker_thread.h"

#include <pthread.h>

namespace tvx::base {

void WorkerThread::start(std::string name, std::function<void(std::stop_token)> body) {
  stop();
  thread_ = std::jthread([name = std::move(name), body = std::move(body)](std::stop_token token) {
    // Linux limits thread names to 15 characters.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    body(token);
  });
}

void WorkerThread::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  // A thread cannot join itself, so it is detached and left to finish on its own.
  if (is_current()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

}  // namespace tvx::base
