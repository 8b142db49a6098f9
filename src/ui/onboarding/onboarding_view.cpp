#include "ui/onboarding/onboarding_view.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <fmt/format.h>

#include "base/brand.h"
#include "base/platform_words.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr int columnWidth = 520;

QLabel* plainLabel(const std::string& text, const FontToken& font, BrandColor color,
                   QWidget* parent) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(qFont(font));
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, qColor(color));
  label->setPalette(colours);
  return label;
}

std::string linux(std::string_view text) { return PlatformWords::linuxText(text); }

std::string sizeText(std::int64_t bytes) {
  return fmt::format("{} GB", std::max<std::int64_t>(0, bytes / 1'000'000'000));
}

}  // namespace

// What the shown page was built from.
struct OnboardingView::Shown {
  OnboardingState page = OnboardingState::done;
  MacCheck mac;
  std::vector<OnboardingSource> offered;
  std::vector<std::string> setup;
  bool operator==(const Shown&) const = default;
};

OnboardingView::Calls OnboardingView::Calls::of(const std::shared_ptr<AppModel>& model) {
  std::weak_ptr<AppModel> weak = model;
  Calls calls;
  calls.step = [weak](OnboardingState state) {
    if (auto held = weak.lock(); held && !held->isDemo) held->onboarding.set(state);
  };
  calls.checkComputer = [weak] {
    if (auto held = weak.lock(); held && !held->isDemo) held->checkMac();
  };
  calls.finish = [weak](const std::set<OnboardingSource>& chosen) {
    if (auto held = weak.lock()) held->finishOnboarding(chosen);
  };
  calls.appFolder = [] { return QCoreApplication::applicationDirPath().toStdString(); };
  // Only an installed copy can move; a build tree or a copy the system manages stays.
  if (const auto prefix = AppLocation::installPrefix();
      prefix && !AppLocation::managedBySystem(*prefix))
    calls.move = MoveToApplicationsStep::Calls::live(model && model->isDemo);
  return calls;
}

OnboardingView::OnboardingView(Calls calls, QWidget* parent)
    : QWidget(parent), calls_(std::move(calls)) {
  setObjectName(QStringLiteral("onboarding"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(72, 64, 72, 48);
}

OnboardingView::~OnboardingView() = default;

std::string OnboardingView::sourceTitle(OnboardingSource source) {
  switch (source) {
    case OnboardingSource::existingGame:
      return localized("A game already on this computer");
    case OnboardingSource::crossOver:
      return localized("Games in CrossOver");
    case OnboardingSource::quarlo:
      return localized("Games in the Quarlo launcher");
    default:
      break;
  }
  const std::optional<Store> store = onboardingSource::store(source);
  return store ? store::title(*store) : std::string(rawValue(source));
}

std::vector<OnboardingSource> OnboardingView::sourcesFor(const ViewState& state) {
  std::set<Store> stores;
  for (const StoreItem& item : state.stores) stores.insert(item.store);
  std::vector<OnboardingSource> sources =
      onboardingSource::offered(state.storeChoice.suggested, stores);
  sources.push_back(OnboardingSource::existingGame);
  if (state.crossOverCount > 0) sources.push_back(OnboardingSource::crossOver);
  return sources;
}

std::vector<std::pair<std::string, std::string>> OnboardingView::computerLines(
    const MacCheck& check) {
  std::vector<std::pair<std::string, std::string>> lines;
  lines.emplace_back(localized("Processor"),
                     check.chip.empty() ? localized("Not known") : check.chip);
  lines.emplace_back(localized("Memory"), check.memoryGB > 0
                                              ? localized("%@ GB", "", {std::to_string(check.memoryGB)})
                                              : localized("Not known"));
  lines.emplace_back(localized("System"), check.macOS.empty() ? localized("Not known") : check.macOS);
  if (check.freeBytes)
    lines.emplace_back(localized("Free space"), localized("%@ free", "", {sizeText(*check.freeBytes)}));
  return lines;
}

std::vector<std::string> OnboardingView::warningLines(const MacCheck& check) {
  std::vector<std::string> lines;
  for (MacCheck::Warning warning : check.warnings()) {
    switch (warning) {
      case MacCheck::Warning::rosettaMissing:
        lines.push_back(localized("This computer can’t run 64-bit Windows programs yet."));
        break;
      case MacCheck::Warning::macOSTooOld:
        lines.push_back(linux(localized("This system is older than the app supports.")));
        break;
      case MacCheck::Warning::macOSNewerThanTested:
        lines.push_back(localized("This system is newer than the app was tested with."));
        break;
      case MacCheck::Warning::lowSpace:
        lines.push_back(localized(
            "Less than 60 GB is free. Stores and games need room; free some space first."));
        break;
      case MacCheck::Warning::lowMemory:
        lines.push_back(localized("Less than 16 GB of memory: big games may stutter or not start."));
        break;
    }
  }
  return lines;
}

void OnboardingView::choose(OnboardingSource source, bool on) {
  if (on)
    chosen_.insert(source);
  else
    chosen_.erase(source);
}

void OnboardingView::apply(const ViewState& state) {
  Shown now;
  now.page = state.onboarding;
  if (now.page == OnboardingState::mac) now.mac = state.mac;
  if (now.page == OnboardingState::sources) now.offered = sourcesFor(state);
  if (now.page == OnboardingState::setup) {
    for (const ActivityItem& item : state.activities) {
      if (item.finished) continue;
      std::string line = item.title;
      if (item.detail) line += " — " + *item.detail;
      now.setup.push_back(line);
    }
  }
  if (shown_ && *shown_ == now && body_) return;
  const bool entering = !shown_ || shown_->page != now.page;
  shown_ = std::make_unique<Shown>(now);
  if (entering && now.page == OnboardingState::sources) {
    // Steam and Battle.net are ticked to start with; the player unticks what they don't use.
    chosen_.clear();
    for (OnboardingSource source : now.offered)
      if (source == OnboardingSource::steam || source == OnboardingSource::battlenet)
        chosen_.insert(source);
  }
  build(state);
}

void OnboardingView::build(const ViewState& state) {
  page_ = shown_->page;
  offered_ = shown_->offered;
  setupLines_ = shown_->setup;
  if (body_) {
    layout()->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  main_ = nullptr;
  body_ = new QWidget(this);
  body_->setMaximumWidth(columnWidth);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(int(Space::s));
  auto heading = [&](const std::string& text) {
    title_ = text;
    auto* label = plainLabel(text, FontToken{34, FontWeight::semibold, FontDesign::serif},
                             Brand::creamColor, body_);
    label->setAccessibleName(QString::fromStdString(text));
    column->addWidget(label);
  };
  auto lead = [&](const std::string& text) {
    column->addWidget(plainLabel(text, FontToken{14, FontWeight::regular, FontDesign::standard},
                                 Brand::stoneColor, body_));
  };
  auto button = [&](const std::string& text, std::function<void()> action, bool enabled = true) {
    PrimaryButtonStyle style;
    auto* made = new PrimaryButton(QString::fromStdString(text), style, body_);
    made->setEnabled(enabled);
    QObject::connect(made, &QAbstractButton::clicked, this, std::move(action));
    column->addSpacing(int(Space::m));
    column->addWidget(made, 0, Qt::AlignLeft);
    main_ = made;
  };

  switch (page_) {
    case OnboardingState::moveApp: {
      if (calls_.move) {
        heading(MoveToApplicationsStep::title());
        lead(MoveToApplicationsStep::message());
        auto* step = new MoveToApplicationsStep(*calls_.move, std::nullopt, body_);
        column->addSpacing(int(Space::s));
        column->addWidget(step);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(int(Space::m));
        for (QWidget* action : step->actions()) actions->addWidget(action);
        actions->addStretch(1);
        column->addSpacing(int(Space::m));
        column->addLayout(actions);
        main_ = step->mainButton();
        break;
      }
      // Nothing needs moving on Linux: the step says where the app runs from and goes on.
      heading(localized("Where %@ runs from", "", {std::string(Brand::name)}));
      const std::string folder = calls_.appFolder ? calls_.appFolder() : std::string();
      lead(folder.empty()
               ? localized("%@ can run from where it is. Nothing needs moving.", "",
                           {std::string(Brand::name)})
               : localized("%@ runs from %@. It can stay there: nothing needs moving.", "",
                           {std::string(Brand::name), folder}));
      button(localized("Continue"), [this] {
        if (calls_.step) calls_.step(OnboardingState::welcome);
      });
      break;
    }
    case OnboardingState::welcome:
      heading(localized("Welcome to %@", "", {std::string(Brand::name)}));
      lead(localized("Play your Windows games on this computer. %@ sets up the stores you use, "
                     "finds the games you already have and keeps each one in a bottle of its own.",
                     "", {std::string(Brand::name)}));
      button(localized("Get Started"), [this] {
        if (calls_.step) calls_.step(OnboardingState::mac);
        if (calls_.checkComputer) calls_.checkComputer();
      });
      break;
    case OnboardingState::mac: {
      heading(localized("This computer"));
      const MacCheck& check = shown_->mac;
      if (!check.isComplete()) {
        lead(localized("Checking this computer…"));
      } else {
        for (const auto& [label, value] : computerLines(check)) {
          auto* row = new QWidget(body_);
          auto* line = new QHBoxLayout(row);
          line->setContentsMargins(0, 0, 0, 0);
          auto* name = plainLabel(label, FontToken{13, FontWeight::medium, FontDesign::standard},
                                  Brand::creamColor, row);
          name->setFixedWidth(120);
          line->addWidget(name);
          line->addWidget(plainLabel(value, FontToken{13, FontWeight::regular, FontDesign::standard},
                                     Brand::stoneColor, row),
                          1);
          column->addWidget(row);
        }
        for (const std::string& warning : warningLines(check))
          column->addWidget(plainLabel("⚠ " + warning,
                                       FontToken{12.5, FontWeight::regular, FontDesign::standard},
                                       Color::foil, body_));
      }
      button(localized("Continue"), [this] {
        if (calls_.step) calls_.step(OnboardingState::sources);
      },
             check.ready());
      break;
    }
    case OnboardingState::sources: {
      heading(localized("Where are your games?"));
      lead(localized("Choose the stores you use. Each is set up in a bottle of its own while you "
                     "go on; you can add others later."));
      for (OnboardingSource source : offered_) {
        auto* box = new QCheckBox(QString::fromStdString(sourceTitle(source)), body_);
        box->setObjectName(QString::fromUtf8(rawValue(source).data()));
        box->setChecked(chosen_.contains(source));
        box->setFont(qFont(FontToken{13, FontWeight::regular, FontDesign::standard}));
        QPalette colours = box->palette();
        colours.setColor(QPalette::WindowText, qColor(Brand::creamColor));
        box->setPalette(colours);
        QObject::connect(box, &QCheckBox::toggled, this,
                         [this, source](bool on) { choose(source, on); });
        column->addWidget(box);
      }
      button(localized("Continue"), [this] {
        if (calls_.finish) calls_.finish(chosen_);
      });
      break;
    }
    case OnboardingState::setup: {
      heading(localized("Setting up"));
      lead(localized("Set-up goes on in the background. You can use the library now; each store "
                     "shows in it once it is ready."));
      if (setupLines_.empty())
        lead(localized("Everything you chose is ready."));
      for (const std::string& line : setupLines_)
        column->addWidget(plainLabel(line, FontToken{13, FontWeight::regular, FontDesign::standard},
                                     Brand::creamColor, body_));
      button(localized("Open the Library"), [this] {
        if (calls_.step) calls_.step(OnboardingState::done);
      });
      break;
    }
    case OnboardingState::done:
      title_.clear();
      break;
  }
  column->addStretch(1);
  (void)state;
  static_cast<QVBoxLayout*>(layout())->addWidget(body_, 1);
}

void OnboardingView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::canvasColor));
}

}  // namespace ombrel
