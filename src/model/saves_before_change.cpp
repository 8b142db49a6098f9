#include <memory>

#include "core/localizer.h"
#include "model/app_model.h"

namespace ombrel {

namespace {

// The one answer of a wait: the backup's end or the time limit, whichever comes first.
struct ChangeWait {
  bool answered = false;
  std::function<void()> done;

  void answer() {
    if (answered) return;
    answered = true;
    if (auto finish = std::move(done)) finish();
  }
};

}  // namespace

void AppModel::backUpSavesBefore(SaveBackupReason reason, const std::set<GameID>& games,
                                 std::optional<std::chrono::nanoseconds> within,
                                 ProgressCallback report, std::function<void()> done,
                                 std::stop_token stop) {
  assertMain();
  auto wait = std::make_shared<ChangeWait>(ChangeWait{.answered = false, .done = std::move(done)});
  if (isDemo) return wait->answer();
  const std::shared_ptr<SavesCenter> saves = setup_.ports.saves;
  // Weakly: the centre keeps the judging until its backup ends.
  const std::weak_ptr<SavesCenter> weak = saves;
  auto judge = [wait, weak, reason, stop](SavesCenter::AutomaticEnd ended) {
    // A backup that ends after the wait gave up, or after the waiting side stopped, only
    // logs in the centre.
    if (wait->answered || stop.stop_requested()) return;
    const auto centre = weak.lock();
    if (centre && ended.failed) {
      centre->showChangeNote(reason, SavesCenter::ChangeNote::failed);
    } else if (centre && ended.leftOut) {
      centre->showNote(SavesCenter::Finished{*ended.leftOut, true});
    }
    wait->answer();
  };
  if (!saves->backUpBeforeChange(reason, games, judge)) return wait->answer();
  if (report && !wait->answered) report(localized("Backing up saves"), std::nullopt);
  if (!within || wait->answered) return;
  setup_.main->postAfter(*within, stop, [wait, weak, reason] {
    if (wait->answered) return;
    if (const auto centre = weak.lock())
      centre->showChangeNote(reason, SavesCenter::ChangeNote::stillBackingUp);
    wait->answer();
  });
}

}  // namespace ombrel
