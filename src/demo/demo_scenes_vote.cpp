/*
 * Builds the demo scenes of the monthly vote as widget roots paired with the view state they are
 * shown with. Data starts as a board dated from a clock reading and a ballot that agrees with it.
 * modelWith puts both into a LiveVoteModel, and sheetRoot or libraryRoot wraps a maker of that
 * model in a closure that creates the widgets once a parent is known. The vote counts, ballot and
 * confirmation of a scene are separate values, so a change to one has to be carried to the others
 * by hand. The capsule gallery at the end lays out the top bar button from a fixed table of rows.
 */
#include "demo/demo_scenes_vote.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <fmt/format.h>

#include "base/main_queue.h"
#include "core/localizer.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/demo_screenshots.h"
#include "demo/page_scene_window.h"
#include "ui/community/vote_sheet.h"
#include "ui/community/vote_widgets.h"
#include "ui/game/game_page_calls.h"
#include "ui/kit/environment.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/library/library_window_root.h"
#include "ui/library/top_bar.h"

// The monthly vote in its scenes: the sheet before and after the third vote, while searching
// Steam, with past picks only and led by an extra game; its header alone; the top bar's vote
// capsule in its states; and the vote line on a game's page. Every root makes its own demo
// vote model, which never reaches the network and never touches the app's own vote.
namespace ombrel {

namespace DemoScenes {

namespace {

using Clock = std::chrono::system_clock;

// Floors to whole UTC days and drops the day, so 23:59 UTC on 31 March still counts as March
// whatever the local time zone says.
std::chrono::year_month monthOf(Clock::time_point now) {
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(now)};
  return day.year() / day.month();
}

// Zero-padded to a fixed width: March 2025 gives "2025-03", so keys also sort by date as plain
// text.
std::string monthKey(std::chrono::year_month month) {
  return fmt::format("{:04d}-{:02d}", static_cast<int>(month.year()),
                     static_cast<unsigned>(month.month()));
}

// Unix seconds at 00:00 UTC on the first of the month; February 1970, for example, gives 31 *
// 86,400 = 2,678,400.
std::int64_t startOf(std::chrono::year_month month) {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::sys_days(month / 1).time_since_epoch())
      .count();
}

std::int64_t secondsOf(Clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
}

// A board of the month of `now`, closing at the start of the next one.
VoteBoard openBoard(Clock::time_point now) {
  VoteBoard board;
  board.month = monthKey(monthOf(now));
  // Adding months to a year_month carries into the year, so a December board closes on 1 January
  // of the next one. The result is later than board.now, because `now` lies inside the month
  // before it.
  board.closesAt = startOf(monthOf(now) + std::chrono::months(1));
  board.now = secondsOf(now);
  return board;
}

// Keeps the order of the list, which is the order of the votes. Only the id and title are copied
// from each game; its vote count belongs to the board.
VoteBallot ballotOf(std::initializer_list<const VoteBoard::Game*> games) {
  VoteBallot ballot;
  for (const VoteBoard::Game* game : games) ballot.votes.push_back({game->appID, game->title});
  return ballot;
}

}  // namespace

// The vote games are function statics, so the references, and the pointers taken from them for
// ballots and boards, stay valid until the program ends. The last number is the game's vote count
// on the plain board.
const VoteBoard::Game& voteGodOfWar() {
  static const VoteBoard::Game game{1593500, "God of War", 31};
  return game;
}
const VoteBoard::Game& voteLethalCompany() {
  static const VoteBoard::Game game{1966720, "Lethal Company", 24};
  return game;
}
const VoteBoard::Game& voteMonsterHunter() {
  static const VoteBoard::Game game{582010, "Monster Hunter: World", 17};
  return game;
}
const VoteBoard::Game& voteNier() {
  static const VoteBoard::Game game{524220, "NieR:Automata", 9};
  return game;
}
const VoteBoard::Game& voteRepo() {
  static const VoteBoard::Game game{3241660, "R.E.P.O.", 4};
  return game;
}
// Its 36 votes exceed God of War's 31, so placing it first keeps the board in falling order of
// votes.
const VoteBoard::Game& voteGuildWars() {
  static const VoteBoard::Game game{1284210, "Guild Wars 2", 36};
  return game;
}

// A negative offset crosses the year as well: -1 from January 2026 gives "2025-12".
std::string voteMonth(int offset, Clock::time_point now) {
  return monthKey(monthOf(now) + std::chrono::months(offset));
}

// Starts from an open board with two past picks and then adds games. With picksOnly it returns
// before the games and the ballot count are set, so extraVote and leader have no effect there.
VoteBoard voteBoard(bool extraVote, bool picksOnly, bool leader, Clock::time_point now) {
  using Status = VoteBoard::Pick::Status;
  VoteBoard board = openBoard(now);
  // Picks run from the newest month back. The one still tuning has an empty string where the tuned
  // ones carry theirs.
  board.picks = {{voteMonth(-1, now), 1422450, "Deadlock", 27, Status::tuning, {}, {}},
                 {voteMonth(-2, now), 632360, "Risk of Rain 2", 22, Status::tuned, "0.9.6", {}}};
  if (picksOnly) {
    board.picks.push_back(
        {voteMonth(-3, now), 1284210, "Guild Wars 2", 19, Status::tuned, "0.9.4", {}});
    return board;
  }
  // extraVote raises two numbers together: the ballots here from 42 to 43, and R.E.P.O. below from
  // 4 to 5. leader leaves the ballot count alone.
  board.ballots = extraVote ? 43 : 42;
  if (leader) board.games.push_back(voteGuildWars());
  for (const VoteBoard::Game* game :
       {&voteGodOfWar(), &voteLethalCompany(), &voteMonsterHunter(), &voteNier(), &voteRepo()})
    board.games.push_back(*game);
  // Relies on R.E.P.O. being the last game in the list above. The board holds copies, so the
  // shared fixture keeps its 4 votes.
  if (extraVote) board.games.back().votes = 5;
  return board;
}

// Both calls answer with nullopt at once. The ballot call has two steps: the service first hands
// out a Sender, and that Sender then ignores the votes it is given.
LiveVoteModel::Service demoVoteService() {
  LiveVoteModel::Service service;
  service.board = []() -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; };
  service.ballot = [] {
    return LiveVoteModel::Sender(
        [](const std::optional<std::vector<VoteBallot::Entry>>&)
            -> std::optional<LiveVoteModel::Answer> { return std::nullopt; });
  };
  return service;
}

// Each call returns a separate model with a main queue of its own. The clock is the real one,
// matching the default `now` of the boards, so the time left until closing agrees with the board's
// dates.
std::shared_ptr<LiveVoteModel> demoVoteModel() {
  return LiveVoteModel::make({.service = demoVoteService(),
                              .practice = false,
                              .cacheFile = std::nullopt,
                              .defaults = nullptr,
                              .main = std::make_shared<ManualMainQueue>(),
                              .clock = &Date::now});
}

namespace {

// A demo vote model holding this board, ballot and confirmation of the last vote.
std::shared_ptr<LiveVoteModel> modelWith(VoteBoard board, VoteBallot ballot,
                                         std::optional<VoteConfirmation> confirmation = {}) {
  // The board is put in directly because the demo service has none to give. Without a confirmation
  // the setter is not called, which leaves the model as demoVoteModel made it.
  auto model = demoVoteModel();
  model->setBoard(std::move(board));
  model->setBallot(std::move(ballot));
  if (confirmation) model->setConfirmation(*confirmation);
  return model;
}

// All three votes given, R.E.P.O. the third, on the board with its extra vote.
std::shared_ptr<LiveVoteModel> threeVotesModel(std::optional<VoteConfirmation> confirmation = {}) {
  // The extra vote on the board is the one for R.E.P.O. in this ballot, so the count of 5 already
  // includes it.
  return modelWith(voteBoard(true, false, false),
                   ballotOf({&voteLethalCompany(), &voteNier(), &voteRepo()}),
                   std::move(confirmation));
}

std::shared_ptr<LiveVoteModel> picksModel() {
  return modelWith(voteBoard(false, true, false), VoteBallot{});
}

}  // namespace

// Two of the three votes are given and nothing is confirmed, so one vote is still open in these
// scenes.
std::shared_ptr<LiveVoteModel> voteModel(bool leader) {
  return modelWith(voteBoard(false, false, leader), ballotOf({&voteLethalCompany(), &voteNier()}));
}

// The confirmation names R.E.P.O., the same game as the third entry of the ballot threeVotesModel
// sets.
std::shared_ptr<LiveVoteModel> fullVoteModel() {
  return threeVotesModel(VoteConfirmation{voteRepo().appID, voteRepo().title, true});
}

// The app id appears in the item's id, its art and steamAppID, and again in voteLineBoard; all of
// them must stay the same for the page and the board to mean one game.
GameItem contentWarning() {
  GameItem game;
  game.id = "steam:2881650";
  game.title = "Content Warning";
  game.number = 13;
  game.origin = Origin::steam;
  game.store = Store::steam;
  // In seconds: 11,400 is 3 hours 10 minutes.
  game.playtime = 11'400;
  game.support = DemoFixtures::compatLabel(CompatVerdict::shouldRun, {GraphicsAPI::d3d11}, false);
  game.art = GameItem::Art::steam(2881650);
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  game.inLibrary = true;
  // 259,200 seconds is three days before the fixtures' fixed point in time, not before the real
  // clock that dates the boards.
  game.lastPlayed = DemoFixtures::now().adding(-259'200);
  game.steamAppID = 2881650;
  return game;
}

// Voting moves the ballots from 42 to 43 and Content Warning from 4 to 5. It stays fourth either
// way, between Phasmophobia with 9 and R.E.P.O. with 2, so the list keeps its falling order
// without sorting.
VoteBoard voteLineBoard(bool voted, Clock::time_point now) {
  VoteBoard board = openBoard(now);
  board.ballots = voted ? 43 : 42;
  board.games = {{3527290, "PEAK", 17},
                 {1966720, "Lethal Company", 11},
                 {739630, "Phasmophobia", 9},
                 {2881650, "Content Warning", voted ? 5 : 4},
                 {3241660, "R.E.P.O.", 2}};
  board.picks = {{voteMonth(-1, now), 548430, "Deep Rock Galactic", 21,
                  VoteBoard::Pick::Status::tuning, {}, {}}};
  return board;
}

// Starts with two votes for other games; `voted` adds Content Warning as the third, together with
// its confirmation and the matching board. The two flags must agree, or the count would not
// include the vote shown as given.
std::shared_ptr<LiveVoteModel> voteLineModel(bool voted) {
  VoteBallot ballot{.votes = {{3527290, "PEAK"}, {1966720, "Lethal Company"}}};
  std::optional<VoteConfirmation> confirmation;
  if (voted) {
    const GameItem game = contentWarning();
    // steamAppID is optional in GameItem, hence the fallback; contentWarning sets it, so the 0 is
    // not reached here.
    ballot.votes.push_back({game.steamAppID.value_or(0), game.title});
    confirmation = VoteConfirmation{2881650, "Content Warning", true};
  }
  return modelWith(voteLineBoard(voted), std::move(ballot), confirmation);
}

// The first result, 548430, is also last month's pick on voteLineBoard, so the search scene
// includes a game that has already been chosen.
const std::vector<SteamStoreClient::SearchItem>& voteSearchResults() {
  static const std::vector<SteamStoreClient::SearchItem> results = {
      {548430, "Deep Rock Galactic", true, false},
      {2321470, "Deep Rock Galactic: Survivor", true, false},
      {2605790, "Deep Rock Galactic: Rogue Core", true, false}};
  return results;
}

// Copies the rows, appends the game and assigns the whole list back. The selected id has to be
// that of a row in the list, which is why both come from contentWarning.
ViewState voteLineState() {
  ViewState state = DemoFixtures::baseState();
  std::vector<GameItem> games = state.games.rows();
  games.push_back(contentWarning());
  state.games = std::move(games);
  state.selectedID = contentWarning().id;
  return state;
}

// The state just after a first, short session of Content Warning. Four values describe that
// session and must agree: it started 244 seconds ago and ended 4 seconds ago, which makes the 240
// seconds used for the playtime, the session end and the run question.
ViewState shortPlayState() {
  ViewState state = DemoFixtures::baseState();
  GameItem played = contentWarning();
  played.playtime = 240;
  const Date ended = DemoFixtures::now().adding(-4);
  std::vector<GameItem> games = state.games.rows();
  for (GameItem& game : games) {
    if (!game.state.is<GameState::Playing>()) continue;
    // State and primary action change together, so no other game is left running, or offering the
    // action of a running game, beside the session that has just ended.
    game.state = GameState::installed();
    game.primary = PrimaryAction::play();
  }
  played.lastPlayed = ended;
  // Made after the playtime and the last-played date are set, so the rows are built from the
  // edited item. The item is then copied into the list, and later changes to `played` would not
  // reach it.
  played.labelRows = DemoFixtures::labelRows(played, false);
  games.push_back(played);
  state.games = std::move(games);
  state.selectedID = played.id;
  state.sessionEnd = SessionEnd{played.id, 240, ended, false};
  // Three screenshots are listed here; the scene that uses this state writes the same number of
  // files before it builds the page.
  state.gamePages[played.id] = GamePageFacts::make(played.id, ShaderStatus::ready(3'412),
                                                   std::nullopt, std::nullopt,
                                                   ScreenshotsDemo::shots(3));
  RunContext context;
  context.gameID = played.id;
  context.title = played.title;
  context.firstSession = true;
  context.started = DemoFixtures::now().adding(-244);
  state.runQuestion = RunQuestion{context, 240, ended};
  return state;
}

namespace {

// The calls share ownership of the model, so it lives as long as a view that holds them.
VoteViewCalls demoCalls(std::shared_ptr<VoteModel> vote) {
  VoteViewCalls calls;
  calls.vote = std::move(vote);
  calls.demo = true;
  return calls;
}

// The sheet at the top of a panel-coloured scene.
class VoteFrame final : public QWidget {
 public:
  // The sheet arrives without a parent and the frame adopts it. Aligned to the top and followed by
  // a stretch, it is not pulled to the full height of the scene; the space left over shows the
  // panel colour.
  VoteFrame(QWidget* sheet, QWidget* parent) : QWidget(parent) {
    setObjectName("voteFrame");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    sheet->setParent(this);
    column->addWidget(sheet, 0, Qt::AlignTop | Qt::AlignHCenter);
    column->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::panelColor));
  }
};

using ModelMaker = std::function<std::shared_ptr<LiveVoteModel>()>;

// The model is made inside the closure, when the root is built, so a second build starts from
// fresh votes. For the same reason the term and results are copied into the sheet's inputs instead
// of moved: the closure must still have them next time.
DemoRootKind sheetRoot(ModelMaker model, std::string term = {},
                       std::optional<std::vector<SteamStoreClient::SearchItem>> results = {}) {
  return DemoRootKind::content([model = std::move(model), term = std::move(term),
                                results = std::move(results)](QWidget* parent) -> QWidget* {
    auto* sheet = new VoteSheet(demoCalls(model()), {}, VoteSheet::Inputs{term, results});
    return new VoteFrame(sheet, parent);
  });
}

// The sheet's header over a white band and its veil.
class HeaderBand final : public QWidget {
 public:
  // Layers three children over the same 640 by 176 rectangle without a layout. Qt stacks later
  // siblings on top, so the order of creation matters: white, then the veil, then the header.
  explicit HeaderBand(QWidget* parent) : QWidget(parent) {
    setObjectName("voteHeaderBand");
    auto* white = new QWidget(this);
    white->setAutoFillBackground(true);
    QPalette colours = white->palette();
    colours.setColor(QPalette::Window, Qt::white);
    white->setPalette(colours);
    white->setGeometry(0, 0, 640, 176);
    auto* veil = new SheetArtBand::Veil(this);
    veil->setGeometry(0, 0, 640, 176);
    const std::shared_ptr<LiveVoteModel> shown = voteModel(false);
    const std::shared_ptr<LiveVoteModel> told = voteModel(false);
    QWidget* detail = nullptr;
    // Without a board the detail stays null. Otherwise its two lines are made once as text, so
    // they do not follow the model afterwards.
    if (const std::optional<VoteBoard> board = told->board()) {
      detail = new QWidget;
      auto* lines = new QVBoxLayout(detail);
      lines->setContentsMargins(0, 0, 0, 0);
      lines->setSpacing(2);
      const TextStyle style{.font = TextStep::callout.font(FontWeight::regular),
                            .level = TextLevel::secondary};
      lines->addWidget(new TextBlock(VoteStanding::closingText(*board, Date::now()), style, detail));
      lines->addWidget(new TextBlock(VoteStanding::votersText(board->ballots), style, detail));
    }
    header_ = new VoteSheetHeader(VoteSheetCopy::title(), shown->board(), detail, &Date::now, this);
    header_->setGeometry(0, 0, 640, 176);
  }
  VoteSheetHeader* header() const { return header_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::panelColor));
  }

 private:
  VoteSheetHeader* header_;
};

// The library window on the selected game's page, its vote views reading the scene's model.
DemoRootKind libraryRoot(ViewState state, std::function<std::shared_ptr<LiveVoteModel>()> model) {
  // The state sits behind a shared pointer to const, so copies of the closure share one ViewState,
  // and no window can change it for another.
  auto shown = std::make_shared<const ViewState>(std::move(state));
  return DemoRootKind::content([shown, model = std::move(model)](QWidget* parent) -> QWidget* {
    // One model per window, captured by the vote line and the top bar button alike, so both show
    // the same votes.
    const std::shared_ptr<LiveVoteModel> vote = model();
    // A parent that is not a DemoRoot is accepted; the window then gets a null model.
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    auto* window = new PageSceneWindow(
        *shown, demo ? demo->model() : nullptr, parent, {}, [vote](GamePageCalls& calls) {
          // Runs when a page asks for its extra line. The two callbacks hold a plain pointer to
          // the line, so they may be called only while that widget exists.
          calls.voteLine = [vote](QWidget* page) {
            auto* line = new GameVoteLine(demoCalls(vote), page);
            return GamePageCalls::ExtraLine{
                line, [line](const GameItem& game, bool compact) { line->apply(game, compact); },
                [line] { line->leaveOut(); }};
          };
        });
    // The cast gives null when the bar is of another type, and the window is then shown without
    // the vote button.
    if (auto* bar = dynamic_cast<TopBar*>(window->library()->topBar()))
      bar->setCommunityItems(TopBar::folding(new TopBarVoteButton(demoCalls(vote))), {});
    return window;
  });
}

DemoScene scene(std::string id, DemoScene::Size size, DemoRootKind root, ViewState state) {
  return planned(std::move(id), size, std::move(root), std::move(state));
}

}  // namespace

}  // namespace DemoScenes

// Makes a new list on each call, unlike vote() below. The header and capsule scenes pass an empty
// ViewState because their widgets take nothing from it.
std::vector<DemoScene> DemoScenes::redesignVote() {
  const DemoScene::Size sheet{VoteSheet::width, 720};
  const DemoScene::Size gallery{880, 440};
  std::vector<DemoScene> scenes;
  scenes.push_back(scene("redesign-vote-board", sheet, sheetRoot([] { return voteModel(false); }),
                         DemoFixtures::baseState()));
  scenes.push_back(scene("redesign-vote-full", sheet, sheetRoot([] { return fullVoteModel(); }),
                         DemoFixtures::baseState()));
  scenes.push_back(scene("redesign-vote-picks", sheet, sheetRoot([] { return picksModel(); }),
                         DemoFixtures::baseState()));
  scenes.push_back(scene("redesign-vote-bright", sheet, sheetRoot([] { return voteModel(true); }),
                         DemoFixtures::baseState()));
  scenes.push_back(scene("redesign-vote-header-white", {VoteSheet::width, 176},
                         DemoRootKind::content([](QWidget* parent) -> QWidget* {
                           return new HeaderBand(parent);
                         }),
                         ViewState{}));
  scenes.push_back(scene("redesign-vote-capsules", gallery,
                         DemoRootKind::content([](QWidget* parent) -> QWidget* {
                           return new VoteCapsuleGallery(parent);
                         }),
                         ViewState{}));
  // The same gallery with its environment changed after construction. The caption was first
  // written before the change; the recaption on the show event picks up the new look.
  scenes.push_back(scene("redesign-vote-capsules-solid", gallery,
                         DemoRootKind::content([](QWidget* parent) -> QWidget* {
                           auto* shown = new VoteCapsuleGallery(parent);
                           Environment::Layer solid;
                           solid.demoReduceTransparency = true;
                           Environment::adjust(shown, solid);
                           return shown;
                         }),
                         ViewState{}));
  // Uses threeVotesModel, not fullVoteModel, so all votes are given but no confirmation is set.
  // The lambda is needed because a function with a default argument does not convert to a maker
  // that takes none.
  scenes.push_back(scene("redesign-vote-home-used", DemoScene::defaultSize,
                         libraryRoot(DemoFixtures::baseState(), [] { return threeVotesModel(); }),
                         DemoFixtures::baseState()));
  return scenes;
}

std::vector<DemoScene> DemoScenes::vote() {
  // The list is made on the first call and copied out after that. The vote models are not part of
  // it: the closures make them when a root is built, so the boards are dated at that moment.
  static const std::vector<DemoScene> scenes = [] {
    const DemoScene::Size sheet{VoteSheet::width, 720};
    std::vector<DemoScene> made;
    made.push_back(scene("vote-board", sheet, sheetRoot([] { return voteLineModel(false); }),
                         DemoFixtures::baseState()));
    made.push_back(scene("vote-voted", sheet, sheetRoot([] { return voteLineModel(true); }),
                         DemoFixtures::baseState()));
    made.push_back(scene("vote-search", sheet,
                         sheetRoot([] { return voteLineModel(false); }, "deep rock",
                                   voteSearchResults()),
                         DemoFixtures::baseState()));
    // The state is made twice from the same function: the root keeps one for the window, the scene
    // carries the other. Both must describe the same library and selection.
    made.push_back(scene("home-vote-line", DemoScene::defaultSize,
                         libraryRoot(voteLineState(), [] { return voteLineModel(false); }),
                         voteLineState()));
    made.push_back(scene("home-vote-line-voted", DemoScene::defaultSize,
                         libraryRoot(voteLineState(), [] { return voteLineModel(true); }),
                         voteLineState()));
    // Takes the closure out of the finished root and wraps it, so the screenshot files exist
    // before the page is built. std::get needs the root to hold Content, which libraryRoot
    // guarantees.
    const DemoRootKind played =
        libraryRoot(shortPlayState(), [] { return voteLineModel(false); });
    made.push_back(scene("played-short-first-steam", DemoScene::defaultSize,
                         DemoRootKind::content([make = std::get<DemoRootKind::Content>(
                                                    played.value)
                                                    .make](QWidget* parent) {
                           // The page reads its screenshots from their files.
                           ScreenshotsDemo::writeFiles(3);
                           return make(parent);
                         }),
                         shortPlayState()));
    return made;
  }();
  return scenes;
}

// VoteCapsuleGallery.

namespace {

// The rows below fill these fields by position, so their order is part of the table: {"Keyboard
// focus", true, false, true} is labeled, not hovered and focused. Fields left out keep the
// defaults.
struct CapsuleRow {
  const char* caption;
  bool labeled = true;
  bool hover = false;
  bool focused = false;
  // 0: two votes; 1: nothing known; 2: all three votes.
  int model = 0;
};

// The size has to match the number of rows. A larger one would add rows with a null caption, from
// which captions() cannot make a string.
constexpr std::array<CapsuleRow, 7> capsuleRows{{
    {"With days left"},
    {"No round known (offline)", true, false, false, 1},
    {"All three votes given", true, false, false, 2},
    {"Narrow bar", false},
    {"Under the pointer", true, true},
    {"Keyboard focus", true, false, true},
    {"Seal alone, keyboard focus", false, false, true},
}};

// Kind 1 is a demo model with nothing set, which stands for being offline. A kind other than 1 or
// 2 falls back to the two-vote model.
std::shared_ptr<LiveVoteModel> capsuleModel(int kind) {
  if (kind == 1) return DemoScenes::demoVoteModel();
  if (kind == 2) return DemoScenes::threeVotesModel();
  return DemoScenes::voteModel(false);
}

// One of the gallery's two halves, on its gradient.
class CapsulePanel final : public QWidget {
 public:
  // Both halves run through the same rows and differ only in object name and gradient, so a state
  // can be compared across them side by side.
  CapsulePanel(bool bright, QWidget* parent) : QWidget(parent), bright_(bright) {
    setObjectName(bright ? "voteCapsulesBright" : "voteCapsulesDark");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    for (const CapsuleRow& row : capsuleRows) {
      auto* line = new QWidget(this);
      auto* layout = new QHBoxLayout(line);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(16);
      auto* chipFrame = new QWidget(line);
      // A fixed caption width lines up the buttons: each starts 24 + 190 + 16 = 230 pixels from
      // the panel's left edge, however long its caption is.
      chipFrame->setFixedWidth(190);
      auto* chipLayout = new QHBoxLayout(chipFrame);
      chipLayout->setContentsMargins(0, 0, 0, 0);
      chipLayout->addWidget(new CaptionChip(row.caption, chipFrame), 0,
                            Qt::AlignLeft | Qt::AlignVCenter);
      layout->addWidget(chipFrame);
      VoteViewCalls calls;
      calls.vote = capsuleModel(row.model);
      calls.demo = true;
      auto* button = new TopBarVoteButton(std::move(calls), row.labeled, true, line);
      // The hover and focus looks are forced from the table, since several rows need them at once
      // and a picture has no real pointer or key press.
      button->setForced(row.hover, row.focused);
      layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignVCenter);
      layout->addStretch(1);
      column->addWidget(line);
    }
    column->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient gradient;
    if (bright_) {
      gradient = QLinearGradient(rect().topLeft(), rect().bottomRight());
      gradient.setColorAt(0, Qt::white);
      gradient.setColorAt(1, QColor::fromRgbF(1, 0.96f, 0.86f));
    } else {
      gradient = QLinearGradient(rect().topLeft(), rect().bottomLeft());
      gradient.setColorAt(0, QColor::fromRgbF(0.1f, 0.17f, 0.24f));
      gradient.setColorAt(1, qColor(Brand::canvasColor));
    }
    painter.fillRect(rect(), gradient);
  }

 private:
  // The small caption beside each state.
  class CaptionChip final : public QWidget {
   public:
    CaptionChip(const char* text, QWidget* parent) : QWidget(parent) {
      auto* layout = new QHBoxLayout(this);
      layout->setContentsMargins(6, 2, 6, 2);
      layout->addWidget(new TextBlock(localized(text), {.font = TextStep::caption.font(),
                                                        .color = Brand::creamColor, .maxLines = 1},
                                      this));
    }

   protected:
    // Draws its own plate in the canvas colour, so the cream text does not sit directly on the
    // near-white gradient of the bright half.
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(qColor(Brand::canvasColor));
      painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
  };

  bool bright_;
};

// Names the look of the whole gallery. It starts empty; recaption fills in the text, then sizes
// and places it.
class CaptionCapsule final : public QWidget {
 public:
  explicit CaptionCapsule(QWidget* parent) : QWidget(parent) {
    setObjectName("voteCapsuleCaption");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    text_ = new TextBlock({}, {.font = TextStep::caption.font(), .color = Brand::creamColor,
                               .maxLines = 1},
                          this);
    layout->addWidget(text_);
  }
  TextBlock* text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::canvasColor));
    // A radius of half the height turns the ends into half circles: 12 for a capsule 24 high.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }

 private:
  TextBlock* text_;
};

}  // namespace

VoteCapsuleGallery::VoteCapsuleGallery(QWidget* parent) : QWidget(parent) {
  setObjectName("voteCapsuleGallery");
  // The gallery holds the keyboard focus itself, so that only the rows that force it show a
  // ring, never the first button the window would give it to.
  setFocusPolicy(Qt::StrongFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Equal stretch with no spacing or margins splits the width in half, 440 pixels each in the 880
  // wide scene.
  row->addWidget(new CapsulePanel(true, this), 1);
  row->addWidget(new CapsulePanel(false, this), 1);
  // Left out of the layout so that it can lie over the dividing line of the panels; recaption
  // positions it by hand.
  capsule_ = new CaptionCapsule(this);
  recaption();
}

// Returns the captions as written in the table, while the chips show them through localized().
std::vector<std::string> VoteCapsuleGallery::captions() {
  std::vector<std::string> all;
  for (const CapsuleRow& row : capsuleRows) all.push_back(row.caption);
  return all;
}

// Both parts can apply, in this order: "Vote capsule, Reduce Transparency, Increase Contrast".
std::string VoteCapsuleGallery::caption(bool solid, bool highContrast) {
  std::string text = localized("Vote capsule");
  if (solid) text += localized(", Reduce Transparency");
  if (highContrast) text += localized(", Increase Contrast");
  return text;
}

void VoteCapsuleGallery::recaption() {
  const Environment environment = Environment::of(this);
  // The header knows the capsule only as a QWidget because its class is local to this source. The
  // cast holds as long as the constructor alone assigns capsule_.
  auto* shown = static_cast<CaptionCapsule*>(capsule_);
  shown->text()->setText(caption(environment.solidGlass(), environment.highContrast()));
  // The size must be settled before the move, which uses the new height: in a gallery 440 high, a
  // capsule of 24 lands at y = 440 - 24 - 24 = 392.
  shown->adjustSize();
  shown->move(24, height() - 24 - shown->height());
  shown->raise();
}

// The base class handles the event first, and its result is returned unchanged. The caption is
// then redone for what can alter its text or place: a new environment, a new height, or being
// shown, since the constructor placed it before the final size was known.
bool VoteCapsuleGallery::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == Environment::changedEvent() || event->type() == QEvent::Resize ||
      event->type() == QEvent::Show)
    recaption();
  if (event->type() == QEvent::Show) setFocus(Qt::OtherFocusReason);
  return handled;
}

}  // namespace ombrel
