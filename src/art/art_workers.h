// A few worker threads for the art's blocking work (file reads, decoding, downloads, colour),
// so a grid of a hundred covers never starts a hundred threads. Work the player waits for
// runs before utility work. Work still queued when the pool goes is dropped; threads are
// joined.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace ombrel {

class ArtWorkers {
 public:
  enum class Priority { userInitiated, utility };
  using Work = std::function<void(std::stop_token)>;

  explicit ArtWorkers(int threads = 0);
  ~ArtWorkers();
  ArtWorkers(const ArtWorkers&) = delete;
  ArtWorkers& operator=(const ArtWorkers&) = delete;

  void run(Priority priority, Work work);

 private:
  void loop(std::stop_token stop);

  // Guards the two queues.
  std::mutex lock_;
  std::condition_variable_any wake_;
  std::deque<Work> urgent_;
  std::deque<Work> later_;
  std::vector<std::jthread> threads_;
};

}  // namespace ombrel
