// One worker thread running the work handed to it in order, at once or after a delay.
// Work still queued when the queue goes is dropped; the thread is joined.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace ombrel {

class SerialQueue {
 public:
  SerialQueue();
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(std::function<void()> work);
  // Runs `work` once `delay` has passed (measured on the steady clock), in order with the
  // rest.
  void asyncAfter(std::chrono::milliseconds delay, std::function<void()> work);
  // Runs `work` on the queue and waits for it. Throws std::logic_error when called from the
  // queue's own thread, which would wait for itself.
  void sync(const std::function<void()>& work);

  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void run();

  // Guards ready_, delayed_, sequence_ and stopping_.
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> ready_;
  // By due time, then by the order given.
  std::map<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, std::function<void()>>
      delayed_;
  std::uint64_t sequence_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ombrel
