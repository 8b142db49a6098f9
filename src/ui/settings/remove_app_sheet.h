// The sheet that removes the app: keep the games or remove everything, what goes to the Trash
// and what stays with the space each part takes, the saves backup that runs first and any
// save folder it can't cover. It moves nothing itself: confirming hands the removal to the
// model, which ends the process when it succeeds; one that left something where it was ends
// on the sheet, which says what stayed and quits when asked. Main thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/app_removal.h"
#include "model/ports/saves_center.h"

class QVBoxLayout;
class QCheckBox;

namespace ombrel {

class AppModel;
class KitButton;

class RemoveAppSheet : public QWidget {
 public:
  static constexpr int width = 520;

  struct Inputs {
    // Required.
    std::shared_ptr<AppModel> model;
    // Closes the sheet.
    std::function<void()> dismiss{};
    // Opens the guide on the web site; nothing when empty.
    std::function<void(const std::string&)> openURL{};
    // Runs the plans' making and each size's measuring away from the main thread; a
    // thread-pool job when empty.
    std::function<void(std::function<void()>)> background{};
    // OmbrelRemoval::size when empty.
    std::function<std::int64_t(const std::filesystem::path&)> measure{};
  };

  explicit RemoveAppSheet(Inputs inputs, QWidget* parent = nullptr);
  ~RemoveAppSheet() override;

  static std::string title(OmbrelRemoval::Choice choice);
  static std::string detail(OmbrelRemoval::Choice choice);
  // The parts of both plans in the order they are measured: every group but games first,
  // each place once, then the places the games choice keeps.
  static std::vector<std::filesystem::path> measuringOrder(const OmbrelRemoval::Plan& everything,
                                                           const OmbrelRemoval::Plan& keepGames);
  // The sum of the places' sizes; none while any is unmeasured.
  static std::optional<std::int64_t> total(
      const std::vector<std::filesystem::path>& places,
      const std::map<std::filesystem::path, std::int64_t>& sizes);

  void choose(OmbrelRemoval::Choice choice);
  void setAcceptGaps(bool accept);
  void confirm();
  void cancel();

  OmbrelRemoval::Choice choice() const { return choice_; }
  bool busy() const;
  // The removal ran and left something where it was: the sheet says what, and its button
  // quits.
  bool finished() const;
  bool canConfirm() const;
  bool acceptGaps() const { return acceptGaps_; }
  const std::optional<std::string>& planProblem() const { return planProblem_; }
  const std::optional<std::string>& problem() const { return problem_; }
  const std::map<std::filesystem::path, std::int64_t>& sizes() const { return sizes_; }
  const std::map<OmbrelRemoval::Choice, SavesCenter::RemovalSaves>& savesPlans() const {
    return savesPlans_;
  }
  // Every line the sheet shows now, top to bottom, for tests.
  std::vector<std::string> shownLines() const;
  QCheckBox* gapsBox() const { return gapsBox_; }
  KitButton* confirmButton() const { return confirm_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void loadPlans();
  void takePlans(const std::map<OmbrelRemoval::Choice, OmbrelRemoval::PlanResult>& made);
  void loadSavesPlans(std::function<void()> then = {});
  void measureNext();
  void build();
  void listLines(QVBoxLayout& column, const OmbrelRemoval::Plan& plan);
  void savesLines(QVBoxLayout& column);
  std::optional<OmbrelRemoval::Refusal> refusal() const;

  Inputs in_;
  OmbrelRemoval::Choice choice_ = OmbrelRemoval::Choice::keepGames;
  std::map<OmbrelRemoval::Choice, OmbrelRemoval::Plan> plans_;
  std::optional<std::string> planProblem_;
  std::map<std::filesystem::path, std::int64_t> sizes_;
  std::vector<std::filesystem::path> toMeasure_;
  std::optional<std::string> problem_;
  bool working_ = false;
  std::map<OmbrelRemoval::Choice, SavesCenter::RemovalSaves> savesPlans_;
  bool acceptGaps_ = false;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  QCheckBox* gapsBox_ = nullptr;
  KitButton* cancel_ = nullptr;
  KitButton* confirm_ = nullptr;
  bool rebuildPending_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ombrel
