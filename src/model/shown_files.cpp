// Showing the player a file or a folder in the desktop's file manager, judged by its answer:
// where none opened, the player is told where the item is rather than left looking for a
// window that never came.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/log.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "platform/file_manager.h"

namespace ombrel {

// The id carries the path, so cards for two different items have different ids, while the same
// item gives the same id each time.
Issue AppModel::notShownIssue(const std::filesystem::path& item, Shown shown) {
  // Normalised by text alone, without a look at the disk: “/games/a/../b” is “/games/b” in the id,
  // the sentence and the path to copy.
  const std::filesystem::path whole = item.lexically_normal();
  const std::string message =
      shown == Shown::opened
          ? localized("The folder is “%@”.", "Where a folder no file manager opened is",
                      {whole.string()})
          : localized("“%@” is in the folder “%@”.", "Where an item no file manager showed is",
                      {whole.filename().string(), whole.parent_path().string()});
  return Issue{.id = "notShown@" + whole.string(),
               .code = IssueCode::unexpected,
               .scope = ActivityItem::Scope::app(),
               .title = localized("No file manager opened", "Title of a card"),
               .message = message,
               .recovery = Recovery::copyPathOf(whole.string()),
               .log = std::nullopt};
}

// Runs `show` on a worker and posts a card only when it returns false; success leaves no trace.
// The card is posted from the main queue, where the task center is changed.
void AppModel::showThroughFileManager(std::function<bool()> show, const std::filesystem::path& item,
                                      Shown shown) {
  if (isDemo || item.empty()) return;
  // The worker holds the queue itself and the model only weakly, so it can still post after the
  // model has gone; the lock then fails and no card is made.
  spawn([weak = weak_from_this(), main = setup_.main, show = std::move(show), item,
         shown](std::stop_token) {
    if (show()) return;
    Log::info("model", "file-manager.none-opened");
    main->post([weak, item, shown] {
      if (auto self = weak.lock())
        self->tasks.modify([&](TaskCenter& center) { center.post(notShownIssue(item, shown)); });
    });
  });
}

bool AppModel::revealNow(const std::vector<std::filesystem::path>& items) {
  return FileManager::shared()->reveal(items);
}

bool AppModel::openNow(const std::filesystem::path& folder) {
  return FileManager::shared()->openFolder(folder);
}

void AppModel::revealInFinder(const std::filesystem::path& path) {
  // The path is copied into the call, because the caller's reference may be gone by the time the
  // worker runs it.
  showThroughFileManager([path] { return revealNow({path}); }, path, Shown::selected);
}

void AppModel::openInFileManager(const std::filesystem::path& folder) {
  showThroughFileManager([folder] { return openNow(folder); }, folder, Shown::opened);
}

}  // namespace ombrel
