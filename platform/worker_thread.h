#pragma once
// A worker thread that is asked to stop and then joined, never killed from outside.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace platform {

class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread() { stop(); }

  // Runs body(stop_token) on a new thread. body should return soon after the
  // token asks it to stop.
  template <class Body>
  void start(Body&& body) {
    stop();
    thread_ = std::jthread(std::forward<Body>(body));
  }

  // Asks the thread to stop and waits for it. Safe to call more than once.
  void stop() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
  }

  bool running() const { return thread_.joinable(); }

 private:
  std::jthread thread_;
};

// Sleeps for the given time, or less when a stop is requested meanwhile.
// Returns false when it woke because of the stop request.
inline bool sleep_for(std::stop_token stop, std::chrono::milliseconds duration) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // The predicate never holds: the wait ends at the time, or at the stop.
  cv.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace platform
