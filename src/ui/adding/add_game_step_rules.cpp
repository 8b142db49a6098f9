/*
 * Plain functions that turn import candidates, the store list and a game's support into sentences,
 * symbols and yes-or-no answers, keeping no state between calls. For the chooser, bringOverApps
 * gives the application names, candidatesOf narrows the candidates to one of them, and foundText
 * expects such a narrowed list. bringOverDetail speaks of a chosen set instead. For the done step,
 * showsPlay builds on blocksPlay, while explanation reads the support value itself.
 */
#include "ui/adding/add_game_step_rules.h"

#include <algorithm>

#include "base/brand.h"
#include "base/unicode.h"
#include "core/app_phrase.h"
#include "core/localizer.h"

namespace ombrel {

namespace AddGameChooserRules {

// Seeding the list with CrossOver keeps it there even without candidates, and the search then
// skips names already held. Candidates from A, CrossOver, A give CrossOver, A.
std::vector<std::string> bringOverApps(const std::vector<ImportCandidateItem>& candidates) {
  std::vector<std::string> apps{"CrossOver"};
  for (const auto& candidate : candidates)
    if (std::find(apps.begin(), apps.end(), candidate.app) == apps.end())
      apps.push_back(candidate.app);
  return apps;
}

// The name must match exactly, case included. An application without candidates, as the seeded
// CrossOver may be, gives an empty list, which foundText has a sentence for.
std::vector<ImportCandidateItem> candidatesOf(const std::vector<ImportCandidateItem>& candidates,
                                              const std::string& app) {
  std::vector<ImportCandidateItem> found;
  std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(found),
               [&](const ImportCandidateItem& candidate) { return candidate.app == app; });
  return found;
}

std::string foundText(const std::string& app, const std::vector<ImportCandidateItem>& ofApp) {
  constexpr std::string_view note = "Games another app holds, in the add-game sheet";
  // Returning here keeps zero away from the comparison below, where 0 sharing out of 0 would pass
  // as every copy sharing.
  if (ofApp.empty()) return localized("No games found in %@.", note, {app});
  std::size_t count = ofApp.size();
  // Copies that share their data are told by the copy's own probe; the volume sentence only
  // where a volume was seen to differ, since one volume that can't share still copies fast.
  const auto shares = static_cast<std::size_t>(
      std::count_if(ofApp.begin(), ofApp.end(),
                    [](const ImportCandidateItem& candidate) { return candidate.sameVolume; }));
  // Counted on its own rather than as the remainder, because a candidate may have neither flag
  // set.
  const auto elsewhere = static_cast<std::size_t>(
      std::count_if(ofApp.begin(), ofApp.end(),
                    [](const ImportCandidateItem& candidate) { return candidate.otherVolume; }));
  std::vector<std::string> sentences{
      count == 1 ? localized("1 game found.", note)
                 : localized("%@ games found.", note, {std::to_string(count)})};
  // With 3 games, 3 sharing gives the sharing sentence, 2 sharing and 1 elsewhere gives “Some
  // are”, and 2 sharing with none elsewhere adds nothing to the count. The single-game branch has
  // to come before the last one, which would otherwise call one game “They”.
  if (shares == count)
    sentences.push_back(
        count == 1
            ? localized("The copy shares the original’s data and takes no extra space.", note)
            : localized("Copies share the originals’ data and take no extra space.", note));
  else if (elsewhere > 0 && count == 1)
    sentences.push_back(localized("It’s on another volume, so copying it takes a while.", note));
  else if (elsewhere > 0 && elsewhere < count)
    sentences.push_back(
        localized("Some are on another volume, so copying them takes a while.", note));
  else if (elsewhere > 0)
    sentences.push_back(
        localized("They’re on another volume, so copying them takes a while.", note));
  return Phrase::joinSentences(sentences);
}

// std::all_of is true for an empty range, so the separate emptiness test is what keeps the sharing
// sentence away when nothing is chosen.
std::string bringOverDetail(const std::vector<ImportCandidateItem>& chosen,
                            const std::optional<std::string>& app) {
  constexpr std::string_view note = "The bring-over step's header";
  // The probe that tells a copy shares is the copy's own; a volume alone doesn't say it.
  const bool shares = !chosen.empty() && std::all_of(chosen.begin(), chosen.end(),
                                                     [](const ImportCandidateItem& candidate) {
                                                       return candidate.sameVolume;
                                                     });
  std::vector<std::string> sentences;
  if (shares)
    sentences.push_back(
        chosen.size() == 1
            ? localized("The copy shares the original’s data and takes no extra space until "
                        "either changes.",
                        note)
            : localized("The copies share the originals’ data and take no extra space until "
                        "either changes.",
                        note));
  // Added in both cases, so the joined text has at least this sentence.
  sentences.push_back(app ? localized("%@ keeps its copy.", note, {*app})
                          : localized("The folder you chose keeps its copy.", note));
  return Phrase::joinSentences(sentences);
}

// Names are compared exactly, and an application without its own symbol gets the general one.
std::string bringOverSymbol(const std::string& app) {
  if (app == "CrossOver") return "arrow.down.doc";
  if (app == "Quarlo") return "tray.and.arrow.down";
  return "square.and.arrow.down.on.square";
}

bool steamIsSetUp(const std::vector<StoreItem>& stores) {
  auto steam = std::find_if(stores.begin(), stores.end(),
                            [](const StoreItem& item) { return item.store == Store::steam; });
  if (steam == stores.end()) return false;
  // Only these two states count as not ready, so a state added later reads as set up unless it is
  // named here too.
  return !steam->state.is<StoreItem::State::NotSetUp>() &&
         !steam->state.is<StoreItem::State::SettingUp>();
}

std::string untestedFootnote() {
  return localized("Games %@ hasn’t tested may not run. They’re marked Untested.",
                   "The add-game sheet: the app's name", {std::string(Brand::name)});
}

std::string dropFootnote() {
  return localized("Tip: drop an installer or a game folder on the %@ window.",
                   "The add-game sheet: the app's name", {std::string(Brand::name)});
}

}  // namespace AddGameChooserRules

namespace AddGameDoneRules {

std::string explanation(const std::optional<GameItem::Support>& support) {
  const std::string tryOptions =
      localized("If it doesn’t start, Game Settings has options to try.", "A game just added");
  if (support) {
    if (const auto* compat = std::get_if<GameItem::Compat>(&*support)) {
      // Lowercasing makes “Untested” and “untested” compare alike. An untested tag falls through
      // to the closing text, as do an empty support and one that holds no Compat.
      if (Unicode::lowercased(compat->tag) != "untested") {
        // Where play is blocked the label's line stands alone, without the hint about a game that
        // doesn't start.
        if (compat->blocksPlay) return compat->line;
        return Phrase::joinSentences({compat->line, tryOptions});
      }
    }
  }
  return Phrase::joinSentences(
      {localized("It’s marked Untested until we’ve tried it.", "A game just added"), tryOptions});
}

// False for a null game and for support that isn't a Compat, so false doesn't mean the game is
// known to run.
bool blocksPlay(const GameItem* game) {
  if (!game) return false;
  const auto* compat = std::get_if<GameItem::Compat>(&game->support);
  return compat && compat->blocksPlay;
}

bool showsPlay(const GameItem* game) {
  // A null game still shows Play. The return is also needed because blocksPlay answers false for
  // null, and game->primary would then be read through it.
  if (!game) return true;
  return !blocksPlay(game) && game->primary.kind != PrimaryAction::Kind::none;
}

}  // namespace AddGameDoneRules

}  // namespace ombrel
