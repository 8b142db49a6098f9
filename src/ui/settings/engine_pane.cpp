/*
 * Draws the engine settings from a snapshot of the model and the preferences. read() gathers the
 * values into Shown, build() keeps them in shown_ and makes a new body from them, and refresh()
 * rebuilds when a new reading differs. The controls write to the model or the preferences and
 * don't change the rows themselves; when the pane follows its sources, the change notice that
 * comes back leads to refresh(). The section builders read shown_ and bundled_, so both have to be
 * set before they run.
 */
#include "ui/settings/engine_pane.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/brand.h"
#include "compat/engine_words.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/ports/ui_preferences.h"
#include "model/view/engine_sources.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/settings_form_parts.h"
#include "ui/settings/settings_window.h"

namespace ombrel {

using namespace settings_form;

namespace {

// Changes a lowercase ASCII first letter and leaves the rest alone: "today" becomes "Today", while
// a text that starts with a digit or an accented letter stays as it is.
std::string capitalized(std::string text) {
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() -= 'a' - 'A';
  return text;
}

// Several releases of one day are told apart by their build numbers.
bool sharesDay(const EngineRelease& release, const std::vector<EngineRelease>& releases) {
  // A version that names no build has no day to share. In the search below, entries with the same
  // runtime version are skipped, so neither the release itself nor a duplicate of it counts as a
  // second build of the day.
  const auto build = EngineWords::Build::fromVersion(release.runtimeVersion);
  if (!build) return false;
  return std::any_of(releases.begin(), releases.end(), [&](const EngineRelease& other) {
    if (other.runtimeVersion == release.runtimeVersion) return false;
    const auto theirs = EngineWords::Build::fromVersion(other.runtimeVersion);
    return theirs && theirs->day == build->day;
  });
}

}  // namespace

// The changing values the rows are drawn from. The defaulted comparison decides whether refresh()
// rebuilds, so a new value shown in a row needs a field here and a line in read(); otherwise its
// change would go unseen.
struct EnginePane::Shown {
  std::optional<std::string> chosenID;
  bool usePrevious = false;
  bool installUpdates = true;
  bool testVersions = false;
  EngineInfo engine;
  bool busy = false;
  std::optional<std::string> feedLine;
  std::vector<EngineRelease> releases;
  bool operator==(const Shown&) const = default;
};

const std::vector<std::string_view>& EnginePane::demoFeatures() {
  static const std::vector<std::string_view> all{EngineFeature::metalFX,
                                                 EngineFeature::lowLatency,
                                                 EngineFeature::rawClicks,
                                                 EngineFeature::pipelineCache,
                                                 EngineFeature::frameSummary,
                                                 EngineFeature::metalFXDLSSExperimental,
                                                 EngineFeature::frameGenerationExperimental,
                                                 EngineFeature::dxmtD3D12Experimental};
  return all;
}

std::vector<std::string> EnginePane::sourceVersions(const std::optional<std::string>& installed,
                                                    const std::optional<std::string>& bundled) {
  return EngineSources::versions(installed, bundled);
}

// Makes the list of versions without touching widgets or the model, in the order of the releases.
// The time is passed in because the name of a build is worded relative to it.
std::vector<EnginePane::Choice> EnginePane::choices(const std::vector<EngineRelease>& releases,
                                                    const EngineInfo& engine,
                                                    const std::optional<std::string>& chosenID,
                                                    const std::optional<std::string>& bundled,
                                                    bool testVersions, Date now) {
  std::vector<Choice> made;
  for (const EngineRelease& release : releases) {
    Choice choice;
    choice.id = release.id;
    choice.title = release.title.empty() ? release.runtimeVersion : release.title;
    // Being in use wins over being chosen. A release that is both reads as in use, and the chosen
    // mark is left for a pick that hasn't taken over yet.
    if (engine.version && *engine.version == release.runtimeVersion)
      choice.mark = Choice::Mark::inUse;
    else if (chosenID && *chosenID == release.id)
      choice.mark = Choice::Mark::chosen;
    // Has to come after the mark is set: a test version that is in use or chosen stays listed with
    // test versions switched off, so the player still sees what is running or about to run.
    if (release.isExperimental() && !testVersions && choice.mark == Choice::Mark::offered) continue;
    std::vector<std::string> words;
    const std::string named =
        EngineWords::name(release.runtimeVersion, sharesDay(release, releases), now);
    // A version that names no build day is already the title.
    if (named != release.runtimeVersion) words.push_back(capitalized(named) + ".");
    if (bundled && *bundled == release.runtimeVersion)
      words.push_back(localized("Comes with %@.", "", {Brand::name}));
    if (release.isExperimental()) words.push_back(localized("A test version."));
    // The sentences are joined with single spaces in the order they were added: the build's name,
    // whether it comes with the app, whether it is a test version. With none of them the detail
    // stays empty.
    for (const std::string& word : words) {
      if (!choice.detail.empty()) choice.detail += " ";
      choice.detail += word;
    }
    // Walks the known labels and not the release's own set, so features appear in the same order
    // on each row and one without a label is left out.
    const EngineFeatures features = release.featureSet();
    for (const auto& [feature, label] : EngineFeature::labels())
      if (features.contains(feature)) choice.features.push_back(localized(label));
    made.push_back(std::move(choice));
  }
  return made;
}

// The model must not be null; it is used at once. Preferences and the bundled version that the
// inputs leave out are taken from the model, before build() because the rows need them.
EnginePane::EnginePane(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), alive_(std::make_shared<bool>(true)) {
  setObjectName(QStringLiteral("enginePane"));
  if (!in_.preferences) in_.preferences = in_.model->ports().uiPreferences;
  bundled_ = in_.bundledVersion;
  if (!bundled_ && in_.model->engineRepair.baseline)
    bundled_ = EngineSources::bundledVersion(in_.model->engineRepair.baseline());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  build();

  if (in_.follow) {
    // The destructor doesn't take these callbacks back, so they may run after the pane is gone.
    // They hold no strong reference to it and check first that it still exists.
    std::weak_ptr<bool> alive = alive_;
    QPointer<EnginePane> self(this);
    auto later = [self, alive] {
      if (alive.expired() || !self || self->refreshPending_) return;
      // Several notices in one turn of the event loop lead to one refresh: the first sets the flag
      // and the others return. Waiting for the next turn also lets the model finish its change
      // before it is read. The timer is bound to the pane and doesn't fire once the pane is
      // destroyed.
      self->refreshPending_ = true;
      QTimer::singleShot(0, self, [self] {
        self->refreshPending_ = false;
        self->refresh();
      });
    };
    in_.model->onChange(later);
    if (in_.preferences) in_.preferences->onChange(later);
  }
}

// Letting go of the marker expires the weak copies in the callbacks right away, while the QPointer
// is cleared only later, in the base class's destructor.
EnginePane::~EnginePane() {
  *alive_ = false;
  alive_.reset();
}

EnginePane::Shown EnginePane::read() const {
  Shown shown;
  AppModel& model = *in_.model;
  const Preferences settings = model.settings();
  shown.chosenID = settings.engineID;
  shown.usePrevious = settings.usePreviousEngine;
  shown.installUpdates = settings.installEngineUpdates;
  shown.testVersions = in_.preferences && in_.preferences->testVersions();
  const std::shared_ptr<const ViewState> view = model.currentView();
  // Busy means that at least one activity in the view is unfinished. It turns off Repair and the
  // Use buttons.
  shown.engine = view->engine;
  shown.busy = std::any_of(view->activities.begin(), view->activities.end(),
                           [](const ActivityItem& item) { return !item.finished; });
  // A finished feed activity counts as none, so the Check Now row goes back to its usual text and
  // its button can be used again.
  if (const std::optional<ActivityItem> feed = model.feedActivity.get(); feed && !feed->finished)
    shown.feedLine = feed->title;
  // A release list given with the inputs replaces the model's, even when it is empty. With neither
  // source the list stays empty and the versions section is left out.
  if (in_.releases)
    shown.releases = *in_.releases;
  else if (model.engineRepair.releases)
    shown.releases = model.engineRepair.releases();
  return shown;
}

// Notices also come for changes this pane doesn't show. Comparing first keeps the widgets, and
// with them the keyboard focus, unless something shown has changed.
void EnginePane::refresh() {
  if (shown_ && *shown_ == read()) return;
  build();
}

void EnginePane::build() {
  // Comes before the section builders, which read shown_ and not the model, so the four sections
  // agree with each other.
  shown_ = std::make_unique<Shown>(read());
  auto* body = new QWidget(this);
  auto* form = new QVBoxLayout(body);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(int(Space::xs));
  buildEngine(*form);
  buildVersions(*form);
  buildUpdates(*form);
  buildSources(*form);
  // The old body is hidden at once but deleted from the event loop, so a control in it whose
  // signal is still being handled isn't destroyed in the middle of its own call.
  if (body_) {
    layout()->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  layout()->addWidget(body);
  body_ = body;
}

// Looks at every depth below the current body. A replaced body that still waits for its deletion
// is not searched, so its rows don't turn up here.
std::vector<SettingsFormRow*> EnginePane::rows() const {
  if (!body_) return {};
  std::vector<SettingsFormRow*> found;
  for (QWidget* child : body_->findChildren<QWidget*>())
    if (auto* row = dynamic_cast<SettingsFormRow*>(child)) found.push_back(row);
  return found;
}

// Adds a header and an empty group to the form and returns the group for the caller to fill. The
// gap above is skipped for the first section, which keeps the pane's top edge flush.
SettingsGroup* EnginePane::group(QVBoxLayout& form, const std::string& header) {
  QWidget* body = form.parentWidget();
  if (form.count() > 0) form.addSpacing(int(Space::m));
  form.addWidget(sectionHeader(header, body));
  form.addSpacing(2);
  auto* made = new SettingsGroup(body);
  form.addWidget(made);
  return made;
}

void EnginePane::buildEngine(QVBoxLayout& form) {
  // The handlers hold the model weakly, so a button or a toggle doesn't keep it alive, and a click
  // after it is gone does nothing.
  std::weak_ptr<AppModel> weak = in_.model;
  SettingsGroup* rows = group(form, localized("Engine"));
  auto* repair = rowButton(localized("Repair…"));
  repair->setEnabled(!shown_->busy);
  QObject::connect(repair, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->repairEngine();
  });
  const EngineInfo& engine = shown_->engine;
  // No version means that no engine is installed yet, and the row says when that happens. The
  // wording for the previous engine needs a version to name, hence the check for both.
  std::string inUse = engine.version ? *engine.version
                                     : localized(
                                           "The engine installs the first time you "
                                           "press Play.");
  if (engine.version && engine.usingPrevious)
    inUse = localized("%@, the previous one.", "", {*engine.version});
  rows->add(new SettingsFormRow(localized("Engine in use"), inUse, repair, SettingsRow::engine));
  rows->add(new SettingsFormRow(
      localized("Previous version"),
      engine.previousVersion ? *engine.previousVersion
                             : localized("None yet. The version before an update is kept here."),
      nullptr));
  rows->add(new SettingsFormRow(
      localized("Use the previous engine"),
      localized("Goes back to the version before the last update."),
      toggle(localized("Use the previous engine"), shown_->usePrevious, [weak](bool on) {
        if (auto model = weak.lock()) {
          // Reads the settings again at the click and changes one field. Writing back the copy
          // from when the row was built would undo other settings changed since then.
          Preferences next = model->settings();
          next.usePreviousEngine = on;
          model->setSettings(std::move(next));
        }
      })));
}

void EnginePane::buildVersions(QVBoxLayout& form) {
  const std::vector<Choice> offered =
      choices(shown_->releases, shown_->engine, shown_->chosenID, bundled_, shown_->testVersions,
              Environment::of(this).now());
  // Returns before group() is called, so an empty list leaves no header behind.
  if (offered.empty()) return;
  SettingsGroup* rows = group(form, localized("Engine versions"));
  TextStyle markStyle;
  markStyle.font = FontToken{12, FontWeight::medium, FontDesign::standard};
  markStyle.color = Brand::vineColor;
  TextStyle chosenStyle = markStyle;
  chosenStyle.color = Brand::stoneColor;
  for (const Choice& choice : offered) {
    // The mark picks what stands at the end of the row: a text for the version in use or chosen, a
    // button for one that can be picked.
    QWidget* control = nullptr;
    switch (choice.mark) {
      case Choice::Mark::inUse:
        control = new TextBlock(localized("In use"), markStyle);
        break;
      case Choice::Mark::chosen:
        control = new TextBlock(localized("Chosen"), chosenStyle);
        control->setToolTip(QString::fromStdString(
            localized("Installs and takes over the next time a game starts.")));
        break;
      case Choice::Mark::offered: {
        auto* use = rowButton(localized("Use"));
        use->setAccessibleName(QString::fromStdString(localized("Use %@", "", {choice.title})));
        // Not while a game or a store runs on the engine.
        use->setEnabled(!shown_->busy);
        // The handler keeps its own copy of the ID, because the list of choices ends with this
        // method while the button lives on.
        QObject::connect(use, &QAbstractButton::clicked, this,
                         [this, id = choice.id] { choose(id); });
        control = use;
        break;
      }
    }
    auto* row = new SettingsFormRow(choice.title, choice.detail, control);
    // The features go on a line of their own under the detail, with a dot between each two: "A · B
    // · C", and none before the first.
    if (!choice.features.empty()) {
      std::string line;
      for (const std::string& feature : choice.features)
        line += (line.empty() ? "" : " · ") + feature;
      row->addLine(textLine(line, FontToken{11.5, FontWeight::regular, FontDesign::standard},
                            Color::ash, row));
    }
    rows->add(row);
  }
}

// Finds the full release again by its ID, as the row kept no more than that; an ID that is not in
// the list does nothing. The release refers into shown_, which stays in place during the call
// because change notices put their refresh off to the event loop.
void EnginePane::choose(const std::string& id) {
  for (const EngineRelease& release : shown_->releases) {
    if (release.id != id) continue;
    // The model records the pick the way a repair does, so a later save keeps it.
    in_.model->useBaselineEngine(release);
    return;
  }
}

void EnginePane::buildUpdates(QVBoxLayout& form) {
  std::weak_ptr<AppModel> weak = in_.model;
  SettingsGroup* rows = group(form, localized("Updates"));
  rows->add(new SettingsFormRow(
      localized("Install engine updates"),
      localized("New engine versions are checked for and installed in the background."),
      toggle(localized("Install engine updates"), shown_->installUpdates, [weak](bool on) {
        if (auto model = weak.lock()) {
          Preferences next = model->settings();
          next.installEngineUpdates = on;
          model->setSettings(std::move(next));
        }
      })));
  // Test versions are kept in the interface preferences and not in the model's settings. Without
  // preferences the toggle reads as off and switching it stores nothing.
  std::shared_ptr<UIPreferences> prefs = in_.preferences;
  rows->add(new SettingsFormRow(
      localized("Try test versions"), localized("Offers engine versions still being tested."),
      toggle(localized("Try test versions"), shown_->testVersions, [prefs](bool on) {
        if (prefs) prefs->setFlag(UIPreferences::Flag::testVersions, on);
      })));
  auto* check = rowButton(localized("Check Now"));
  check->setToolTip(QString::fromStdString(
      localized("Reads the status again and looks for engine and game list updates.")));
  // Off while a check is already running, whose title then stands in the row, and off in a demo.
  check->setEnabled(!shown_->feedLine && !in_.model->isDemo);
  QObject::connect(check, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->refreshSupportStatus();
  });
  rows->add(new SettingsFormRow(localized("Check for engine updates"),
                                shown_->feedLine ? *shown_->feedLine
                                                 : localized("Looks for a newer engine and game "
                                                             "list now."),
                                check));
}

// One row for each version that sourceVersions gives for the installed and the bundled engine;
// with none the section is left out.
void EnginePane::buildSources(QVBoxLayout& form) {
  const std::vector<std::string> versions = sourceVersions(shown_->engine.version, bundled_);
  if (versions.empty()) return;
  SettingsGroup* rows = group(form, localized("Source code"));
  const bool demo = in_.model->isDemo;
  for (const std::string& version : versions) {
    std::string about;
    if (shown_->engine.version && *shown_->engine.version == version)
      about = localized("The engine in use.");
    // Both sentences can apply to one row: when the engine in use is also the bundled one, this
    // adds the second after a space.
    if (bundled_ && *bundled_ == version) {
      if (!about.empty()) about += " ";
      about += localized("Comes with %@.", "", {Brand::name});
    }
    // Without a download host the source page says where the archives are.
    std::string address = Brand::engineSourceURL(version);
    if (address.empty()) address = Brand::sourcePage();
    auto* open = rowButton(localized("Download Source"));
    open->setToolTip(QString::fromStdString(address));
    open->setAccessibleName(
        QString::fromStdString(localized("Download the source code of %@", "", {version})));
    // In a demo the button can still be pressed and shows its address as a tooltip, but opens
    // nothing. The same goes for a pane that was given no openURL.
    QObject::connect(open, &QAbstractButton::clicked, this, [this, demo, address] {
      if (!demo && in_.openURL) in_.openURL(address);
    });
    rows->add(new SettingsFormRow(version, about, open));
  }
}

}  // namespace ombrel
