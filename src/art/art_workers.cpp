/*
 * Runs queued work on a fixed set of threads. run files the work in one of two queues under the
 * lock and wakes one thread, whose loop takes from the urgent queue first.
 */
#include "art/art_workers.h"

#include <algorithm>

namespace ombrel {

ArtWorkers::ArtWorkers(int threads) {
  if (threads <= 0)
    threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u));
  for (int i = 0; i < threads; ++i)
    threads_.emplace_back([this](std::stop_token stop) { loop(stop); });
}

ArtWorkers::~ArtWorkers() {
  // Every thread is asked to stop before the first join, so running jobs can wind down together.
  for (auto& thread : threads_) thread.request_stop();
  wake_.notify_all();
  threads_.clear();
}

void ArtWorkers::run(Priority priority, Work work) {
  {
    std::scoped_lock guard(lock_);
    (priority == Priority::userInitiated ? urgent_ : later_).push_back(std::move(work));
  }
  wake_.notify_one();
}

void ArtWorkers::loop(std::stop_token stop) {
  while (true) {
    Work next;
    {
      std::unique_lock guard(lock_);
      if (!wake_.wait(guard, stop, [this] { return !urgent_.empty() || !later_.empty(); }))
        return;
      auto& queue = urgent_.empty() ? later_ : urgent_;
      next = std::move(queue.front());
      queue.pop_front();
    }
    // Called without the lock, so a long job blocks neither run nor the other threads.
    next(stop);
  }
}

}  // namespace ombrel
