#include "app/qt_main_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

// Serves the loop until `done` holds; the posted work is already queued, so few rounds do.
bool serveUntil(const std::function<bool()>& done) {
  for (int round = 0; round < 1000 && !done(); ++round)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

TEST(QtMainQueueTest, WorkPostedFromAnyThreadRunsOnTheMainThreadInOrder) {
  testing::qtApp();
  QtMainQueue queue;
  EXPECT_TRUE(queue.isMain());
  std::vector<int> order;
  std::vector<bool> onMain;
  bool workerSawMain = true;
  std::thread worker([&] {
    workerSawMain = queue.isMain();
    for (int index = 0; index < 3; ++index) {
      queue.post([&, index] {
        order.push_back(index);
        onMain.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
      });
    }
  });
  worker.join();
  EXPECT_FALSE(workerSawMain);
  // Nothing runs before the loop does.
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(serveUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
}

TEST(QtMainQueueTest, WorkForAGoneContextIsDropped) {
  testing::qtApp();
  auto* context = new QObject();
  QtMainQueue queue(context);
  bool ran = false;
  queue.post([&] { ran = true; });
  delete context;
  queue.post([&] { ran = true; });
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

TEST(QtMainQueueTest, TimedWorkRunsAfterItsDelayUnlessStopped) {
  testing::qtApp();
  QtMainQueue queue;
  std::vector<std::string> ran;
  std::stop_source cancelled;
  std::thread worker([&] {
    queue.postAfter(std::chrono::minutes(10), {}, [&] { ran.emplace_back("later"); });
    queue.postAfter(std::chrono::milliseconds(1), cancelled.get_token(),
                    [&] { ran.emplace_back("stopped"); });
    queue.postAfter(std::chrono::milliseconds(20), {}, [&] { ran.emplace_back("due"); });
  });
  worker.join();
  cancelled.request_stop();
  EXPECT_TRUE(ran.empty());
  // The loop waits for the timer's event; a guard ends the wait should none come.
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(std::chrono::seconds(10));
  while (ran.empty() && guard.isActive())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // The stopped work came due first, so by the time the due work ran it had been dropped.
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran, (std::vector<std::string>{"due"}));
}

}  // namespace
}  // namespace ombrel
