/*
 * Shows a view state as plain text that can be selected, and keeps it current. A change in the
 * model's view or in the environment leads to refresh(), which picks the state and its label with
 * source(), adds the display settings with header(), and has lines() spell everything out before
 * the label is updated. Those helpers use no member of the widget, so they can turn a state into
 * text without one on screen.
 */
#include "demo/view_state_dump.h"

#include <fmt/format.h>

#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/issue_code.h"
#include "base/paths.h"
#include "demo/view_state_notation.h"
#include "model/app_model.h"
#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

// " · ": a space, a middle dot and a space.
constexpr std::string_view dot = " \u00B7 ";
constexpr std::string_view openQuote = "\u201C";
constexpr std::string_view closeQuote = "\u201D";
constexpr std::string_view arrow = "\u2192";

constexpr FontToken dumpFont{11, FontWeight::regular, FontDesign::monospaced};
// In QMargins order, left, top, right, bottom: the 44 is the space above the text.
constexpr QMargins dumpPadding{28, 44, 28, 28};

// An empty text prints as nothing, which keeps it apart from an absent one, printed as "nil".
std::string orNil(const std::optional<std::string>& text) { return text ? *text : "nil"; }

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    if (index > 0) text += separator;
    text += parts[index];
  }
  return text;
}

// With no default case, a compiler that checks enum switches can point out a preset added later;
// until it has a case its title is empty.
std::string presetTitle(DebugPreset preset) {
  switch (preset) {
    case DebugPreset::crashes:
      return "Crash logging";
    case DebugPreset::graphics:
      return "Graphics logging";
    case DebugPreset::store:
      return "Store logging";
  }
  return "";
}

// Two digits are the least width, not a limit: 7 prints as 07 and 123 in full. The CrossOver and
// closing parts appear only when set, so the number of dots differs between games.
std::string gameLine(const GameItem& game) {
  std::string line = "  " + fmt::format("{:02d}", game.number) + " " + game.id + " " +
                     std::string(openQuote) + game.title + std::string(closeQuote) + " " +
                     DumpNotation::of(game.origin) + " " +
                     (game.store ? DumpNotation::of(*game.store) : "nil");
  line += std::string(dot) + DumpNotation::of(game.support);
  line += std::string(dot) + DumpNotation::of(game.state);
  line += std::string(dot) + DumpNotation::of(game.primary);
  line += std::string(dot) + (game.inLibrary ? "library" : "catalog");
  if (game.crossOver)
    line += std::string(dot) + "from " + game.crossOver->app + " " + game.crossOver->bottle;
  if (game.closingSince)
    line += std::string(dot) + "closing since " + DumpNotation::date(*game.closingSince);
  return line;
}

}  // namespace

ViewStateDump::ViewStateDump(std::shared_ptr<AppModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  setAccessibleName(QStringLiteral("View state"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page follows the viewport's width, which together with the label's word wrap breaks long
  // lines; with the horizontal bar off they could not be scrolled to.
  scroll->setWidgetResizable(true);
  // A bar that came and went could change the viewport's width, and the line breaks with it.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The canvas behind comes from the demo root.
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* page = new QWidget(scroll);
  page->setAutoFillBackground(false);
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(dumpPadding);
  text_ = new QLabel(page);
  // Game titles and messages are shown literally; with automatic detection, text that looks like
  // markup could be rendered as rich text.
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setFont(qFont(dumpFont));
  QPalette colours = text_->palette();
  colours.setColor(QPalette::WindowText, qColor(Brand::creamColor));
  text_->setPalette(colours);
  text_->setAccessibleName(QStringLiteral("View state"));
  pageLayout->addWidget(text_);
  // Takes up the spare height, so a short dump stays at the top.
  pageLayout->addStretch(1);
  scroll->setWidget(page);
  layout->addWidget(scroll);

  if (model_) {
    // The callback holds the widget weakly, so a change that arrives after the widget is gone does
    // nothing.
    QPointer<ViewStateDump> self(this);
    model_->view.subscribe([self](const ViewState&) {
      if (self) self->refresh();
    });
  }
  // Fills the label without waiting for a change. With no model it returns at once and the label
  // stays empty.
  refresh();
}

// The order of the tests matters. A demo's state is shown as it is, even when it equals a default
// one; outside a demo, a view equal to a default ViewState is taken as not filled yet, and a state
// is built from the model instead. The label says which of the three was used.
ViewStateDump::Source ViewStateDump::source(AppModel& model) {
  if (model.isDemo) return {model.view.get(), "demo scene"};
  if (model.view.get() == ViewState{}) return {ViewState::build(model), "ViewState.live(model)"};
  return {model.view.get(), "model.view"};
}

// A setting that is not known prints like one that is off: nothing is added to the label.
std::string ViewStateDump::header(const std::string& label, std::optional<bool> highContrast,
                                  std::optional<bool> reduceMotion) {
  std::string text = label;
  if (highContrast.value_or(false)) text += std::string(dot) + "contrast";
  if (reduceMotion.value_or(false)) text += std::string(dot) + "reduce motion";
  return text;
}

std::string ViewStateDump::loggingNote(const DebugLoggingPlan& plan) {
  const std::string title = presetTitle(plan.preset);
  // Only exactly 1 takes the singular wording; 3 gives "Store logging is on for 3 more sessions."
  // and 0 would read as a plural too.
  if (plan.sessionsLeft == 1)
    return title + " is on for one more session. It turns itself off after that.";
  return title + " is on for " + std::to_string(plan.sessionsLeft) +
         " more sessions. It turns itself off after that.";
}

std::vector<std::string> ViewStateDump::lines(const ViewState& state, const std::string& header) {
  return lines(state, header, Paths::dataRoot());
}

// Games, stores, activities and issues keep the order they have in the state, so a change of order
// shows in the dump. Section headings are printed for empty lists too, as in "games (0)", and the
// empty elements become blank lines once joined.
std::vector<std::string> ViewStateDump::lines(const ViewState& state, const std::string& header,
                                              const std::filesystem::path& dataRoot) {
  using namespace DumpNotation;
  // A std::string rather than the view, because a literal and a string_view can't be joined with
  // +.
  const std::string d(dot);
  std::vector<std::string> out;
  out.push_back("ViewState" + d + header + d + "data " + dataRoot.string());
  out.emplace_back();
  out.push_back("selected " + orNil(state.selectedID) + d + "onboarding " + of(state.onboarding) +
                d + "crossOver " + std::to_string(state.crossOverCount));
  out.push_back("update " + of(state.update));
  out.push_back("engine " + orNil(state.engine.version) + d + "previous " +
                orNil(state.engine.previousVersion) + d + "features " + of(state.engine.features));
  out.push_back("mac " + of(state.mac));
  out.push_back("ready check " +
                (state.readyCheck ? joined(state.readyCheck->detailLines(), "; ") : "nil") + d +
                "logging " + (state.debugLogging ? loggingNote(*state.debugLogging) : "nil"));
  out.push_back("proxy detection " + of(state.proxyAutoDetect) + d + "mac finds proxy " +
                (state.macFindsProxy ? "true" : "false") + d + "navigation " +
                (state.navigation ? of(*state.navigation) : "nil"));
  out.emplace_back();
  out.push_back("games (" + std::to_string(state.games.size()) + ")");
  for (const GameItem& game : state.games) out.push_back(gameLine(game));
  out.emplace_back();
  out.push_back("stores");
  for (const StoreItem& store : state.stores)
    out.push_back("  " + std::string(rawValue(store.store)) + " " + of(store.state));
  out.push_back("activities");
  for (const ActivityItem& activity : state.activities) {
    // A fraction of zero prints as a number; "nil" means the activity has none.
    out.push_back("  " + activity.id + " " + of(activity.scope) + " " + std::string(openQuote) +
                  activity.title + std::string(closeQuote) + " " +
                  (activity.fraction ? number(*activity.fraction) : "nil"));
  }
  out.push_back("issues");
  for (const Issue& issue : state.issues) {
    out.push_back("  " + issue.id + " " + std::string(rawValue(issue.code)) + " " +
                  of(issue.scope) + " " + std::string(openQuote) + issue.message +
                  std::string(closeQuote) + " " + std::string(arrow) + " " + of(issue.recovery));
  }
  return out;
}

QString ViewStateDump::text() const { return text_->text(); }

// The event still goes on to QWidget after the refresh, so the base class's own handling is kept.
bool ViewStateDump::event(QEvent* event) {
  if (event->type() == Environment::changedEvent()) refresh();
  return QWidget::event(event);
}

void ViewStateDump::refresh() {
  if (!model_ || text_ == nullptr) return;
  const Source from = source(*model_);
  // Read afresh on each refresh, so the heading follows the settings in force where the widget now
  // sits.
  const Environment environment = Environment::of(this);
  const std::vector<std::string> all = lines(
      from.state, header(from.label, environment.demoHighContrast, environment.demoReduceMotion));
  const QString next = QString::fromStdString(joined(all, "\n"));
  // Unchanged text leaves the label alone, along with any selection the reader has made in it.
  if (next == text_->text()) return;
  text_->setText(next);
}

}  // namespace ombrel
