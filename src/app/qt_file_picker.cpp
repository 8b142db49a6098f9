#include "app/qt_file_picker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <memory>

#include "core/localizer.h"
#include "model/app_model.h"

namespace ombrel {
namespace {

QString qtText(const std::string& text) { return QString::fromStdString(text); }
QString qtPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Where a dialog opens when the request names no folder: the player's Downloads (where
// installers land), else home, never the folder the app happened to be started from.
QString startFolderOf(const std::filesystem::path& asked) {
  if (!asked.empty()) return qtPath(asked);
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) return downloads;
  return QDir::homePath();
}

// Takes a file or a folder: the accept button answers with whatever is selected, while a
// double click on a folder still opens it.
class ItemDialog final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  bool itemMode = false;
  // A save that must have this file type: a name typed with another one gets it added, before
  // the dialog asks about replacing the file so named.
  QString requiredSuffix;

  void accept() override {
    if (!requiredSuffix.isEmpty() && !itemMode) {
      const QStringList files = selectedFiles();
      if (!files.isEmpty()) {
        const QFileInfo info(files.first());
        if (!info.isDir() && !info.fileName().isEmpty() &&
            info.suffix().compare(requiredSuffix, Qt::CaseInsensitive) != 0)
          selectFile(files.first() + QLatin1Char('.') + requiredSuffix);
      }
    }
    if (!itemMode) {
      QFileDialog::accept();
      return;
    }
    const QStringList files = selectedFiles();
    if (files.isEmpty() || !QFileInfo::exists(files.first())) return;
    chosen = files.first();
    QDialog::accept();
  }
  QString chosen;
};

// Qt's own dialog sizes its Size, Type and Date Modified columns for short English texts,
// so titles and dates are cut. Each gets the room its title and its longest text need, the
// name column takes what is left, and the dialog is made wide enough for all four.
void giveDetailColumnsRoom(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;  // the desktop's own dialog
  QHeaderView* header = view->header();
  if (header->count() < 4) return;
  const QLocale locale = QLocale::system();
  const QFontMetrics metrics(view->font());
  // What each column shows at its longest: a size under a thousand of a unit with two
  // decimals, the type of the Windows programs players choose, and a date and time whose
  // day, month and hour have two digits.
  const std::array<QString, 4> longest = {
      QString(), locale.formattedDataSize(Q_INT64_C(1'072'668'082'176)),
      QStringLiteral("DOS/Windows executable"),
      locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59)), QLocale::ShortFormat)};
  const int padding = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) +
                      metrics.horizontalAdvance(QLatin1Char('M'));
  auto fit = [header, view, metrics, padding, longest](int column) {
    const int needed =
        std::max({header->sectionSizeHint(column),
                  static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column),
                  metrics.horizontalAdvance(longest[column]) + padding});
    if (header->sectionSize(column) < needed) header->resizeSection(column, needed);
  };
  for (int column = 1; column < 4; ++column) fit(column);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  // Texts the folder really holds (a long file type) widen their column once it is read.
  if (auto* files = qobject_cast<QFileSystemModel*>(view->model())) {
    QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [fit] {
      for (int column = 1; column < 4; ++column) fit(column);
    });
  }
  int others = 0;
  for (int column = 1; column < 4; ++column) others += header->sectionSize(column);
  const int nameRoom = metrics.horizontalAdvance(QLatin1Char('w')) * 20;
  const int wanted = dialog.width() + std::max(0, nameRoom + others - view->viewport()->width());
  if (wanted > dialog.width()) dialog.resize(wanted, dialog.height());
}

// Shows the dialog and answers once, when it closes; a dialog that closes with nothing
// chosen answers "cancelled".
void run(ItemDialog* dialog, FilePicker::Answer answer) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [dialog, answer = std::move(answer)](int result) {
                     std::optional<std::filesystem::path> chosen;
                     if (result == QDialog::Accepted) {
                       QString path = dialog->chosen;
                       if (path.isEmpty() && !dialog->selectedFiles().isEmpty())
                         path = dialog->selectedFiles().first();
                       if (!path.isEmpty()) chosen = std::filesystem::path(path.toStdString());
                     }
                     answer(std::move(chosen));
                   });
  dialog->open();
  // Once shown, so the view has its real width.
  giveDetailColumnsRoom(*dialog);
}

// The system's look rather than the brand's: this panel is the desktop's own dialog.
QColor secondaryText(const QWidget& widget) {
  return widget.palette().color(QPalette::PlaceholderText);
}

void dim(QLabel& label) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, secondaryText(label));
  label.setPalette(palette);
}

QFont smallFont(QFont font) {
  // The small system size beside the regular one, as 11 beside 13.
  font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
  return font;
}

bool isClosingSentence(const std::string& entry) { return !entry.empty() && entry.back() == '.'; }

}  // namespace

QWidget* diagnosticsAccessory(const std::vector<std::string>& entries, int width,
                              QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setAccessibleName(qtText(localized("Included in the diagnostics file")));
  auto* stack = new QVBoxLayout(view);
  stack->setContentsMargins(20, 10, 20, 14);
  stack->setSpacing(3);
  const int lineWidth = std::max(width - 40, 1);

  auto* header = new QLabel(qtText(localized("Included")), view);
  header->setTextFormat(Qt::PlainText);
  QFont headerFont = smallFont(header->font());
  headerFont.setWeight(QFont::DemiBold);
  header->setFont(headerFont);
  dim(*header);
  stack->addWidget(header, 0, Qt::AlignLeading);
  stack->addSpacing(6);

  std::size_t lastListed = entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!isClosingSentence(entries[i])) lastListed = i;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto* line = new QLabel(QString::fromStdString(entries[i]), view);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::NoTextInteraction);
    line->setFont(smallFont(line->font()));
    line->setFixedWidth(lineWidth);
    if (isClosingSentence(entries[i])) dim(*line);
    stack->addWidget(line, 0, Qt::AlignLeading);
    if (i == lastListed) stack->addSpacing(8);
  }
  view->setFixedSize(width, stack->totalHeightForWidth(width));
  return view;
}

void QtFilePicker::choose(const Request& request, Answer answer) {
  auto* dialog = new ItemDialog(parent_ ? parent_() : nullptr, qtText(request.message));
  dialog->setDirectory(startFolderOf(request.startFolder));
  if (!request.confirmText.empty())
    dialog->setLabelText(QFileDialog::Accept, qtText(request.confirmText));
  using Kind = Request::Kind;
  switch (request.kind) {
    case Kind::openFile:
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setFileMode(QFileDialog::ExistingFile);
      if (!request.extensions.empty()) {
        // Name filters match letter case as the file system does: SETUP.EXE counts too.
        QStringList patterns;
        for (const std::string& extension : request.extensions) {
          const QString lower = qtText(extension).toLower();
          patterns << QStringLiteral("*.") + lower << QStringLiteral("*.") + lower.toUpper();
        }
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
      }
      break;
    case Kind::openFolder:
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setFileMode(QFileDialog::Directory);
      dialog->setOption(QFileDialog::ShowDirsOnly);
      break;
    case Kind::openItem:
      // The desktop's own dialog takes either a file or a folder, never both.
      dialog->setOption(QFileDialog::DontUseNativeDialog);
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setFileMode(QFileDialog::ExistingFile);
      dialog->itemMode = true;
      break;
    case Kind::save:
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      dialog->setFileMode(QFileDialog::AnyFile);
      if (request.name) {
        dialog->selectFile(qtText(*request.name));
        const std::string suffix = std::filesystem::path(*request.name).extension().string();
        if (suffix.size() > 1) dialog->setDefaultSuffix(qtText(suffix.substr(1)));
      }
      break;
  }
  run(dialog, std::move(answer));
}

void QtFilePicker::save(const Diagnostics::SaveRequest& request, Answer answer) {
  auto* dialog = new ItemDialog(parent_ ? parent_() : nullptr, qtText(request.title));
  // Only Qt's own dialog takes the rows below the folder view.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDirectory(startFolderOf(request.startFolder));
  if (!request.extension.empty()) {
    dialog->setDefaultSuffix(qtText(request.extension));
    dialog->setNameFilter(qtText("*." + request.extension));
    dialog->requiredSuffix = qtText(request.extension);
  }
  dialog->selectFile(qtText(request.suggestedName));
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
    auto* below = new QWidget(dialog);
    auto* rows = new QVBoxLayout(below);
    rows->setContentsMargins(0, 0, 0, 0);
    if (!request.message.empty()) {
      auto* message = new QLabel(qtText(request.message), below);
      message->setTextFormat(Qt::PlainText);
      message->setWordWrap(true);
      rows->addWidget(message);
    }
    rows->addWidget(diagnosticsAccessory(Diagnostics::contents(), 480, below), 0,
                    Qt::AlignLeading);
    grid->addWidget(below, grid->rowCount(), 0, 1, grid->columnCount());
  }
  run(dialog, std::move(answer));
}

void useQtFilePicker(AppModel& model) {
  auto picker = std::make_shared<QtFilePicker>([] { return QApplication::activeWindow(); });
  model.filePicker = picker;
  model.diagnostics.chooseDestination = [picker](const Diagnostics::SaveRequest& request,
                                                 FilePicker::Answer answer) {
    picker->save(request, std::move(answer));
  };
}

}  // namespace ombrel
