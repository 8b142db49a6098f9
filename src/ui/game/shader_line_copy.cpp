/*
 * Picks the shader status a game page may show and words it in the app's language. status() and
 * progressText() fill translated patterns, and their numbers pass through grouped(), so the
 * sentence and the meter's count write a number alike.
 */
#include "ui/game/shader_line_copy.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include "core/app_phrase.h"
#include "core/localizer.h"

namespace ombrel::ShaderLineCopy {
namespace {

std::string words(std::string_view english, const std::vector<std::string>& values = {}) {
  return localized(english, "", values);
}

}  // namespace

std::optional<ShaderStatus> visibleStatus(const GamePageFacts* facts, const GameItem& game) {
  // Facts of another game are turned away before anything else in them is used.
  if (!facts || facts->gameID != game.id) return std::nullopt;
  if (!game.state.is<GameState::Installed>() && !game.state.is<GameState::WaitingForStore>())
    return std::nullopt;
  return facts->shaders;
}

std::string grouped(std::int64_t number) {
  UErrorCode error = U_ZERO_ERROR;
  const icu::Locale where = icu::Locale::createFromName(Phrase::formatLocale().c_str());
  const auto formatted = icu::number::NumberFormatter::withLocale(where).formatInt(number, error);
  std::string text;
  // ICU reports failure through `error`, and a failure of either step falls back to plain digits:
  // 20029 becomes "20,029" in an English locale, or "20029" if formatting fails.
  if (U_SUCCESS(error)) formatted.toString(error).toUTF8String(text);
  return U_SUCCESS(error) ? text : std::to_string(number);
}

std::string status(const ShaderStatus& status) {
  using Kind = ShaderStatus::Kind;
  switch (status.kind) {
    case Kind::ready:
      // One has its own sentence for the singular; zero takes the plural pattern.
      if (status.count == 1) return words("1 shader ready on this computer.");
      return words("%@ shaders ready on this computer.", {grouped(status.count)});
    case Kind::gettingReady:
      if (status.count == 1) return words("Getting 1 shader ready in the background as you play.");
      return words("Getting %@ shaders ready in the background as you play.",
                   {grouped(status.count)});
    case Kind::nothingSaved:
      return words("Shaders are saved as you play, so stutter fades the more you play.");
    case Kind::updated:
      return words(
          "Updated since you last played, so it may stutter at first while new shaders are built.");
  }
  return {};
}

std::string progressText(std::int64_t ready, std::int64_t learned) {
  return words("%@ of %@ ready", {grouped(ready), grouped(learned)});
}

}  // namespace ombrel::ShaderLineCopy
