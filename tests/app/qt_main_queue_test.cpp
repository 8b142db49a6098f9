#include "app/qt_main_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <chrono>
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

}  // namespace
}  // namespace ombrel
