/*
 * Boils the activity list and the issue list down to one toolbar tag, or to none when both are
 * empty. The cases run from issues alone, through several tasks, to a single task that is
 * finished, measured or of unknown length. Tint and spoken suffix are worked out once, before the
 * task cases split, so open issues colour the tag and are read out in each of them. Two further
 * functions give a task row its help topic and the words of its button.
 */
#include "model/view/activity_summary.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <variant>

#include "base/phrase.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/help_topics.h"

namespace ombrel {

namespace {

// The key holds the count as "%lld", so each language can place and inflect it.
std::string counted(const char* key, std::size_t count) {
  // The number goes in after the lookup, so the translation table needs one entry per phrase and
  // not one per count.
  return Phrase::filled(localized(key), "%lld", {std::to_string(count)});
}

std::string issueCount(std::size_t issues) {
  return issues == 1 ? localized("1 issue") : counted("%lld issues", issues);
}

std::string issuesNeedAttention(std::size_t issues) {
  return issues == 1 ? localized("1 issue needs attention")
                     : counted("%lld issues need attention", issues);
}

// Appended to every spoken text once there is work to speak of.
std::string issueSuffix(std::size_t issues) {
  // The translated text brings its own full stop and space, so callers append it directly to a
  // title or count.
  if (issues == 0) return {};
  return issues == 1 ? localized(". 1 issue needs attention")
                     : counted(". %lld issues need attention", issues);
}

}  // namespace

std::optional<ActivitySummary> ActivitySummary::of(const std::vector<ActivityItem>& activities,
                                                   const std::vector<Issue>& issues) {
  const std::size_t n = activities.size();
  const std::size_t k = issues.size();
  if (n == 0 && k == 0) return std::nullopt;
  if (n == 0) {
    return ActivitySummary{
        localized("Needs attention"), issueCount(k), Brand::garnetLitColor, false, std::nullopt,
        issuesNeedAttention(k),       std::nullopt};
  }

  const auto running = static_cast<std::size_t>(std::count_if(
      activities.begin(), activities.end(), [](const ActivityItem& a) { return !a.finished; }));
  // Issues outrank progress: one issue turns the tag garnet even while work runs. Without issues,
  // cream means something still runs and vine means all of it is finished.
  const BrandColor tint = k > 0         ? Brand::garnetLitColor
                          : running > 0 ? Brand::creamColor
                                        : Brand::vineColor;
  const std::string suffix = issueSuffix(k);

  // Several tasks share no single fraction, so the tag shows neither line nor symbol. Three tasks,
  // one still running, with two issues read "3 tasks" and are spoken as "3 tasks. 2 issues need
  // attention". The count includes finished tasks.
  if (n >= 2) {
    const std::string tasks = counted("%lld tasks", n);
    const std::string spoken = running > 0 ? tasks : counted("%lld tasks done", n);
    return ActivitySummary{tasks, tasks, tint, false, std::nullopt, spoken + suffix, std::nullopt};
  }

  const ActivityItem& only = activities.front();
  // A finished task keeps its fraction in the summary although showsLine is false.
  if (only.finished) {
    return ActivitySummary{
        only.title,    localized("Done"),
        tint,          false,
        only.fraction, Phrase::filled(localized("%@. Done"), "%@", {only.title}) + suffix,
        std::nullopt};
  }
  if (only.fraction) {
    const std::string percent = Percent::text(*only.fraction);
    const std::string text = Phrase::filled(localized("%@, %@"), "%@", {only.title, percent});
    return ActivitySummary{text,          percent,       tint,           true,
                           only.fraction, text + suffix, symbolFor(only)};
  }
  // Without a fraction the line is still shown, and the empty value is what marks the length as
  // unknown.
  return ActivitySummary{only.title,   localized("1 task"), tint,           true,
                         std::nullopt, only.title + suffix, symbolFor(only)};
}

std::optional<std::string> ActivitySummary::symbolFor(const ActivityItem& activity) {
  if (activity.isStoreSetup()) return "shippingbox";
  if (activity.kind == ActivityItem::Kind::bringingOver) return "doc.on.doc";
  if (activity.scope.isEngine()) return "arrow.down.circle";
  return std::nullopt;
}

std::optional<std::string> activityHelpTopic(const ActivityItem& activity) {
  // The id is matched by prefix, so whatever follows the colon does not matter.
  if (activity.finished || !activity.id.starts_with(shadersAfterPlayPrefix)) return std::nullopt;
  return std::string(HelpTopics::shadersAfterPlay);
}

std::string activityActionTitle(const ActivityAction& action) {
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        // The last branch takes whatever the others leave, today only Play. A new action added to
        // the variant would also read "Play" until it gets its own branch.
        if constexpr (std::is_same_v<T, ActivityAction::ShowInstaller>)
          return localized("Show Installer");
        else if constexpr (std::is_same_v<T, ActivityAction::ShowStore>)
          return localized("Show %@", "", {store::title(value.store)});
        else if constexpr (std::is_same_v<T, ActivityAction::Open>)
          return localized("Open %@", "", {store::title(value.store)});
        else
          return localized("Play");
      },
      action.value);
}

}  // namespace ombrel
