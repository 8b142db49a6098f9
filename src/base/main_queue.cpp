/*
 * Asserts which thread is calling, and lends work to the main thread while the caller blocks until
 * it ends.
 */
#include "base/main_queue.h"

#include <cassert>
#include <exception>
#include <future>
#include <memory>

namespace ombrel {

void assertMain([[maybe_unused]] const MainQueue& queue) { assert(queue.isMain()); }

void runOnMainAndWait(MainQueue* queue, const std::function<void()>& work) {
  if (!queue) return work();
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> result = done->get_future();
  queue->post([done, work] {
    try {
      work();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  // On the queue's own thread this would wait for work that can't start.
  result.get();
}

}  // namespace ombrel
