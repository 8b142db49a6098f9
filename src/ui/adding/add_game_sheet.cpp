#include "ui/adding/add_game_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrel {
namespace {

using Kind = AddGameFlow::StepKind;

QString text(const std::string& words) { return QString::fromStdString(words); }

const char* heading(Kind kind) {
  switch (kind) {
    case Kind::chooser: return "Add a Game";
    case Kind::installerName: return "Name the game";
    case Kind::installerRunning: return "The installer is running";
    case Kind::scanning: return "Looking for the game’s program…";
    case Kind::programs: return "Choose the program that starts the game";
    case Kind::nothingFound: return "No Windows program was found";
    case Kind::name: return "Name the game";
    case Kind::done: return "The game is in your library";
    default: return "Add a Game";
  }
}

}  // namespace

AddGameSheet::AddGameSheet(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)) {
  setObjectName("addGameSheet");
  setFixedSize(640, 520);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(24, 24, 24, 24);
  column_->setSpacing(12);
  flow_ = AddGameFlow::make({Kind::chooser}, in_.environment);
  QPointer<AddGameSheet> self(this);
  flow_->onChange([self] {
    if (self) self->render();
  });
  flow_->start(in_.start, in_.actions);
  render();
}

AddGameSheet::~AddGameSheet() { flow_->cancel(); }

void AddGameSheet::pick(AddGameFlow::Picking what) {
  if (!in_.picker) return;
  FilePicker::Request request;
  request.kind = what == AddGameFlow::Picking::folder ? FilePicker::Request::Kind::openFolder
                                                      : FilePicker::Request::Kind::openFile;
  request.message = what == AddGameFlow::Picking::installer ? "Choose the game’s installer."
                    : what == AddGameFlow::Picking::folder  ? "Choose the game’s folder."
                                                            : "Choose the program that starts the game.";
  std::weak_ptr<AddGameFlow> weak = flow_;
  AddGameActions actions = in_.actions;
  in_.picker->choose(request, [weak, what, actions](std::optional<std::filesystem::path> chosen) {
    auto flow = weak.lock();
    if (!flow || !chosen) return;
    if (what == AddGameFlow::Picking::installer) flow->useInstaller(*chosen);
    if (what == AddGameFlow::Picking::folder) flow->useFolder(*chosen, actions);
    if (what == AddGameFlow::Picking::program) flow->pickProgram(*chosen);
  });
}

void AddGameSheet::render() {
  while (auto* item = column_->takeAt(0)) {
    if (auto* widget = item->widget()) {
      // The pressed button may still be in its click: it goes once the event is over.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  auto& flow = *flow_;
  auto button = [this](const char* label, std::function<void()> press) {
    auto* made = new QPushButton(QString::fromUtf8(label), this);
    made->setObjectName(QString::fromUtf8(label));
    QObject::connect(made, &QPushButton::clicked, this, [press = std::move(press)] { press(); });
    column_->addWidget(made);
    return made;
  };
  auto* title = new QLabel(QString::fromUtf8(heading(flow.step.kind)), this);
  title->setObjectName("stepTitle");
  column_->addWidget(title);
  if (flow.message) {
    auto* message = new QLabel(text(*flow.message), this);
    message->setObjectName("message");
    message->setWordWrap(true);
    column_->addWidget(message);
  }
  auto nameField = [this, &flow] {
    auto* field = new QLineEdit(text(flow.title), this);
    field->setObjectName("name");
    std::weak_ptr<AddGameFlow> weak = flow_;
    QObject::connect(field, &QLineEdit::textEdited, this, [weak](const QString& typed) {
      // The field keeps its text; the flow only hears it.
      if (auto live = weak.lock()) live->editTitle(typed.toStdString());
    });
    column_->addWidget(field);
  };
  switch (flow.step.kind) {
    case Kind::chooser:
    case Kind::nothingFound:
      if (flow.step.kind == Kind::nothingFound) {
        button("Choose a program…", [this] { pick(AddGameFlow::Picking::program); });
      } else {
        button("Run an installer…", [this] { pick(AddGameFlow::Picking::installer); });
        button("Choose a game folder…", [this] { pick(AddGameFlow::Picking::folder); });
      }
      break;
    case Kind::installerName:
      nameField();
      button("Install", [this] { flow_->runInstaller(in_.actions); });
      break;
    case Kind::programs: {
      auto* list = new QListWidget(this);
      list->setObjectName("programs");
      for (const auto& program : flow.programs) {
        if (program.hidden && !flow.showAllPrograms && flow.chosen != program.url) continue;
        auto* row = new QListWidgetItem(text(program.url.filename().string()), list);
        row->setData(Qt::UserRole, text(program.url.string()));
        row->setToolTip(text(program.url.string()));
        if (flow.chosen == program.url) list->setCurrentItem(row);
      }
      std::weak_ptr<AddGameFlow> weak = flow_;
      QObject::connect(list, &QListWidget::currentItemChanged, this,
                       [weak](QListWidgetItem* now, QListWidgetItem*) {
                         auto live = weak.lock();
                         if (live && now)
                           live->chosen =
                               std::filesystem::path(now->data(Qt::UserRole).toString().toStdString());
                       });
      column_->addWidget(list);
      button("Choose another program…", [this] { pick(AddGameFlow::Picking::program); });
      button("Continue", [this] { flow_->continueWithProgram(in_.actions); })
          ->setEnabled(!flow.working);
      break;
    }
    case Kind::name:
      nameField();
      if (flow.isCopying()) {
        auto* copying = new QLabel(QString::fromUtf8("Copying the game…"), this);
        copying->setObjectName("copying");
        column_->addWidget(copying);
      }
      button("Add Game", [this] { flow_->addGame(in_.actions); })->setEnabled(!flow.working);
      break;
    case Kind::done: {
      std::string id = flow.step.value;
      button("Play", [this, id] {
        if (in_.actions.play) in_.actions.play(id);
        if (in_.close) in_.close();
      });
      break;
    }
    default:
      break;
  }
  column_->addStretch(1);
  if (flow.step.kind != Kind::chooser && flow.step.kind != Kind::done)
    button("Back", [this] {
      flow_->cancel();
      flow_->back();
    })->setEnabled(!flow.isBusy() || flow.step.kind == Kind::installerRunning);
  button(flow.step.kind == Kind::done ? "Done" : "Cancel", [this] {
    flow_->cancel();
    if (in_.close) in_.close();
  });
  if (flow.isBusy() != lastBusy_) {
    lastBusy_ = flow.isBusy();
    if (in_.reportBusy) in_.reportBusy(lastBusy_);
  }
}

}  // namespace ombrel
