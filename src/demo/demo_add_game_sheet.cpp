/*
 * Wires one AddGameSheet to fixture answers so its steps can be shown without real jobs or files.
 * The constructor turns the setup into actions and an environment, builds the sheet and drains
 * queue_, so answers to the opening step are already applied when it returns. press() keeps the
 * same pairing of click, then drain.
 */
#include "demo/demo_add_game_sheet.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include "base/paths.h"
#include "ui/view_store.h"

namespace ombrel {

DemoAddGameSheet::DemoAddGameSheet(Setup setup, QWidget* parent) : QWidget(parent) {
  auto service = std::make_shared<FixtureAddGameService>(setup.candidates, setup.programs,
                                                         "user:fixture");
  service->inFolder = setup.inFolder;
  actions_.service = service;
  std::vector<SteamGameResult> results = setup.steamResults;
  if (!results.empty()) {
    actions_.findSteamGames = [results](const std::string&,
                                        AppModel::Answer<std::vector<SteamGameResult>> answer) {
      answer(results, nullptr);
    };
  }
  views_ = new ViewStore(std::make_shared<const ViewState>(setup.state), this);
  AddGameSheet::Inputs in;
  in.start = setup.start;
  in.actions = actions_;
  in.environment.main = &queue_;
  bool hang = setup.jobsHang;
  in.environment.spawn = [hang](std::function<void(std::stop_token)> work) {
    // The work runs inside spawn itself, with a stop token that can't request a stop. A held job
    // is simply dropped.
    if (!hang) work({});
  };
  in.environment.dataRoot = Paths::dataRoot();
  // The scenes' folders are made up: nothing on this machine is listed.
  in.environment.writable = [](const std::filesystem::path&) { return true; };
  in.environment.readable = [](const std::filesystem::path&) { return true; };
  in.environment.installer = [](const std::filesystem::path&) { return true; };
  in.views = views_;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  sheet_ = new AddGameSheet(std::move(in), this);
  column->addWidget(sheet_);
  settle();
}

// QWidget would delete the sheet only after this class's members, queue_ included, were gone.
DemoAddGameSheet::~DemoAddGameSheet() {
  // The sheet goes before the queue its answers would land on.
  delete sheet_;
}

void DemoAddGameSheet::press(const char* name) {
  // An unknown name presses nothing, but the queue is still drained.
  if (auto* button = sheet_->findChild<QAbstractButton*>(QString::fromUtf8(name))) button->click();
  settle();
}

}  // namespace ombrel
