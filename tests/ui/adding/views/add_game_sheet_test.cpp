#include "ui/adding/add_game_sheet.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <deque>
#include <fstream>

#include "support/qt/qt_testing.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::qtApp;
using testing::savePicture;

// Answers each question with the next path it holds.
class QueuedPicker final : public FilePicker {
 public:
  void choose(const Request& request, Answer answer) override {
    asked.push_back(request);
    std::optional<fs::path> next;
    if (!answers.empty()) next = answers.front(), answers.pop_front();
    answer(next);
  }
  std::deque<fs::path> answers;
  std::vector<Request> asked;
};

class OneGameService final : public AddGameService {
 public:
  std::vector<ImportCandidateItem> importCandidates() const override { return {}; }
  std::vector<ProgramCandidate> programs(const fs::path& folder, std::stop_token) override {
    return {ProgramCandidate{folder / "game.exe", 10, 1, std::nullopt, false}};
  }
  std::vector<ProgramCandidate> runInstaller(const fs::path&, const std::string&,
                                             std::stop_token) override {
    return {};
  }
  std::string addGame(const std::string& name, const fs::path&, const fs::path&, bool,
                      std::stop_token) override {
    names.push_back(name);
    return "game-1";
  }
  void bringOver(const std::vector<std::string>&) override {}
  ImportFolderItems lookInFolder(const fs::path&, const std::optional<std::string>&,
                                 std::stop_token) override {
    return {};
  }
  std::vector<std::string> names;
};

QPushButton* buttonNamed(QWidget& sheet, const char* label) {
  return sheet.findChild<QPushButton*>(QString::fromUtf8(label));
}

TEST(AddGameSheet, AddsAGameFolderFromTheChooserToTheDoneStep) {
  qtApp();
  testing::TempDir dir;
  fs::create_directories(dir / "Knights_of_Old");
  ManualMainQueue main;
  auto service = std::make_shared<OneGameService>();
  auto picker = std::make_shared<QueuedPicker>();
  picker->answers = {dir / "Knights_of_Old"};
  bool closed = false;
  AddGameSheet::Inputs in;
  in.actions.service = service;
  in.picker = picker;
  in.environment.main = &main;
  in.environment.spawn = [](std::function<void()> work) { work(); };
  in.environment.dataRoot = dir / "data";
  in.close = [&] { closed = true; };
  AddGameSheet sheet(in);
  savePicture(sheet, "add_game_sheet_chooser");

  buttonNamed(sheet, "Choose a game folder…")->click();
  ASSERT_EQ(picker->asked.size(), 1u);
  EXPECT_EQ(picker->asked[0].kind, FilePicker::Request::Kind::openFolder);
  main.drain();
  EXPECT_EQ(sheet.flow().step.kind, AddGameFlow::StepKind::programs);
  ASSERT_NE(sheet.findChild<QListWidget*>("programs"), nullptr);
  savePicture(sheet, "add_game_sheet_programs");
  buttonNamed(sheet, "Continue")->click();
  auto* name = sheet.findChild<QLineEdit*>("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "Knights of Old");
  savePicture(sheet, "add_game_sheet_name");
  // What the player types is the name the game is added under, trimmed.
  name->setText("  Old Knights ");
  emit name->textEdited(name->text());
  buttonNamed(sheet, "Add Game")->click();
  main.drain();
  EXPECT_EQ(service->names, std::vector<std::string>{"Old Knights"});
  EXPECT_EQ(sheet.flow().step, (AddGameFlow::Step{AddGameFlow::StepKind::done, "game-1"}));
  buttonNamed(sheet, "Done")->click();
  EXPECT_TRUE(closed);
}

TEST(AddGameSheet, ShowsWhyAChosenFileCannotBeUsed) {
  qtApp();
  testing::TempDir dir;
  std::ofstream(dir / "notes.txt") << "words";
  ManualMainQueue main;
  auto picker = std::make_shared<QueuedPicker>();
  picker->answers = {dir / "notes.txt"};
  AddGameSheet::Inputs in;
  in.actions.service = std::make_shared<OneGameService>();
  in.picker = picker;
  in.environment.main = &main;
  in.environment.spawn = [](std::function<void()> work) { work(); };
  AddGameSheet sheet(in);
  buttonNamed(sheet, "Run an installer…")->click();
  auto* message = sheet.findChild<QLabel*>("message");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text().toStdString(),
            "“notes.txt” isn’t a Windows installer. Choose an .exe or .msi file.");
  savePicture(sheet, "add_game_sheet_refusal");
}

}  // namespace
}  // namespace ombrel
