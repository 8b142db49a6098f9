// Where one game stands in the monthly vote and every line that words the vote, so that the
// game page's vote line, the top-bar button and the vote sheet say things the same way.
// Dates and ordinals are ICU's for the locale given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/date.h"
#include "compat/compat_db.h"
#include "core/store.h"
#include "model/ports/vote_records.h"

namespace ombrel {

// One game's standing, held as exactly one alternative of value, together with the static
// functions that word the vote. The alternatives carry only what their wording needs, so
// blockedText can work without the board or the compatibility entry.
struct VoteStanding {
  // Given for the verdicts wontRun and publisherBlock and for an anti-cheat that blocks Wine.
  struct WontRun {
    // Copied from the compatibility entry; when empty, blockedText uses a general sentence.
    std::optional<std::string> reason{};
    bool operator==(const WontRun&) const = default;
  };
  // Given for the verdict notYet, whatever reason the entry holds.
  struct NeedsDirectX12 {
    std::optional<std::string> reason{};
    bool operator==(const NeedsDirectX12&) const = default;
  };
  // Holds the whole pick, because pickText needs its status, month, version and reason.
  struct Chosen {
    VoteBoard::Pick pick{};
    bool operator==(const Chosen&) const = default;
  };
  // Comes from the board's blocked list, so its reason is the service's and not the compatibility
  // entry's.
  struct Blocked {
    std::optional<std::string> reason{};
    bool operator==(const Blocked&) const = default;
  };
  // Nothing ruled the game out. It is votable even when the ballot is full; lineTexts tells the
  // player about that.
  struct Open {
    bool operator==(const Open&) const = default;
  };
  // The game is on the player's ballot. It stays votable, and decide tests it before anything
  // else.
  struct Yours {
    bool operator==(const Yours&) const = default;
  };
  // Given from the support level alone, once the ballot and board have had no match.
  struct Tuned {
    bool operator==(const Tuned&) const = default;
  };
  // Given when decide's steamHasMac is true and nothing earlier settled the standing; its text
  // speaks of a Linux version.
  struct MacVersion {
    bool operator==(const MacVersion&) const = default;
  };
  // A default-made standing is Open and therefore votable.
  std::variant<WontRun, NeedsDirectX12, Chosen, Blocked, Open, Yours, Tuned, MacVersion> value =
      Open{};
  bool operator==(const VoteStanding&) const = default;

  bool isVotable() const;

  static VoteStanding decide(std::int64_t appID, const std::optional<std::vector<VoteBallot::Entry>>& votes,
                             const std::optional<VoteBoard>& board, std::optional<Support> support,
                             const std::optional<CompatDB::Entry>& entry, bool steamHasMac);

  // Why the game can't be voted for; none when it can.
  std::optional<std::string> blockedText() const;
  static std::string pickText(const VoteBoard::Pick& pick, const Date& now);
  static std::string headline(const std::optional<VoteBoard>& board, const Date& now);
  static std::string closingText(const VoteBoard& board, const Date& now);
  static std::string votersText(std::int64_t count);
  static std::string votesLeftText(const VoteBallot& ballot);
  static std::string returnedText(const VoteBallot::Returned& returned, const Date& now);
  static std::string placeLine(std::int64_t appID, const std::optional<VoteBoard>& board,
                               const std::optional<std::string>& fallback = std::nullopt);
  static std::string shortPlaceLine(std::int64_t appID, const std::optional<VoteBoard>& board);
  static std::string text(const VoteConfirmation& confirmation,
                          const std::optional<VoteBoard>& board);
  // Two optional rows of text. Both are none for standings that lineTexts doesn't word, and a
  // chosen game has a headline only.
  struct Line {
    std::optional<std::string> headline{};
    std::optional<std::string> detail{};
    bool operator==(const Line&) const = default;
  };
  static Line lineTexts(const VoteStanding& standing, std::int64_t appID,
                        const std::optional<VoteBoard>& board,
                        const std::optional<VoteBallot>& ballot,
                        const std::optional<VoteConfirmation>& confirmation, const Date& now);
  static std::int64_t daysLeft(std::int64_t closesAt, const Date& now);
  static std::optional<std::string> daysLeftText(const std::optional<VoteBoard>& board,
                                                 const Date& now);
  static std::string voteCountText(std::int64_t count);
  // The default locale is looked up at each call, so a changed ICU default applies to the next
  // text.
  static std::string ordinal(std::int64_t place, const std::string& locale = currentLocale());
  static std::string monthText(const std::string& month, const Date& now,
                               const std::string& locale = currentLocale());

  // The ICU name of the app's locale ("en_US").
  static std::string currentLocale();
};

}  // namespace ombrel
