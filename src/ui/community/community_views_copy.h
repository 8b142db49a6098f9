// What the community panel, the report-games sheet and the came-true notes show, without
// Qt: their texts, which games the sheet lists and in what order, each row's second line,
// and which came-true note is up with how many wait behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/brand.h"
#include "compat/player_reports.h"
#include "core/game_item.h"
#include "model/ports/player_reports.h"
#include "model/ports/vote_model.h"

namespace ombrel {

namespace CommunityPanelCopy {

inline constexpr double width = 340;
// The chat service's own colour.
inline constexpr BrandColor chatColor = BrandColor::fromHex(0x5865F2);
// The mark's width per point of height.
inline constexpr double markAspectRatio = 126.644 / 96;

// What this copy has to invite to: the community chat (a build may name none) and the vote.
struct Offers {
  bool chat = false;
  bool vote = false;
};

// "The Ombrel community".
std::string title();
// On the chat where there is one, else the ways to us the panel offers.
std::string subtitle(const Offers& offers);
// The chat's invitations, with the symbol of each: none without a chat, and the vote's news
// only with a vote.
struct Feature {
  const char* symbol;
  std::string text;
};
std::vector<Feature> features(const Offers& offers);
std::string chatButton();
std::string chatNote();
std::string askDirectly();
// "Ombrel Help".
std::string helpButton();
std::string supportButton();
// The top bar's button.
std::string buttonWord();
std::string buttonTooltip(const Offers& offers);
// The mark of the button and of the panel's badge: the chat service's, in its colour, where
// there is a chat; else the help symbol, in the button's own colour and on the brand's badge.
const char* markSymbol(const Offers& offers);
std::optional<BrandColor> markColor(const Offers& offers);
BrandColor badgeColor(const Offers& offers);

// The chat button's fill: pressed wins over the pointer.
double chatFillOpacity(bool pressed, bool hovering);
double chatBorderOpacity(bool hovering);

}  // namespace CommunityPanelCopy

namespace ReportGamesCopy {

inline constexpr double width = 620;
inline constexpr double maxListHeight = 440;
inline constexpr double rowHeight = 60;

std::string title();
// Where the sheet's taps take the answers: every game's to the players' list, every game's
// into a short report the player sends by e-mail, or some of each.
enum class Route { list, mail, mixed };
// The route of the listed games, told by how many go to the list and how many by e-mail;
// with none listed, mixed where the list takes reports at all, else mail.
Route route(std::size_t onList, std::size_t byMail, bool listTakesReports);
// The header's sentences for where the taps go; a practice build says reports stay here
// instead.
std::string explainer(bool practice, Route route);
std::string emptyList();
std::string howReportsWork();
std::string howReportsWorkURL();

// The played games in the library, most recently played first; undated ones last; ties by
// title in byte order.
std::vector<GameItem> playedGames(const std::vector<GameItem>& games);
// min(max(n, 1) × 60 + 24, 440).
double listHeight(std::size_t count);

// A row's second line: the sending of this game's report while its thanks note says so,
// else how long it was played, with "Reports go by e-mail" for games off the list (their
// report is an e-mail the player sends, not a claim that one went) or the players' counts
// of the board.
std::string statusLine(const GameItem& game, bool onList,
                       const std::optional<PlayerReports::Thanks>& thanks,
                       const std::optional<PlayerReportBoard::Game>& board);
// The verdict button's hint.
std::string hint(RunVerdict verdict, bool onList);
// "Not played yet", "Under a minute", "1 minute", "12 minutes", "1 hour", "3 hours".
std::string playtimeText(double seconds);

}  // namespace ReportGamesCopy

namespace CameTrueCopy {

inline constexpr double cardWidth = 340;
inline constexpr double topInset = 64;

std::string heading();
// "Hades is now Tuned in Ombrel 1.2."
std::string detail(const VoteCameTrue& news);
std::string announcement(const VoteCameTrue& news);
// None for no further note, "1 more vote came true." for one, else "N more votes came true.".
std::optional<std::string> moreLine(std::size_t more);
std::string showGame();
std::string showGameName(const VoteCameTrue& news);
std::string ok();

// The note that is up and how many wait behind it; none while the palette is open or no
// note waits.
struct Shown {
  VoteCameTrue news;
  std::size_t more = 0;
  bool operator==(const Shown&) const = default;
};
std::optional<Shown> shown(const std::vector<VoteCameTrue>& notes, bool paletteOpen);

}  // namespace CameTrueCopy

}  // namespace ombrel
