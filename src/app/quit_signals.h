// SIGTERM, SIGINT and SIGHUP end the app the way a session end does: the handler only writes
// the signal's number into a pipe, and the Qt loop reads it and runs the quit on the main
// thread, where the library can be flushed and play finished. The handler also wakes the
// process's quit watch (app/quit_watch.h), which ends the process should that quit not.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace ombrel {

class QuitSignals {
 public:
  // Catches the three signals until destroyed; `heard` runs on the main thread with the
  // signal's number, once per signal. One at a time per process.
  explicit QuitSignals(std::function<void(int)> heard);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // False when the pipe couldn't be made; the signals then keep their default action.
  bool catching() const { return notifier_ != nullptr; }

 private:
  void drain();

  std::function<void(int)> heard_;
  int readEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ombrel
