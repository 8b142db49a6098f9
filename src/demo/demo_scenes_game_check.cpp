#include <QPainter>
#include <QVBoxLayout>

#include "core/catalog.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "ui/game/game_check_sheet.h"
#include "ui/kit/tokens.h"

// The game check sheet with a text already typed for each kind of answer: the sheet works the
// answer out itself from the bundled database, the catalogue and a fixed board of players'
// reports. A demo sheet asks Steam nothing; the lookup scene starts with Steam's answer given.
namespace ombrel {
namespace {

class Panel : public QWidget {
 public:
  Panel(QWidget* sheet, QWidget* parent) : QWidget(parent) {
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

// One game on the board: Overwatch, with answers from four chips.
std::shared_ptr<const PlayerReportBoard> gameCheckBoard() {
  PlayerReportBoard::Game overwatch;
  overwatch.great = 41;
  overwatch.playable = 6;
  overwatch.problems = 2;
  overwatch.last = 1'790'900'000;
  overwatch.chips = {{"Ryzen 7", 12, 1, 0}, {"Core i5", 9, 3, 1}, {"Core i7", 8, 0, 0}, {"Ryzen 5", 12, 2, 1}};
  return std::make_shared<FixedPlayerReportBoard>(
      std::vector<FixedPlayerReportBoard::Row>{{2357570, overwatch}});
}

GameCheckSheetModel::Sources demoSources() {
  const ViewState base = DemoFixtures::baseState();
  GameCheckSheetModel::Sources sources;
  sources.catalog = *Catalog::profiles();
  sources.db = CompatDB::bundledShared();
  sources.board = gameCheckBoard();
  sources.mac = base.mac;
  sources.engine = base.engine;
  sources.demo = true;
  return sources;
}

// Steam's page of Content Warning, answered against the scenes' index.
GameCheckLookup steamLookupAnswer() {
  const SteamStoreAPI::AppDetails details{.appID = 2881650,
                                          .found = true,
                                          .name = "Content Warning",
                                          .linuxVersion = false,
                                          .directX = 11,
                                          .drmNotice = std::nullopt,
                                          .fetchedAt = DemoFixtures::now()};
  const GameCheckSheetModel::Built built = GameCheckSheetModel::build(demoSources());
  return GameCheckLookup::answered(GameCheck::Answer::forSteam(details, built.index, built.context));
}

DemoRootKind root(std::optional<std::string> query, bool steamLookup) {
  return DemoRootKind::content([=](QWidget* parent) -> QWidget* {
    GameCheckSheet::Inputs inputs;
    inputs.query = query;
    inputs.lookup = steamLookup ? steamLookupAnswer() : GameCheckLookup::idle();
    inputs.demo = true;
    GameCheckSheet::Calls calls;
    calls.sources = demoSources;
    auto* sheet = new GameCheckSheet(std::move(inputs), std::move(calls));
    sheet->build();
    return new Panel(sheet, parent);
  });
}

}  // namespace

// Made anew on each call.
std::vector<DemoScene> DemoScenes::gameCheck() {
  const ViewState base = DemoFixtures::baseState();
  const DemoScene::Size size{640, 700};
  return std::vector<DemoScene>{
      planned("game-check-r2-empty", size, root(std::nullopt, false), base),
      planned("game-check-r2-works", size, root("Overwatch", false), base),
      planned("game-check-r2-matches", size, root("dark souls", false), base),
      planned("game-check-r2-anticheat", size, root("valorant", false), base),
      planned("game-check-r2-link", size,
              root("https://store.steampowered.com/app/1245620/ELDEN_RING/", false), base),
      planned("game-check-r2-typo", size, root("Valorent", false), base),
      planned("game-check-r2-unknown", size, root("Zarnox Tactics", false), base),
      planned("game-check-r2-steam", size, root("content warning", true), base),
  };
}

}  // namespace ombrel
