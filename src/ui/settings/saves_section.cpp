#include "ui/settings/saves_section.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "base/brand.h"
#include "base/byte_count.h"
#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/save_sheets.h"
#include "ui/settings/settings_window.h"

namespace ombrel {

namespace {

// Backups listed under each game; the rest are in the backups folder.
constexpr std::size_t shownBackups = 3;

TextBlock* line(const std::string& text, double size, BrandColor color, QWidget* parent,
                FontWeight weight = FontWeight::regular) {
  TextStyle style;
  style.font = FontToken{size, weight, FontDesign::standard};
  style.color = color;
  auto* block = new TextBlock(text, style, parent);
  block->setContentsMargins(10, 0, 0, 0);
  return block;
}

QuietButton* button(const std::string& title, QWidget* parent) {
  // The size of the settings rows' buttons.
  QuietButtonStyle style;
  style.height = 28;
  auto* made = new QuietButton(QString::fromStdString(title), style);
  made->setParent(parent);
  return made;
}

QWidget* buttons(std::initializer_list<QWidget*> items, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(int(Space::s));
  for (QWidget* item : items) row->addWidget(item);
  return box;
}

// "Today at 18:04" as it reads inside a sentence.
std::string midSentence(std::string when) {
  if (when.starts_with("Today") || when.starts_with("Yesterday")) when[0] = char(when[0] + 32);
  return when;
}

std::string backupLine(const SavesCenter::Backup& backup) {
  return backup.when + " · " + backup.reason + " · " + ByteCount::fileText(backup.bytes);
}

}  // namespace

SavesSection::SavesSection(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)) {
  setObjectName(QStringLiteral("saves"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(int(Space::xs));
  build();
  if (!in_.demo) lookForSaves();
}

std::string SavesSection::restoreQuestion(const SavesCenter::Backup& backup) {
  return localized("Restore %@’s saves from %@?", {}, {backup.title, midSentence(backup.when)});
}

std::string SavesSection::restoreDetail() {
  return localized("The saves there now are backed up first, so you can go back to them.");
}

void SavesSection::lookForSaves() {
  if (in_.demo || !in_.saves) return;
  std::weak_ptr<bool> alive = alive_;
  in_.saves->lookForSaves([this, alive](SavesCenter::Overview made) {
    if (alive.expired()) return;
    show(std::move(made));
  });
}

void SavesSection::show(SavesCenter::Overview overview) {
  overview_ = std::move(overview);
  if (!message_ && in_.saves) {
    if (auto note = in_.saves->note()) message_ = std::move(*note);
  }
  build();
}

void SavesSection::finished(SavesCenter::Finished result) {
  busy_ = false;
  message_ = std::move(result);
  build();
  showMessage();
  lookForSaves();
}

void SavesSection::showMessage() {
  // Once the pane has laid the rebuilt section out, its line is scrolled into view: a refusal
  // read below the fold is a refusal not read.
  std::weak_ptr<bool> alive = alive_;
  QTimer::singleShot(0, this, [this, alive] {
    if (alive.expired() || !messageLine_) return;
    // The rebuilt section's layout may still wait in the queue; the line's place counts only
    // once it has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (alive.expired() || !messageLine_) return;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
      if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
        scroll->ensureWidgetVisible(messageLine_, 0, 48);
        return;
      }
    }
  });
}

void SavesSection::backUp(const std::optional<GameID>& game) {
  if (in_.demo || busy_ || !in_.saves) return;
  busy_ = true;
  build();
  std::weak_ptr<bool> alive = alive_;
  in_.saves->backUpNow(game, [this, alive](SavesCenter::Finished result) {
    if (!alive.expired()) finished(std::move(result));
  });
}

void SavesSection::restore(const SavesCenter::Backup& backup) {
  if (in_.demo || busy_ || !in_.saves || backup.wholeEnvironment) return;
  const std::string question = restoreQuestion(backup);
  const std::string detail = restoreDetail();
  bool yes = false;
  if (in_.confirm) {
    yes = in_.confirm(this, question, detail);
  } else {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(question),
                    QString::fromStdString(question), QMessageBox::Cancel, this);
    box.setInformativeText(QString::fromStdString(detail));
    QPushButton* go = box.addButton(QString::fromStdString(localized("Restore")),
                                    QMessageBox::AcceptRole);
    box.exec();
    yes = box.clickedButton() == static_cast<QAbstractButton*>(go);
  }
  if (!yes) return;
  busy_ = true;
  build();
  std::weak_ptr<bool> alive = alive_;
  in_.saves->restore(backup.archive, [this, alive](SavesCenter::Finished result) {
    if (!alive.expired()) finished(std::move(result));
  });
}

void SavesSection::restoreFolders(const SavesCenter::Backup& backup,
                                  const std::set<std::string>& keys) {
  if (in_.demo || busy_ || !in_.saves || backup.wholeEnvironment) return;
  busy_ = true;
  build();
  std::weak_ptr<bool> alive = alive_;
  in_.saves->restoreFolders(backup.archive, keys, [this, alive](SavesCenter::Finished result) {
    if (!alive.expired()) finished(std::move(result));
  });
}

void SavesSection::askBackUp(const std::optional<GameID>& game) {
  if (!in_.present) return backUp(game);
  if (in_.demo || busy_ || !overview_) return;
  std::weak_ptr<bool> alive = alive_;
  auto present = in_.present;
  in_.present(new SaveBackupSheet({.game = game,
                                   .overview = *overview_,
                                   .backUp =
                                       [this, alive](const std::optional<GameID>& which) {
                                         if (!alive.expired()) backUp(which);
                                       },
                                   .dismiss = [present] { present(nullptr); },
                                   .demo = in_.demo}));
}

void SavesSection::askRestore(const SavesCenter::Backup& backup) {
  if (!in_.present) return restore(backup);
  if (in_.demo || busy_ || backup.wholeEnvironment) return;
  std::weak_ptr<bool> alive = alive_;
  auto present = in_.present;
  in_.present(new SaveRestoreSheet(
      {.backup = backup,
       .saves = in_.saves,
       .preview = std::nullopt,
       .restore =
           [this, alive](const SavesCenter::Backup& chosen, const std::set<std::string>& keys) {
             if (!alive.expired()) restoreFolders(chosen, keys);
           },
       .dismiss = [present] { present(nullptr); },
       .demo = in_.demo}));
}

void SavesSection::setAutomatic(bool on) {
  if (in_.demo || !in_.saves) return;
  if (auto problem = in_.saves->setAutomaticBackups(on)) {
    message_ = SavesCenter::Finished{*problem, true};
  } else if (overview_) {
    overview_->automatic = on;
  }
  build();
}

void SavesSection::chooseFolder() {
  if (in_.demo || !in_.saves || !in_.picker) return;
  FilePicker::Request request;
  request.kind = FilePicker::Request::Kind::openFolder;
  request.message = localized("Choose where %@ keeps your save backups.", {}, {std::string(Brand::name)});
  request.confirmText = localized("Use This Folder");
  if (overview_) request.startFolder = overview_->folder.parent_path();
  std::weak_ptr<bool> alive = alive_;
  in_.picker->choose(request, [this, alive](std::optional<std::filesystem::path> folder) {
    if (alive.expired() || !folder) return;
    if (auto problem = in_.saves->setBackupsFolder(*folder)) {
      message_ = SavesCenter::Finished{*problem, true};
      build();
      return;
    }
    message_ = SavesCenter::Finished{
        localized("New backups go to %@. Backups already made stay where they are.", {},
                  {folder->string()})};
    lookForSaves();
  });
}

void SavesSection::openFolder() {
  if (in_.demo || !overview_) return;
  std::error_code ignored;
  // by-path: a folder the player chose
  std::filesystem::create_directories(overview_->folder, ignored);
  if (in_.openFolder) in_.openFolder(overview_->folder);
}

void SavesSection::build() {
  while (QLayoutItem* item = layout_->takeAt(0)) {
    // Hidden at once: the old rows go at the next turn of the event loop.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  layout_->addWidget(line(localized("Saves"), 11.5, Color::ash, this, FontWeight::medium));
  messageLine_ = nullptr;
  if (message_) {
    messageLine_ = line(message_->text, 12,
                        message_->problem ? Brand::garnetLitColor : Brand::creamColor, this);
    messageLine_->setObjectName(QStringLiteral("savesMessage"));
    layout_->addWidget(messageLine_);
  }

  const bool automatic = overview_ ? overview_->automatic : true;
  auto* toggle = new QCheckBox;
  toggle->setChecked(automatic);
  QPalette colours = toggle->palette();
  colours.setColor(QPalette::Base, qColor(Brand::raisedColor));
  colours.setColor(QPalette::Window, qColor(Brand::stoneColor));
  toggle->setPalette(colours);
  toggle->setAccessibleName(QString::fromStdString(localized("Back up saves automatically")));
  toggle->setEnabled(!in_.demo);
  connect(toggle, &QCheckBox::toggled, this, [this](bool on) { setAutomatic(on); });
  auto* settings = new SettingsGroup(this);
  layout_->addWidget(settings);
  settings->add(new SettingsFormRow(
      localized("Back up saves automatically"),
      localized("Before an engine change, before Windows components are installed and before a "
                "game is removed."),
      toggle, std::nullopt, this));

  auto* change = button(localized("Change…"), this);
  change->setEnabled(!in_.demo && in_.picker != nullptr);
  connect(change, &QAbstractButton::clicked, this, [this] { chooseFolder(); });
  auto* open = button(localized("Open"), this);
  open->setEnabled(!in_.demo && overview_.has_value());
  connect(open, &QAbstractButton::clicked, this, [this] { openFolder(); });
  settings->add(new SettingsFormRow(
      localized("Backups folder"),
      overview_ ? overview_->place : localized("Looking for saves…"), buttons({change, open}, this),
      std::nullopt, this));

  std::string summary = localized("Looking for saves…");
  if (overview_) {
    summary = overview_->lastBackup.empty()
                  ? localized("No backups yet.")
                  : localized("Last backup %@. Backups take %@.", {},
                              {midSentence(overview_->lastBackup),
                               ByteCount::fileText(overview_->backupBytes)});
  }
  auto* all = button(busy_ ? localized("Backing Up…") : localized("Back Up All"), this);
  all->setEnabled(!in_.demo && !busy_ && overview_.has_value());
  connect(all, &QAbstractButton::clicked, this, [this] { askBackUp(std::nullopt); });
  settings->add(new SettingsFormRow(localized("Your saves"), summary, all, std::nullopt, this));

  if (!overview_) return;
  for (const SavesCenter::Row& row : overview_->rows) {
    QWidget* control = nullptr;
    if (row.canBackUp) {
      auto* one = button(localized("Back Up"), this);
      one->setEnabled(!in_.demo && !busy_);
      connect(one, &QAbstractButton::clicked, this, [this, game = row.game] { askBackUp(game); });
      control = one;
    }
    auto* game = new SettingsGroup(this);
    layout_->addSpacing(int(Space::xxs));
    layout_->addWidget(game);
    auto* entry = new SettingsFormRow(row.title, row.summary, control, std::nullopt, this);
    entry->setObjectName(QString::fromStdString("savesRow:" + row.game.rawValue));
    game->add(entry);
    // The notes can run long (a folder left out, with its size and why): they wrap below the
    // row, where the button doesn't cut them off.
    std::string notes;
    for (const std::string& note : row.notes) notes += (notes.empty() ? "" : " ") + note;
    if (!notes.empty()) {
      auto* noted = line(notes, 12, Color::ash, this);
      noted->setObjectName(QString::fromStdString("savesNotes:" + row.game.rawValue));
      noted->setContentsMargins(10, 0, 10, 6);
      game->add(noted);
    }
    for (std::size_t n = 0; n < row.backups.size() && n < shownBackups; ++n) {
      const SavesCenter::Backup& backup = row.backups[n];
      QWidget* act = nullptr;
      if (!backup.wholeEnvironment) {
        auto* restoring = button(localized("Restore…"), this);
        restoring->setEnabled(!in_.demo && !busy_);
        connect(restoring, &QAbstractButton::clicked, this, [this, backup] { askRestore(backup); });
        act = restoring;
      }
      auto* item = new SettingsFormRow(backupLine(backup), {}, act, std::nullopt, this);
      item->setContentsMargins(int(Space::l), 0, 0, 0);
      item->setObjectName(QString::fromStdString("savesBackup:" + backup.archive.string()));
      game->add(item);
    }
  }
  if (overview_->gamesWithoutSaves > 0) {
    layout_->addWidget(line(
        overview_->gamesWithoutSaves == 1
            ? localized("No saves were found for 1 other game.")
            : localized("No saves were found for %@ other games.", {},
                        {std::to_string(overview_->gamesWithoutSaves)}),
        11.5, Color::ash, this));
  }
  if (!overview_->coverage.empty()) layout_->addWidget(line(overview_->coverage, 11.5, Color::ash, this));
}

}  // namespace ombrel
