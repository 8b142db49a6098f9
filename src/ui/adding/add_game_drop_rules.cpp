/*
 * Sorts a dragged path into installer, folder or unsupported and holds the resulting hover.
 * Changes of the hover go through set, which then calls changed. An unusable drop posts a delayed
 * job that clears the hover, and a new drag or another flash stops that job first.
 */
#include "ui/adding/add_game_drop_rules.h"

#include <system_error>

#include "base/brand.h"
#include "base/unicode.h"
#include "core/localizer.h"

namespace ombrel {

namespace AddGameDrop {

AddGameDropHover classify(const std::filesystem::path& url) {
  std::string extension = Unicode::lowercased(url.extension().string());
  if (extension == ".exe" || extension == ".msi") return AddGameDropHover::installer;
  if (extension == ".app") return AddGameDropHover::unsupported;
  std::error_code ignored;
  // The error_code overload doesn't throw, so a path that can't be examined counts as unsupported.
  return std::filesystem::is_directory(url, ignored) ? AddGameDropHover::folder
                                                     : AddGameDropHover::unsupported;
}

std::string unsupportedText() {
  return localized("%@ adds Windows games: an installer (.exe or .msi) or a game folder.",
                   "A file dropped on the window can't be added: the app's name",
                   {std::string(Brand::name)});
}

}  // namespace AddGameDrop

void AddGameDragState::set(std::optional<AddGameDropHover> hover) {
  hover_ = hover;
  if (changed) changed();
}

void AddGameDragState::entered(const std::optional<std::filesystem::path>& url) {
  clearing_.request_stop();
  set(url ? AddGameDrop::classify(*url) : AddGameDropHover::unknown);
}

void AddGameDragState::exited() { set(std::nullopt); }

void AddGameDragState::flashUnsupported() {
  set(AddGameDropHover::unsupported);
  clearing_.request_stop();
  // A stopped source stays stopped, so the next job needs a fresh one to get a live token.
  clearing_ = std::stop_source{};
  std::weak_ptr<bool> alive = alive_;
  main_.postAfter(AddGameDrop::flashTime, clearing_.get_token(), [this, alive] {
    if (alive.lock()) set(std::nullopt);
  });
}

}  // namespace ombrel
