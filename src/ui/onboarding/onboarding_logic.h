// What the onboarding pages decide without drawing anything: the step texts and the way
// between steps, the machine check's rows, the sources page's offers and notes, the set-up
// page's rows and progress, and the backdrop's drift and cover wall geometry. Every
// function here is a pure function of the view state and its arguments.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/date.h"
#include "model/view/onboarding_source.h"
#include "model/view/view_state.h"

namespace ombrel {

namespace OnboardingLayout {

inline constexpr double pageWidth = 600;
inline constexpr double leadingInset = 92;
inline constexpr double labelWidth = 96;
inline constexpr int stepCount = 4;

enum class RailState { done, current, upcoming };
RailState railState(int step, int shown);

std::string stepTitle(int step);
// "Before you start" without a step, else "Step n of 4".
std::string stepCaption(std::optional<int> step);
// "Step 2 of 4, Your computer".
std::string stepAccessibilityLabel(int step);
// Where Back leads from a step; none where the page has no Back.
std::optional<OnboardingState> backTarget(OnboardingState from, bool appBusy);

}  // namespace OnboardingLayout

namespace OnboardingMotion {

// The target is not before the shown step.
bool isForward(OnboardingState from, OnboardingState to);
// The step the rail starts from: the one the player came from.
int railStart(int current, bool forward);

}  // namespace OnboardingMotion

namespace OnboardingFlow {

// Skip shows on the first pages, and on the machine check unless it found the
// 64-bit Windows support missing.
bool showsSkip(OnboardingState shown, std::optional<bool> rosetta);
// Some app-wide work is under way (Back then stays away from the machine check).
bool appBusy(const ViewState& view);
// The welcome page's second line speaks of the experimental DirectX 12 support.
bool tryDirectX12(const ViewState& view);
// The rail's spoken value: "40 percent"; empty without progress.
std::string percentValue(std::optional<double> progress);
// "40%".
std::string percentText(double progress);

}  // namespace OnboardingFlow

// The welcome page's three support lines.
struct WelcomeLine {
  enum class Kind { works, partly, never };
  Kind kind = Kind::works;
  std::string sentence{};
  bool operator==(const WelcomeLine&) const = default;
};
std::vector<WelcomeLine> welcomeLines(bool tryDirectX12);

// One row of the machine check.
struct MacRow {
  enum class Mark { ok, warning, blocked };
  enum class Style { heading, body };
  std::string label{};
  std::optional<Mark> mark{};
  std::string value{};
  Style style = Style::body;
  std::vector<std::string> notes{};
  // The "What's next" sentence of the missing Rosetta row.
  std::optional<std::string> nextLine{};
  bool checkAgain = false;
  bool operator==(const MacRow&) const = default;
};

namespace MacCheckStep {

bool installingRosetta(const ViewState& view);
bool rosettaFailed(const ViewState& view);
std::vector<MacRow> rows(const ViewState& view, bool askedForRosetta);
// The page's one button: Install Rosetta while it is missing, else Continue.
struct Action {
  bool installRosetta = false;
  bool enabled = true;
  bool operator==(const Action&) const = default;
};
Action action(const MacCheck& check);

}  // namespace MacCheckStep

namespace SourcesStep {

struct Found {
  int count = 0;
  std::optional<bool> sameVolume{};
  std::vector<Store> stores{};
  bool operator==(const Found&) const = default;
};

// Why a store can't be set up now, as the library's notes say it.
using BlockingIssue = std::function<std::optional<Issue>(const StoreItem&)>;

std::vector<OnboardingSource> offered(const ViewState& view);
std::map<OnboardingSource, Found> found(const ViewState& view);
std::map<OnboardingSource, Issue> blocked(const ViewState& view, const BlockingIssue& blocking);
std::string storeDetail(OnboardingSource source, bool globalAndChina);
std::string foundText(int count, std::optional<bool> sameVolume);
std::vector<Store> storesToSetUp(const Found& found, const std::set<OnboardingSource>& chosen,
                                 const ViewState& view);
std::string importDetail(const Found& found, const std::string& app,
                         const std::set<OnboardingSource>& chosen, const ViewState& view);
std::string installersLine();
std::string signInLine(bool anyAddOn);
// The footer under the list.
std::string footer(const std::vector<OnboardingSource>& offered);

}  // namespace SourcesStep

namespace SetupStep {

struct Row {
  struct Status {
    enum class Kind { working, failed, ready, needsYou, waiting, info };
    Kind kind = Kind::waiting;
    std::optional<double> fraction{};
    std::optional<Issue> issue{};
    bool operator==(const Status&) const = default;
  };
  std::string id{};
  std::string label{};
  std::string text{};
  std::optional<std::string> detail{};
  Status status{};
  std::optional<Store> installer{};
  std::optional<Store> opener{};
  bool storeReady = false;
  std::optional<Date> startedAt{};
  std::optional<std::string> signInNote{};
  bool signInBlocked = false;
  bool operator==(const Row&) const = default;
};

std::vector<Row> rows(const ViewState& view, const std::set<OnboardingSource>& chosen,
                      const SourcesStep::BlockingIssue& blocking = {});
std::optional<Store> storeToOpen(const std::vector<Row>& rows);
std::optional<double> progress(const std::vector<Row>& rows);
// Empty below 20 seconds, then the kit's elapsed format.
std::string elapsedText(double seconds);

}  // namespace SetupStep

namespace OnboardingDrift {

inline constexpr double halfCycle = 38;
inline constexpr double span = 604'800;

// Seconds that count only while it runs.
struct Clock {
  double elapsed = 0;
  std::optional<Date> runningSince;

  void set(bool running, Date at);
  double time(Date at) const;
  double phase(Date at) const;
  bool operator==(const Clock&) const = default;
};

// 0 at rest, 1 at the half cycle, smoothed at both turns.
double phase(double time);
// Scaled about the centre from 1.03 to 1.09 and slid up and left as the phase grows.
QTransform transform(double phase, QSizeF size);

}  // namespace OnboardingDrift

namespace OnboardingStageRules {

// The wall drifts only on a page that allows it, without Reduce Motion, outside demo scenes,
// while the window is shown and the computer is not saving power.
bool isDrifting(bool stepAllowsDrift, bool reduceMotion, bool demoScene, bool windowShown,
                bool lowPower);
QRectF glowRect(QSizeF stage);
// The right-hand fade's end opacity.
double fadeEnd(bool highContrast);

}  // namespace OnboardingStageRules

struct OnboardingWallLayout {
  static constexpr QSizeF tile{170, 255};
  static constexpr double gap = 18;
  static constexpr double tiltDegrees = -9;
  static constexpr double columnOffsets[4] = {0, -90, -40, -130};
  static constexpr int maxColumns = 20;
  static constexpr int maxRows = 13;
  static constexpr double fadeWidth = 260;
  static constexpr double pageEdge = 716;

  QSizeF size;

  int columns() const;
  int rows() const;
  QSizeF contentSize() const;
  QPointF center() const;
  static int index(int column, int row, int count);
  bool operator==(const OnboardingWallLayout&) const = default;
};

namespace OnboardingWall {

// The catalogue's games by number, one game per picture; label covers are never merged.
std::vector<GameItem> choose(const GameList& games);

}  // namespace OnboardingWall

}  // namespace ombrel
