/*
 * Chooses which running game the chat app shows and passes it on when that changes. setGames keeps
 * the games being played, and update works out the wanted state through shown, compares it with
 * current_ and tells the link only on a difference. The link is made when there is first something
 * to show and then kept.
 */
#include "play/discord_status.h"

#include <charconv>

#include "base/brand.h"
#include "base/unicode.h"

namespace ombrel {

namespace {

// The shortest text that reads back as the same number, always with a point.
std::string decimal(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  std::string written(text, result.ptr);
  // A whole number is written without a point, so 1700000000 becomes "1700000000.0".
  if (written.find('.') == std::string::npos) written += ".0";
  return written;
}

}  // namespace

DiscordStatus::DiscordStatus(std::function<bool()> enabled, std::string applicationID,
                             MakeLink makeLink)
    : enabled_(std::move(enabled)),
      applicationID_(std::move(applicationID)),
      makeLink_(makeLink ? std::move(makeLink) : MakeLink(defaultLink)) {}

bool DiscordStatus::isOffered(std::string_view applicationID) {
  // An ID of nothing but blanks counts as none and turns the feature off.
  return !Unicode::trimmedHorizontal(applicationID).empty();
}

bool DiscordStatus::isOffered() { return isOffered(Brand::discordApplicationID); }

std::shared_ptr<DiscordLink> DiscordStatus::defaultLink(const std::string& applicationID) {
  DiscordClient::Setup setup;
  setup.clientID = applicationID;
  return DiscordClient::make(std::move(setup));
}

std::optional<DiscordStatus::Shown> DiscordStatus::shown(const std::vector<GameItem>& games,
                                                         bool enabled,
                                                         const std::string& applicationID) {
  if (!enabled || !isOffered(applicationID)) return std::nullopt;
  const GameItem* latest = nullptr;
  Date latestSince;
  for (const GameItem& game : games) {
    const auto* playing = std::get_if<GameState::Playing>(&game.state.value);
    if (!playing) continue;
    // The game started last wins; on equal times the one earlier in the list stays.
    if (!latest || playing->since > latestSince) {
      latest = &game;
      latestSince = playing->since;
    }
  }
  if (!latest) return std::nullopt;
  const std::string name = Brand::name;
  DiscordIPC::Activity activity{
      .details = latest->title,
      .state = "On Linux",
      .start = latestSince.unixSeconds() > 0
                   ? std::optional(latestSince.timePoint())
                   : std::nullopt,
      .largeImage = "ombrel",
      .largeText = name,
      .buttonLabel = "Get " + name,
      .buttonURL = Brand::site,
  };
  // The start time is part of the session, so playing the same game again is a new session, while
  // a changed title alone is not.
  return Shown{.session = latest->id + " " + decimal(latestSince.unixSeconds()),
               .activity = std::move(activity)};
}

void DiscordStatus::setGames(const std::vector<GameItem>& games) {
  // Copies are kept so that update can decide again without a new list.
  playing_.clear();
  for (const GameItem& game : games)
    if (game.state.is<GameState::Playing>()) playing_.push_back(game);
  update();
}

void DiscordStatus::update() {
  // An empty enabled_ counts as off.
  std::optional<Shown> next = shown(playing_, enabled_ && enabled_(), applicationID_);
  if (next == current_) return;
  // With one side absent the session is new, as when a first game starts; with both present their
  // session texts decide.
  const bool newSession =
      !next || !current_ ? next.has_value() != current_.has_value()
                         : next->session != current_->session;
  current_ = next;
  if (!next) {
    if (link_) link_->set(std::nullopt, false);
    return;
  }
  if (!link_) link_ = makeLink_(applicationID_);
  if (link_) link_->set(next->activity, newSession);
}

void DiscordStatus::stop() {
  // Forgotten so that the next update with a game differs from it and sends the activity again.
  current_.reset();
  if (link_) link_->stop();
}

}  // namespace ombrel
