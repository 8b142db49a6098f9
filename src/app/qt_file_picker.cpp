#include "app/qt_file_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <memory>

#include "model/app_model.h"

namespace ombrel {
namespace {

QString qtText(const std::string& text) { return QString::fromStdString(text); }
QString qtPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Takes a file or a folder: the accept button answers with whatever is selected, while a
// double click on a folder still opens it.
class ItemDialog final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  bool itemMode = false;

  void accept() override {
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
}

}  // namespace

void QtFilePicker::choose(const Request& request, Answer answer) {
  auto* dialog = new ItemDialog(parent_ ? parent_() : nullptr, qtText(request.message));
  if (!request.startFolder.empty()) dialog->setDirectory(qtPath(request.startFolder));
  using Kind = Request::Kind;
  switch (request.kind) {
    case Kind::openFile:
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setFileMode(QFileDialog::ExistingFile);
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
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  if (!request.startFolder.empty()) dialog->setDirectory(qtPath(request.startFolder));
  if (!request.extension.empty()) {
    dialog->setDefaultSuffix(qtText(request.extension));
    dialog->setNameFilter(qtText("*." + request.extension));
  }
  dialog->selectFile(qtText(request.suggestedName));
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
