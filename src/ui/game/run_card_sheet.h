// The sheet in which the player shares a run card: the picture, what it holds and what it
// doesn't, Done, Save… and Share…. The picture is written into a private temporary folder for
// sharing; Linux has no share menu, so Share… shows that file in the file manager, from where
// the player takes it wherever they like. Nothing is sent by the sheet itself.
#pragma once

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ui/game/run_card_content.h"

class QAbstractButton;

namespace ombrel {

class RunCardSheet : public QWidget {
 public:
  static constexpr int sheetWidth = 560;

  struct Calls {
    // This computer's model name; empty: none is looked up.
    std::function<std::string()> deviceLabel;
    // Asks where to save, proposing the name; none when the player cancels.
    std::function<std::optional<std::filesystem::path>(const std::string& name)> savePath;
    // Shows the written file to the player (the share menu's stand-in).
    std::function<void(const std::filesystem::path& file)> share;
    std::function<void()> dismiss;
    // Where the shared file's private folder is made; the runtime folder when empty.
    std::filesystem::path temporaryBase;
  };
  // This computer's label and the file dialog; `share` shows the written file (the app's
  // route to the file manager).
  static Calls liveCalls(std::function<void(const std::filesystem::path& file)> share);

  RunCardSheet(RunCardContent content, bool demo, Calls calls, QWidget* parent = nullptr);

  // The sheet over `host`'s window, dimming it, until it is dismissed.
  static RunCardSheet* present(RunCardContent content, bool demo, Calls calls, QWidget* host);

  const RunCardContent& content() const { return content_; }
  bool rendered() const { return !image_.isNull(); }
  const std::optional<std::filesystem::path>& file() const { return file_; }
  bool saved() const { return saved_; }
  QWidget* picture() const { return picture_; }
  QAbstractButton* saveButton() const { return save_; }
  QAbstractButton* shareButton() const { return share_; }
  QAbstractButton* doneButton() const { return done_; }

  // Renders once; the sheet calls it when first shown.
  void render();
  void save();
  void shareFile();

  // As tall as its wrapped texts need at its fixed width.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void restate();

  RunCardContent content_;
  bool demo_;
  Calls calls_;
  QImage image_;
  std::optional<std::filesystem::path> file_;
  bool saved_ = false;
  bool renderedOnce_ = false;
  QWidget* picture_ = nullptr;
  QAbstractButton* save_ = nullptr;
  QAbstractButton* share_ = nullptr;
  QAbstractButton* done_ = nullptr;
};

}  // namespace ombrel
