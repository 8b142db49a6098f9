/*
 * Picks the short line for a game from its state, its support and the place it is shown in.
 * Library games go through the state-based statusLine, while others get their support words, the
 * reason they cannot run or their store's name. Compatibility tags are lists joined by a middle
 * dot, and they are split into parts before a reason is recognised or worded. The tone follows
 * blocksPlay wherever the text comes from a compatibility tag.
 */
#include "model/view/all_games_caption.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/unicode.h"
#include "compat/compat_labels.h"
#include "core/localizer.h"
#include "model/view/facts_rows.h"
#include "model/view/missing_game_copy.h"

namespace ombrel::AllGamesCaption {

namespace {

constexpr std::string_view separator = " · ";

// Returns views into the tag, so the caller's text must outlive them. A tag without the separator
// gives one part, and an empty tag gives one empty part, so the result is never empty.
std::vector<std::string_view> parts(std::string_view tag) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t at = tag.find(separator);
    out.push_back(tag.substr(0, at));
    if (at == std::string_view::npos) break;
    tag.remove_prefix(at + separator.size());
  }
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::toupper is undefined for negative values, which
  // the bytes of the curly apostrophe would be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

bool isReasonWord(std::string_view part) {
  const std::string up = upper(part);
  // The apostrophe may be straight or curly, and both spellings count as the same reason.
  return up == "WON'T RUN" || up == "WON’T RUN" || up == "NOT YET";
}

// The localized first part of the tag, such as "Should run".
std::string leadingTag(const GameItem::Compat& compat) {
  // Only these three fields are copied; the rest of the label keeps its defaults.
  CompatLabel label;
  label.tag = compat.tag;
  label.line = compat.line;
  label.blocksPlay = compat.blocksPlay;
  return label.shortTag();
}

std::string progress(std::string_view word, const std::optional<double>& fraction) {
  return FactsRows::progressWord(localized(word), fraction);
}

StatusLine searchLine(const GameItem& item) {
  // A plain Support value needs no tag, and returning here makes the std::get below valid.
  if (const auto* support = std::get_if<ombrel::Support>(&item.support))
    return {supportWords(*support), StatusLine::Tone::plain};
  const auto& compat = std::get<GameItem::Compat>(item.support);
  std::string text = isNotYet(item.support) ? localized("Not yet: ") + compatReason(compat.tag)
                                            : leadingTag(compat);
  return {std::move(text), StatusLine::toneOf(compat.blocksPlay)};
}

}  // namespace

std::string supportWords(ombrel::Support support) {
  switch (support) {
    case ombrel::Support::tuned:
      return localized("Tuned");
    case ombrel::Support::supported:
      return localized("Supported");
    case ombrel::Support::tuning:
      return localized("Being tuned");
    case ombrel::Support::preview:
      return localized("Preview");
  }
  return localized("Preview");
}

// A game without a compatibility entry is never "Not yet". Otherwise a blocked game qualifies
// whatever its tag says, and an unblocked one needs a reason word or exactly the two parts
// "DirectX 12 · experimental". That pair is compared with its case, unlike the reason words.
bool isNotYet(const GameItem::Support& support) {
  const auto* compat = std::get_if<GameItem::Compat>(&support);
  if (!compat) return false;
  if (compat->blocksPlay) return true;
  const std::vector<std::string_view> split = parts(compat->tag);
  if (split.size() == 2 && split[0] == "DirectX 12" && split[1] == "experimental") return true;
  return std::any_of(split.begin(), split.end(), isReasonWord);
}

std::string compatReason(std::string_view tag) {
  std::string joined;
  for (std::string_view part : parts(tag)) {
    // The heading or prefix already says "Not yet", so the reason word is dropped: "Not yet ·
    // DirectX 12" leaves just the second part.
    if (isReasonWord(part)) continue;
    if (!joined.empty()) joined += ", ";
    joined += CompatLabels::localizedPart(part);
  }
  // A tag made only of reason words leaves nothing, so the whole tag is worded instead of showing
  // a blank line.
  if (joined.empty()) return CompatLabels::commaJoined(tag);
  return Unicode::firstLetterCapitalized(joined);
}

std::optional<StatusLine> statusLine(const GameItem& item) {
  const GameState& state = item.state;
  using Tone = StatusLine::Tone;
  if (const auto* down = state.as<GameState::Downloading>())
    return StatusLine{progress("Downloading", down->fraction), Tone::plain};
  if (const auto* copying = state.as<GameState::Importing>())
    return StatusLine{progress("Copying", copying->fraction), Tone::plain};
  if (state.is<GameState::Starting>()) return StatusLine{localized("Starting"), Tone::plain};
  // Closing is tested first, so a game that is shutting down does not report its missing window.
  if (state.is<GameState::Playing>()) {
    if (item.closingSince) return StatusLine{localized("Closing"), Tone::plain};
    if (item.windowlessSince) return StatusLine{GameState::noWindowText(), Tone::plain};
    return StatusLine{localized("Playing"), Tone::playing};
  }
  if (state.is<GameState::NeedsAttention>())
    return StatusLine{localized("Needs attention"), Tone::attention};
  if (state.is<GameState::InCrossOver>()) {
    // The bare product name stands in when the item does not say which app holds the game.
    const std::string app = item.crossOver ? item.crossOver->app : std::string("CrossOver");
    return StatusLine{localized("In %@", {}, {app}), Tone::plain};
  }
  if (state.is<GameState::Missing>()) {
    return StatusLine{MissingGameCopy::label(item), Tone::attention};
  }
  if (state.is<GameState::WaitingForStore>() || state.is<GameState::Installed>()) {
    // An installed game shows its compatibility word where it has one, and plain "Installed"
    // otherwise.
    if (const auto* compat = std::get_if<GameItem::Compat>(&item.support))
      return StatusLine{leadingTag(*compat), StatusLine::toneOf(compat->blocksPlay)};
    return StatusLine{localized("Installed"), Tone::plain};
  }
  return std::nullopt;
}

std::optional<StatusLine> statusLine(const GameItem& item, Section section) {
  // From here on the game is outside the library and the section is search or catalogue. A blocked
  // game in the catalogue gives its reason, others name their store, and a game without a store
  // has no line.
  if (item.inLibrary || section == Section::library) return statusLine(item);
  if (section == Section::search) return searchLine(item);
  if (const auto* compat = std::get_if<GameItem::Compat>(&item.support);
      compat && isNotYet(item.support))
    return StatusLine{compatReason(compat->tag), StatusLine::toneOf(compat->blocksPlay)};
  if (!item.store) return std::nullopt;
  return StatusLine{store::title(*item.store), StatusLine::Tone::plain};
}

std::optional<StatusLine> caption(const GameItem& item, Mode mode) {
  if (item.inLibrary || mode == Mode::status) return statusLine(item);
  return searchLine(item);
}

}  // namespace ombrel::AllGamesCaption
