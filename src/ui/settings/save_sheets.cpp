#include "ui/settings/save_sheets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/brand.h"
#include "base/byte_count.h"
#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

const FontToken smallFont{12, FontWeight::regular, FontDesign::standard};
const FontToken titleFont{13, FontWeight::medium, FontDesign::standard};

TextBlock* line(const std::string& text, FontToken font, BrandColor color, QWidget* parent) {
  TextStyle style;
  style.font = font;
  style.color = color;
  return new TextBlock(text, style, parent);
}

// "Today at 18:04" as it reads inside a sentence.
std::string midSentence(std::string when) {
  if (when.starts_with("Today") || when.starts_with("Yesterday")) when[0] = char(when[0] + 32);
  return when;
}

// Cancel and the sheet's action, on the footer's trailing side.
QWidget* footerButtons(const std::string& action, std::function<void()> cancel,
                       std::function<void()> confirm, KitButton*& confirmButton,
                       KitButton** cancelButton = nullptr) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(int(Space::s));
  QuietButtonStyle quiet;
  quiet.height = 32;
  auto* no = new QuietButton(QString::fromStdString(localized("Cancel")), quiet, box);
  PrimaryButtonStyle compact;
  compact.compact = true;
  auto* yes = new PrimaryButton(QString::fromStdString(action), compact, box);
  QObject::connect(no, &QAbstractButton::clicked, box, std::move(cancel));
  QObject::connect(yes, &QAbstractButton::clicked, box, std::move(confirm));
  row->addWidget(no);
  row->addWidget(yes);
  confirmButton = yes;
  if (cancelButton) *cancelButton = no;
  return box;
}

QVBoxLayout* sheetColumn(QWidget* sheet, const std::string& heading) {
  sheetBackground(sheet);
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new SheetHeader(heading, {}, sheet));
  return column;
}

}  // namespace

// ---- Both sheets.

SaveSheet::SaveSheet(int width, QWidget* parent) : QWidget(parent), width_(width) {}

int SaveSheet::heightForWidth(int across) const { return layout()->totalHeightForWidth(across); }

void SaveSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::raisedColor));
}

void SaveSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancel();
    return event->accept();
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    confirm();
    return event->accept();
  }
  QWidget::keyPressEvent(event);
}

// ---- Backing up.

std::string SaveBackupSheet::title(const std::optional<std::string>& game) {
  return game ? localized("Back Up %@’s Saves?", "", {*game})
              : localized("Back Up Every Game’s Saves?");
}

std::string SaveBackupSheet::doneTitle(const std::optional<std::string>& game) {
  return game ? localized("%@’s Saves", "", {*game}) : localized("Every Game’s Saves");
}

std::vector<SavesCenter::Row> SaveBackupSheet::covered() const {
  std::vector<SavesCenter::Row> rows;
  for (const auto& row : in_.overview.rows)
    if (row.canBackUp && (!in_.game || row.game == *in_.game)) rows.push_back(row);
  return rows;
}

std::vector<SavesCenter::Overview::LeftOut> SaveBackupSheet::coveredLeftOut() const {
  std::vector<SavesCenter::Overview::LeftOut> games;
  for (const auto& game : in_.overview.leftOut)
    if (!in_.game || game.game == *in_.game) games.push_back(game);
  return games;
}

SaveBackupSheet::SaveBackupSheet(Inputs inputs, QWidget* parent)
    : SaveSheet(width, parent), in_(std::move(inputs)) {
  setObjectName(QStringLiteral("saveBackupSheet"));
  // Takes the keys when it opens: Escape closes it.
  setFocusPolicy(Qt::StrongFocus);
  setFixedWidth(width);
  sheetBackground(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new SheetHeader(title(std::nullopt), {}, this);
  column->addWidget(header_);
  body_ = new QWidget(this);
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(int(Space::l), 0, int(Space::l), int(Space::l));
  bodyLayout_->setSpacing(int(Space::s));
  column->addWidget(body_);
  column->addStretch(1);
  column->addWidget(new SheetFooter(
      nullptr,
      footerButtons(
          localized("Back Up"), [this] { cancel(); }, [this] { confirm(); }, confirm_, &cancel_),
      this));
  // The list it was handed may be minutes old: saves written since then are looked for first,
  // as the saves section does when it is shown.
  if (in_.saves && !in_.demo) {
    stage_ = Stage::looking;
    std::weak_ptr<bool> alive = alive_;
    QPointer<SaveBackupSheet> self(this);
    in_.saves->lookForSaves([alive, self](SavesCenter::Overview overview) {
      if (alive.expired() || !self || self->stage_ != Stage::looking) return;
      self->in_.overview = std::move(overview);
      self->stage_ = Stage::ready;
      self->build();
    });
  }
  build();
}

void SaveBackupSheet::build() {
  while (QLayoutItem* item = bodyLayout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  const std::vector<SavesCenter::Row> rows = covered();
  const std::vector<SavesCenter::Overview::LeftOut> leftOut = coveredLeftOut();
  std::optional<std::string> named;
  if (in_.game && !rows.empty()) named = rows.front().title;
  if (in_.game && rows.empty() && !leftOut.empty()) named = leftOut.front().title;
  // Once answered, the sheet no longer asks: it names whose saves the result is about.
  header_->titleText()->setText(stage_ == Stage::done ? doneTitle(named) : title(named));
  if (stage_ == Stage::looking) {
    bodyLayout_->addWidget(line(localized("Looking for saves…"), smallFont, Color::ash, body_));
  } else if (stage_ == Stage::done && result_) {
    bodyLayout_->addWidget(line(result_->text, smallFont,
                                result_->problem ? BrandColor(Color::danger) : Brand::stoneColor,
                                body_));
  } else {
    for (const auto& row : rows) {
      auto* entry = new QWidget(body_);
      auto* entryLayout = new QVBoxLayout(entry);
      entryLayout->setContentsMargins(0, 0, 0, 0);
      entryLayout->setSpacing(2);
      entryLayout->addWidget(line(row.title, titleFont, Brand::creamColor, entry));
      entryLayout->addWidget(line(row.summary, smallFont, Brand::stoneColor, entry));
      for (const auto& note : row.notes)
        entryLayout->addWidget(line(note, smallFont, Color::ash, entry));
      bodyLayout_->addWidget(entry);
    }
    // Saves found but too big or too deep to take are not "no saves": it says what the backup
    // leaves out.
    for (const auto& game : leftOut)
      bodyLayout_->addWidget(line(game.text, smallFont, Brand::stoneColor, body_));
    if (rows.empty() && leftOut.empty())
      bodyLayout_->addWidget(
          line(localized("No saves were found to back up."), smallFont, Brand::stoneColor, body_));
    if (!in_.overview.place.empty())
      bodyLayout_->addWidget(line(localized("The backups go to %@. Backups you make stay until you "
                                            "delete them.",
                                            "", {in_.overview.place}),
                                  smallFont, Brand::stoneColor, body_));
    if (!in_.overview.coverage.empty())
      bodyLayout_->addWidget(line(in_.overview.coverage, smallFont, Color::ash, body_));
    if (stage_ == Stage::backingUp)
      bodyLayout_->addWidget(line(localized("Backing up saves…"), smallFont, Color::ash, body_));
  }
  if (stage_ == Stage::done) {
    confirm_->setText(QString::fromStdString(localized("Done")));
    cancel_->hide();
  }
  confirm_->setEnabled(stage_ == Stage::done ||
                       (stage_ == Stage::ready && !rows.empty() && !in_.demo));
}

void SaveBackupSheet::confirm() {
  if (stage_ == Stage::done) {
    if (in_.dismiss) in_.dismiss();
    return;
  }
  if (stage_ != Stage::ready || in_.demo || covered().empty()) return;
  if (!in_.saves) {
    if (in_.backUp) in_.backUp(in_.game);
    if (in_.dismiss) in_.dismiss();
    return;
  }
  stage_ = Stage::backingUp;
  build();
  std::weak_ptr<bool> alive = alive_;
  QPointer<SaveBackupSheet> self(this);
  const auto finished = in_.finished;
  in_.saves->backUpNow(in_.game, [alive, self, finished](SavesCenter::Finished ended) {
    if (finished) finished(ended);
    if (alive.expired() || !self) return;
    self->result_ = std::move(ended);
    self->stage_ = Stage::done;
    self->build();
  });
}

void SaveBackupSheet::cancel() {
  if (in_.dismiss) in_.dismiss();
}

// ---- Restoring.

std::string SaveRestoreSheet::title(const SavesCenter::Backup& backup) {
  return localized("Restore %@’s saves from %@?", {}, {backup.title, midSentence(backup.when)});
}

SaveRestoreSheet::SaveRestoreSheet(Inputs inputs, QWidget* parent)
    : SaveSheet(width, parent), in_(std::move(inputs)) {
  setObjectName(QStringLiteral("saveRestoreSheet"));
  // Takes the keys when it opens: Escape closes it.
  setFocusPolicy(Qt::StrongFocus);
  setFixedWidth(width);
  QVBoxLayout* column = sheetColumn(this, title(in_.backup));
  body_ = new QWidget(this);
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(int(Space::l), 0, int(Space::l), int(Space::l));
  bodyLayout_->setSpacing(int(Space::s));
  column->addWidget(body_);
  column->addStretch(1);
  column->addWidget(new SheetFooter(
      nullptr,
      footerButtons(
          localized("Restore"), [this] { cancel(); }, [this] { confirm(); }, confirm_),
      this));
  if (in_.preview) {
    show(*in_.preview);
  } else {
    build();
    if (in_.saves && !in_.demo) {
      std::weak_ptr<bool> alive = alive_;
      QPointer<SaveRestoreSheet> self(this);
      in_.saves->restorePreview(in_.backup.archive,
                                [alive, self](SavesCenter::RestorePreview preview) {
                                  if (alive.expired() || !self) return;
                                  self->show(std::move(preview));
                                });
    }
  }
}

void SaveRestoreSheet::show(SavesCenter::RestorePreview preview) {
  preview_ = std::move(preview);
  build();
}

std::set<std::string> SaveRestoreSheet::chosen() const {
  std::set<std::string> keys;
  if (preview_)
    for (const auto& folder : preview_->folders)
      if (folder.include) keys.insert(folder.key);
  return keys;
}

void SaveRestoreSheet::setIncluded(const std::string& key, bool include) {
  if (!preview_) return;
  for (auto& folder : preview_->folders)
    if (folder.key == key) folder.include = include;
  build();
}

bool SaveRestoreSheet::canRestore() const {
  return preview_ && !preview_->problem && !chosen().empty() && !in_.demo;
}

void SaveRestoreSheet::build() {
  while (QLayoutItem* item = bodyLayout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  bodyLayout_->addWidget(line(localized("The saves there now are backed up first, so you can go "
                                        "back to them."),
                              smallFont, Brand::stoneColor, body_));
  if (!preview_) {
    bodyLayout_->addWidget(
        line(localized("Looking at what this backup puts back…"), smallFont, Color::ash, body_));
  } else if (preview_->problem) {
    bodyLayout_->addWidget(line(*preview_->problem, smallFont, Color::danger, body_));
  } else {
    bodyLayout_->addWidget(
        line(localized("Folders to put back"), titleFont, Brand::creamColor, body_));
    for (const auto& folder : preview_->folders) {
      auto* entry = new QWidget(body_);
      entry->setObjectName(QString::fromStdString("restoreFolder:" + folder.key));
      auto* row = new QHBoxLayout(entry);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(int(Space::s));
      auto* box = new QCheckBox(entry);
      box->setChecked(folder.include);
      box->setAccessibleName(QString::fromStdString(folder.place));
      // The box stands out from the sheet's raised ground.
      QPalette colours = box->palette();
      colours.setColor(QPalette::Base, qColor(Brand::canvasColor));
      colours.setColor(QPalette::Window, qColor(Brand::stoneColor));
      colours.setColor(QPalette::Text, qColor(Brand::creamColor));
      box->setPalette(colours);
      connect(box, &QCheckBox::toggled, this, [this, key = folder.key](bool on) {
        QTimer::singleShot(0, this, [this, key, on] { setIncluded(key, on); });
      });
      row->addWidget(box, 0, Qt::AlignTop);
      auto* words = new QVBoxLayout;
      words->setSpacing(2);
      words->addWidget(line(folder.place, titleFont, Brand::creamColor, entry));
      std::string detail = localized("In the backup: %@.", "", {folder.fromBackup});
      if (!folder.now.empty()) detail += " " + localized("There now: %@.", "", {folder.now});
      words->addWidget(line(detail, smallFont, Brand::stoneColor, entry));
      if (!folder.sharedWith.empty()) {
        std::string names;
        for (const auto& name : folder.sharedWith) names += (names.empty() ? "" : ", ") + name;
        words->addWidget(
            line(localized("%@ keeps saves here too, so it’s left unticked.", "", {names}),
                 smallFont, Color::foil, entry));
      }
      row->addLayout(words, 1);
      bodyLayout_->addWidget(entry);
    }
  }
  confirm_->setEnabled(canRestore());
}

void SaveRestoreSheet::confirm() {
  if (!canRestore()) return;
  if (in_.restore) in_.restore(in_.backup, chosen());
  if (in_.dismiss) in_.dismiss();
}

void SaveRestoreSheet::cancel() {
  if (in_.dismiss) in_.dismiss();
}

}  // namespace ombrel
