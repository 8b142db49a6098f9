// A clock text that counts up from a start time: how long a launch, a check or a set-up step has
// been running. Live, it moves on every second counted from the start; given a moment, it shows
// the time up to that moment.
#pragma once

#include <QTimer>
#include <optional>
#include <string>

#include "base/date.h"
#include "ui/kit/text_block.h"

namespace ombrel {

class ElapsedTime : public TextBlock {
 public:
  explicit ElapsedTime(Date since, std::optional<Date> now = std::nullopt,
                       QWidget* parent = nullptr);

  // Seconds as "m:ss" below an hour, else "h:mm:ss" with the hours uncapped; fractions are cut
  // off and negative times read 0:00.
  static std::string format(double seconds);

  Date since() const { return since_; }
  // Absent while live.
  std::optional<Date> now() const { return now_; }
  void setTimes(Date since, std::optional<Date> now);
  bool isLive() const { return !now_.has_value(); }

  // The text at a moment.
  std::string textAt(Date moment) const { return format(moment.secondsSince(since_)); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void tick();
  void schedule();

  Date since_;
  std::optional<Date> now_;
  QTimer timer_;
};

}  // namespace ombrel
