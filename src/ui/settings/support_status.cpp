/*
 * Chooses a tint, a fill and a localized sentence for each line by testing states in a fixed
 * order, where the first match wins. Rose marks a problem, amber something waiting, under way or
 * fallen back, sage a settled state, and an unfilled muted dot something not there yet. A line's
 * look and its sentence mostly come from separate functions over the same input, so a new state
 * needs a branch in both. Pointers handed back point into the caller's vectors and hold no longer
 * than the elements do.
 */
#include "ui/settings/support_status.h"

#include <algorithm>

#include "base/brand.h"
#include "core/localizer.h"
#include "core/store_description.h"
#include "ui/kit/tokens.h"

namespace ombrel::SupportStatusLines {

namespace {

constexpr BrandColor sage = Brand::vineColor;
constexpr BrandColor amber = Color::foil;
constexpr BrandColor rose = Brand::garnetLitColor;
constexpr BrandColor muted = Color::ash;

std::string repairThere() {
  return localized("Repair Engine is there, for when games won’t start.");
}

}  // namespace

Look updateLook(const UpdateBadge& badge) {
  switch (badge.kind) {
    case UpdateBadge::Kind::ready:
    case UpdateBadge::Kind::later: {
      // The offer may be empty even in these two kinds; the sentence then gets an empty version
      // rather than a dereference of nothing.
      const auto offer = badge.offer();
      return {amber, true,
              localized("Version %@ is ready to install.", "", {offer ? offer->version : ""})};
    }
    case UpdateBadge::Kind::installing:
      return {amber, true, localized("Installing the update…")};
    // A skipped update looks the same as no update: sage, with no second line.
    case UpdateBadge::Kind::skipped:
    case UpdateBadge::Kind::none:
      break;
  }
  return {sage, true, std::nullopt};
}

const Issue* engineIssue(const std::vector<Issue>& issues) {
  for (const Issue& issue : issues)
    if (std::holds_alternative<ActivityItem::Scope::EngineScope>(issue.scope.value)) return &issue;
  return nullptr;
}

Look engineLook(const EngineInfo& engine, const Issue* issue) {
  // The issue comes first, so an engine with no version still shows rose and the issue's title
  // instead of the muted dot.
  if (issue) return {rose, true, issue->title};
  if (engine.version && engine.usingPrevious) return {amber, true, repairThere()};
  if (engine.version) return {sage, true, repairThere()};
  return {muted, false, std::nullopt};
}

std::string engineText(const EngineInfo& engine) {
  // This test has to stay first, since both sentences below dereference the version.
  if (!engine.version) return localized("The engine installs the first time you press Play");
  if (engine.usingPrevious) return localized("Engine %@, the previous one", "", {*engine.version});
  return localized("Engine %@", "", {*engine.version});
}

std::pair<Look, std::string> gameListLine(std::optional<std::int64_t> revision, bool read) {
  // An unfinished read outranks a revision: with `read` false, even revision 12 shows as still
  // reading.
  if (!read) return {{muted, false, std::nullopt}, localized("Reading the game list…")};
  if (!revision)
    return {{sage, true, std::nullopt}, localized("The game list that came with %@", "", {std::string(Brand::name)})};
  return {{sage, true, std::nullopt},
          localized("Game list revision %@", "", {std::to_string(*revision)})};
}

const StoreItem* item(const std::vector<StoreItem>& stores, Store store) {
  const auto found = std::find_if(stores.begin(), stores.end(),
                                  [&](const StoreItem& each) { return each.store == store; });
  // Turns the iterator into a pointer to the caller's own element, so a change to the vector can
  // leave it dangling.
  return found == stores.end() ? nullptr : &*found;
}

std::vector<Store> shownStores(const std::vector<StoreItem>& stores) {
  std::vector<Store> shown{Store::steam, Store::battlenet};
  // The order comes from the descriptions, not from `stores`, so rows keep their places however
  // the items arrive.
  for (Store store : StoreDescription::all()) {
    const StoreItem* found = item(stores, store);
    if (found && !std::holds_alternative<StoreItem::State::NotSetUp>(found->state.value))
      shown.push_back(store);
  }
  return shown;
}

Look storeLook(const StoreItem* found) {
  if (!found) return {muted, false, std::nullopt};
  return std::visit(
      [](const auto& state) -> Look {
        using T = std::decay_t<decltype(state)>;
        // The decay above strips const and the reference; without it none of these comparisons
        // would match and each store would look muted.
        if constexpr (std::is_same_v<T, StoreItem::State::SettingUp>) return {amber, true};
        if constexpr (std::is_same_v<T, StoreItem::State::NeedsAttention>) return {rose, true};
        if constexpr (std::is_same_v<T, StoreItem::State::Ready> ||
                      std::is_same_v<T, StoreItem::State::Open>)
          return {sage, true};
        return {muted, false};
      },
      found->state.value);
}

std::string storeText(Store store, const StoreItem* found) {
  const std::string title = store::title(store);
  if (!found) return localized("%@ isn’t set up", "", {title});
  return std::visit(
      [&](const auto& state) -> std::string {
        using T = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<T, StoreItem::State::SettingUp>)
          return localized("%@ is setting up", "", {title});
        if constexpr (std::is_same_v<T, StoreItem::State::NeedsAttention>)
          return localized("%@ needs attention", "", {title});
        if constexpr (std::is_same_v<T, StoreItem::State::Ready>)
          return localized("%@ is set up", "", {title});
        if constexpr (std::is_same_v<T, StoreItem::State::Open>)
          return localized("%@ is set up and open", "", {title});
        // What is left, such as a store not set up, reads the same as a store with no item.
        return localized("%@ isn’t set up", "", {title});
      },
      found->state.value);
}

std::string repairText(const SupportStatus::Repair& repair,
                       const std::optional<std::string>& idle) {
  if (const auto* working = std::get_if<SupportStatus::Working>(&repair))
    return working->step ? *working->step : localized("Repairing Steam…");
  if (const auto* failed = std::get_if<SupportStatus::Failed>(&repair)) return failed->text;
  if (std::holds_alternative<SupportStatus::Done>(repair))
    return localized("Repaired. Your games and sign-ins stayed.");
  // The blocking reason comes after the repair's own states, so a finished or failed repair keeps
  // its message even while something blocks another.
  if (idle) return *idle;
  return localized(
      "Repair Steam puts back the Windows files in its environment. Games and "
      "sign-ins stay.");
}

}  // namespace ombrel::SupportStatusLines
