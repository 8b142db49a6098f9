// Keeps the machine awake while it matters to the player: neither the display nor the
// system may idle to sleep while a game starts or plays, and the system may not sleep while
// the app downloads, installs or sets something up on mains power. At most one inhibitor
// lock is held, swapped whenever the level needed changes. Taking and releasing run in order
// on a thread of their own, so the main thread never waits on the bus.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/enum_text.h"
#include "base/serial_queue.h"
#include "platform/file_handle.h"
#include "platform/sleep_inhibitor.h"

namespace ombrel {

struct ViewState;

class MachineAwake {
 public:
  enum class Need { none, system, display };

  struct Setup {
    std::shared_ptr<SleepInhibitor> inhibitor;
    // The player's switch, read at every refresh.
    std::function<bool()> enabled;
    // Read only while work would keep the system awake.
    std::function<bool()> onBattery;
  };

  explicit MachineAwake(Setup setup);
  ~MachineAwake();
  MachineAwake(const MachineAwake&) = delete;
  MachineAwake& operator=(const MachineAwake&) = delete;

  // On the main thread, with each new snapshot: whether a game starts or plays and whether
  // the app has work of its own going on; then refresh().
  void update(const ViewState& state);
  // On the main thread, at every poll too, so a change of power source or of the switch is
  // seen without a new snapshot.
  void refresh();

  Need current() const { return current_; }
  // Waits until every take and release asked for so far has run; for tests and quitting.
  void settle();

 private:
  Need needed() const;

  Setup setup_;
  Need current_ = Need::none;
  bool playing_ = false;
  bool working_ = false;
  // Touched only on queue_'s thread.
  std::optional<FileHandle> hold_;
  // Last, so its thread has ended before the hold is closed.
  SerialQueue queue_;
};

template <>
struct EnumText<MachineAwake::Need> {
  static constexpr std::array cases{std::pair{MachineAwake::Need::none, "none"},
                                    std::pair{MachineAwake::Need::system, "system"},
                                    std::pair{MachineAwake::Need::display, "display"}};
};

}  // namespace ombrel
