// The open-source notices of what the app is built with: a list of the documents and the
// chosen one's text, read from this computer's package copyright files. Main thread only.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QVBoxLayout;

namespace ombrel {

class SidebarItem;

class AcknowledgementsView : public QWidget {
 public:
  struct Document {
    std::string name;
    // None: a document whose text isn't on this computer.
    std::optional<std::filesystem::path> file{};
    bool operator==(const Document&) const = default;
  };
  struct Inputs {
    std::optional<std::string> engineVersion{};
    // None: the app's own documents.
    std::optional<std::vector<Document>> documents{};
  };
  // At most this much of a document is shown.
  static constexpr std::size_t maxBytes = 512 * 1024;

  explicit AcknowledgementsView(Inputs inputs, QWidget* parent = nullptr);

  // The libraries the app ships with, each with its package's copyright file.
  static std::vector<Document> ownDocuments(const std::filesystem::path& docs = "/usr/share/doc");
  // The document's text as plain text, or the sentence that says where to find it.
  static std::string text(const Document& document);

  // Shows a Done button that runs this.
  void setDismiss(std::function<void()> dismiss);
  void choose(std::size_t index);
  std::size_t chosen() const { return chosen_; }
  const std::vector<Document>& documents() const { return documents_; }
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<Document> documents_;
  std::vector<SidebarItem*> items_;
  QPlainTextEdit* page_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* done_ = nullptr;
  std::function<void()> dismiss_;
  std::size_t chosen_ = 0;
};

}  // namespace ombrel
