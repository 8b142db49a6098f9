/*
 * Turns a game's state and support level into what its cover shows and what assistive technology
 * hears. CoverStatus::line picks one worded line with a tone, and CoverBadge::badge builds on it,
 * switching to a progress badge when a download or copy has a known fraction. CoverBadge::grid
 * lets an attention status line override that badge, and CoverBadgeRoom::room reserves space for
 * the result. The spoken status takes its own path through the states but shares the percentage,
 * CrossOver and support wording. Everything is worked out afresh from the arguments and the
 * localizer; nothing is kept between calls.
 */
#include "ui/library/cover_badge.h"

#include <algorithm>

#include "compat/compat_labels.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "core/store.h"
#include "model/view/all_games_caption.h"
#include "model/view/missing_game_copy.h"

namespace ombrel {

namespace CoverStatus {

namespace {

std::string missingLabel(const GameItem& game) { return MissingGameCopy::label(game); }

}  // namespace

// CoverBadge::badge takes these by index, 0 for a download and 1 for a copy, so the order must
// hold.
std::array<std::string, 2> progressWords() {
  return {localized("Downloading"), localized("Copying")};
}

// The leading space belongs to the suffix, so callers append it directly and an unknown fraction
// leaves the bare word. A fraction of 0 is still known and gets its percentage.
std::string percentSuffix(std::optional<double> fraction) {
  if (!fraction) return {};
  return " " + Percent::text(*fraction);
}

std::string crossOverText(const GameItem& game) {
  return localized("In %@", {}, {game.crossOver ? game.crossOver->app : std::string("CrossOver")});
}

std::string supportWord(const GameItem::Support& support) {
  if (const auto* compat = std::get_if<GameItem::Compat>(&support))
    return CompatLabels::commaJoined(compat->tag);
  return AllGamesCaption::supportWords(std::get<ombrel::Support>(support));
}

// The first match wins, so what the game is doing hides its compatibility tag: a running game
// whose tag blocks play still reads "Playing". The four resting states match none of the state
// checks and fall through to the support part.
std::optional<Line> line(const GameItem& game, bool pick) {
  const GameState& state = game.state;
  if (const auto* down = state.as<GameState::Downloading>())
    return Line{localized("Downloading") + percentSuffix(down->fraction), Tone::quiet};
  if (const auto* copying = state.as<GameState::Importing>())
    return Line{localized("Copying") + percentSuffix(copying->fraction), Tone::quiet};
  if (state.is<GameState::Starting>()) return Line{localized("Starting"), Tone::quiet};
  if (state.is<GameState::Playing>()) {
    // Closing is tested before windowless, so a game that is both reads "Closing".
    if (game.closingSince) return Line{localized("Closing"), Tone::quiet};
    if (game.windowlessSince) return Line{GameState::noWindowText(), Tone::quiet};
    return Line{localized("Playing"), Tone::playing};
  }
  if (state.is<GameState::NeedsAttention>())
    return Line{localized("Needs attention"), Tone::attention};
  if (state.is<GameState::InCrossOver>()) return Line{crossOverText(game), Tone::quiet};
  if (state.is<GameState::Missing>()) return Line{missingLabel(game), Tone::attention};
  if (const auto* compat = std::get_if<GameItem::Compat>(&game.support))
    return Line{CompatLabels::localizedFirstPart(compat->tag),
                compat->blocksPlay ? Tone::attention : Tone::quiet};
  // A Compat support has already returned above, with or without pick mode, so only the plain
  // support level gets this far.
  if (!pick) return std::nullopt;
  return Line{supportWord(game.support), Tone::quiet};
}

BrandColor color(Tone tone, bool highContrast) {
  switch (tone) {
    case Tone::playing:
      return Brand::vineColor;
    case Tone::quiet:
      return TextLevel::tertiaryColor(highContrast);
    case Tone::attention:
      return Color::danger;
  }
  return Color::danger;
}

}  // namespace CoverStatus

std::optional<CoverBadge> CoverBadge::badge(const GameItem& game, bool pick) {
  using CoverStatus::Tone;
  const GameState& state = game.state;
  // These are the states for which CoverStatus::line has no words of its own; any line they get
  // comes from the support level.
  const bool isResting = state.is<GameState::StoreNotSetUp>() ||
                         state.is<GameState::WaitingForStore>() ||
                         state.is<GameState::NotInstalled>() || state.is<GameState::Installed>();
  const auto line = CoverStatus::line(game, pick);
  if (isResting) {
    if (!line) return std::nullopt;
    // Outside pick mode a resting cover speaks up only for a tag that blocks play; a quiet tag
    // leaves the art bare.
    if (line->tone != Tone::attention && !pick) return std::nullopt;
    return pill(CompatLabels::localizedPart(line->text), line->tone);
  }
  const auto words = CoverStatus::progressWords();
  // Tests that a fraction exists, not its size, so 0 already gives a progress badge. Without one,
  // the line becomes a plain "Downloading" pill further down.
  if (const auto* down = state.as<GameState::Downloading>(); down && down->fraction)
    return CoverBadge{
        Progress{words[0], std::string(CoverStatus::downloadSymbol), *down->fraction}};
  if (const auto* copying = state.as<GameState::Importing>(); copying && copying->fraction)
    return CoverBadge{Progress{words[1], std::string(CoverStatus::copySymbol), *copying->fraction}};
  if (!line) return std::nullopt;
  return CoverBadge{Pill{*line}};
}

// An attention status wins even over a running download's progress. Any other status tone is
// ignored and the game's own badge is used.
std::optional<CoverBadge> CoverBadge::grid(const GameItem& game,
                                           const std::optional<AllGamesState::StatusLine>& status) {
  if (status && status->tone == AllGamesState::StatusLine::Tone::attention)
    return pill(status->text, CoverStatus::Tone::attention);
  return badge(game, false);
}

bool CoverBadge::isAttention() const {
  const auto* shown = asPill();
  return shown && shown->line.tone == CoverStatus::Tone::attention;
}

LabelCoverBadgeRoom CoverBadgeRoom::room(const std::optional<CoverBadge>& badge, int lines) {
  if (!badge) return {};
  if (badge->asProgress()) return {0, 34};
  // Three lines give 32 + 14 * 2 = 60; a count of 0 or less is treated as one line and gives 32.
  return {26 + 6 + lineHeight * (std::max(lines, 1) - 1), 0};
}

namespace CoverAccessibility {

std::optional<MainAction> mainAction(const GameItem& game) {
  const PrimaryAction& primary = game.primary;
  using Kind = PrimaryAction::Kind;
  switch (primary.kind) {
    case Kind::setUpStore:
      // The name needs the store's title, so without a store there is no action to offer.
      if (!primary.store) return std::nullopt;
      return MainAction{localized("Set Up %@", {}, {store::title(*primary.store)}), primary};
    case Kind::install:
      return MainAction{localized("Install"), primary};
    case Kind::bringOver:
      return MainAction{localized("Bring It Over"), primary};
    case Kind::play:
      return MainAction{localized("Play"), primary};
    case Kind::showGame:
      return MainAction{localized("Show %@", {}, {game.title}), primary};
    case Kind::locate:
      return MainAction{localized("Locate…"), primary};
    case Kind::disabled:
    case Kind::none:
      return std::nullopt;
  }
  return std::nullopt;
}

// Unlike CoverStatus::line this yields a word for every state, since the last branch catches
// whatever the others leave, such as a store that isn't set up.
std::string statusText(const GameItem& game) {
  const GameState& state = game.state;
  std::string word;
  if (const auto* down = state.as<GameState::Downloading>()) {
    word = localized("Downloading") + CoverStatus::percentSuffix(down->fraction);
  } else if (const auto* copying = state.as<GameState::Importing>()) {
    word = localized("Copying") + CoverStatus::percentSuffix(copying->fraction);
  } else if (state.is<GameState::WaitingForStore>() || state.is<GameState::Installed>()) {
    word = localized("Installed");
  } else if (state.is<GameState::Starting>()) {
    word = localized("Starting");
  } else if (state.is<GameState::Playing>()) {
    word = game.closingSince      ? localized("Still closing")
           : game.windowlessSince ? GameState::windowlessText()
                                  : localized("Playing");
  } else if (state.is<GameState::NeedsAttention>()) {
    word = localized("Needs attention");
  } else if (state.is<GameState::InCrossOver>()) {
    word = CoverStatus::crossOverText(game);
  } else if (state.is<GameState::Missing>()) {
    word = MissingGameCopy::label(game);
  } else {
    word = localized("Not installed");
  }
  // The pair goes through a localized format, so a translation can change the separator or the
  // order.
  return localized("%@, %@", {}, {word, CoverStatus::supportWord(game.support)});
}

}  // namespace CoverAccessibility

}  // namespace ombrel
