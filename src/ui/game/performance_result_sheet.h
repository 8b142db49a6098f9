// The sheet of a game's newest recorded performance session: its numbers, its frame-time
// chart and, on request, the session before it beside it; it copies the result as text and
// shows the session's folder. The folders are read and the plots built off the main thread.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ports/performance_records.h"
#include "ui/game/performance_result_text.h"
#include "ui/game/run_card_content.h"

namespace ombrel {

class FrameTimelineChart;
class QuietButton;

class PerformanceResultSheet : public QWidget {
 public:
  static constexpr int sheetWidth = 640;

  struct Inputs {
    std::string gameID;
    // The game's title from the view state; none when the state has no such game.
    std::optional<std::string> title;
    // A demo model reads nothing and opens nothing.
    bool demo = false;
    std::shared_ptr<PerformanceRecords> records;
    std::function<void(const std::filesystem::path&)> showFolder;
    // Shows a written file selected in its folder (the run card's Share).
    std::function<void(const std::filesystem::path&)> showFile;
    std::function<void()> dismiss;
    // Runs file work away from the main thread; a thread of its own when empty.
    std::function<void(std::function<void()>)> background;
    // This computer's facts from the view state, for the run card.
    MacCheck mac;
  };

  // A demo scene's sheet: fixed captures and timelines, nothing read.
  struct Fixed {
    RecordedCapture current;
    std::optional<RecordedCapture> previous;
    std::string mac;
    bool comparing = false;
    CaptureTimeline timeline;
    CaptureTimeline previousTimeline;
  };

  struct Found {
    std::optional<RecordedCapture> current;
    std::optional<RecordedCapture> previous;
    std::string mac;
    bool operator==(const Found&) const = default;
  };

  explicit PerformanceResultSheet(Inputs inputs, QWidget* parent = nullptr);
  PerformanceResultSheet(Inputs inputs, const Fixed& fixed, QWidget* parent = nullptr);

  // The first background step: the two newest captures and the machine's description.
  static Found findCaptures(const PerformanceRecords& records, const std::string& gameID);

  const std::optional<RecordedCapture>& current() const { return found_.current; }
  const std::optional<RecordedCapture>& previous() const { return found_.previous; }
  bool comparing() const { return comparing_; }
  bool plotsLoaded() const { return plotsLoaded_; }
  const PerformanceResult::Plots& plots() const { return plots_; }
  QString headerTitle() const;
  // Label and values of each metric row, as shown.
  std::vector<std::vector<QString>> rows() const;
  // Null while no plot is drawn.
  FrameTimelineChart* chart() const { return chart_; }
  // The notes under the chart, as shown.
  std::vector<QString> notes() const;
  // Whether the newest session counted any frame; without one the sheet says nothing was
  // recorded, drops its "Measured with…" line and offers neither copy, files, compare nor share.
  bool recorded() const;
  // The header's "Measured with…" line.
  QWidget* detail() const { return detail_; }
  QuietButton* copyButton() const { return copy_; }
  QuietButton* filesButton() const { return files_; }
  QuietButton* compareButton() const { return compare_; }

  void toggleComparing();
  // Puts the report on the clipboard; false without a recorded session.
  bool copyText();
  // The run card of the current session; none without frames or a frame rate.
  std::optional<RunCardContent> runCardContent() const;
  QuietButton* shareButton() const { return share_; }
  void showFiles();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  void load();
  void captured(Found found);
  void plotted(PerformanceResult::Plots plots);
  void rebuild();
  void runInBackground(std::function<void()> work);

  Inputs inputs_;
  Found found_;
  QuietButton* share_ = nullptr;
  bool comparing_ = false;
  bool plotsLoaded_ = false;
  PerformanceResult::Plots plots_;
  QWidget* body_ = nullptr;
  QWidget* detail_ = nullptr;
  FrameTimelineChart* chart_ = nullptr;
  QuietButton* copy_ = nullptr;
  QuietButton* files_ = nullptr;
  QuietButton* compare_ = nullptr;
  std::vector<QString> notes_;
  std::vector<std::vector<QString>> rows_;
};

}  // namespace ombrel
