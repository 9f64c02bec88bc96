#pragma once
// A named thread that runs one loop function until it is asked to stop; joined on
// destruction.
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace tvx::base {

class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread() { stop(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // The body runs once; it should return soon after its stop token is set.
  void start(std::string name, std::function<void(std::stop_token)> body);
  // Requests the stop and joins; harmless when not running or called from the thread itself.
  void stop();
  bool running() const { return thread_.joinable(); }
  bool is_current() const { return thread_.get_id() == std::this_thread::get_id(); }

 private:
  std::jthread thread_;
};

}  // namespace tvx::base
