/*
 * Fills a popover panel from top to bottom with a heading, one row for each import hint, a
 * hairline, a row for any other folder and a closing note. A click on a row passes its hint to the
 * callback given at construction, and the panel itself opens no folder window.
 */
#include "ui/adding/import_folder_menu.h"

#include <QVBoxLayout>

#include "core/localizer.h"
#include "ui/adding/add_game_frame.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

constexpr FontToken noteFont{12, FontWeight::regular, FontDesign::standard};
constexpr std::string_view menuNote = "The menu of apps to bring games from";

}  // namespace

ImportFolderMenu::ImportFolderMenu(std::optional<std::string> forceHover, Choose choose,
                                   QWidget* parent)
    : PopoverPanel(menuWidth, parent) {
  setObjectName("importFolderMenu");
  // Read from the parent when there is one, otherwise from the panel itself, and used for the
  // closing note's color.
  bool highContrast = Environment::of(parent ? parent : this).highContrast();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(int(Space::xs), int(Space::xs), int(Space::xs), int(Space::xs));
  column->setSpacing(2);
  auto inset = [](TextBlock* text) {
    text->setContentsMargins(int(Space::xs), int(Space::xxs), int(Space::xs), int(Space::xxs));
    return text;
  };
  auto* header = inset(addGameText(localized("Which app has your games?", menuNote), noteFont,
                                   Brand::stoneColor, this));
  header->setAccessibleDescription("heading");
  column->addWidget(header);
  // The click handler keeps its own copies of the callback and the hint, because it runs after
  // this constructor and its loop variable are gone. An empty callback makes a click do nothing.
  auto row = [this, column, choose](const std::string& title, bool hover,
                                    std::optional<ImportFolderHint> hint) {
    auto* button = new PopoverRow(QString::fromStdString(title), PopoverRowStyle{hover, false}, this);
    button->setObjectName(QString::fromStdString("hint:" + title));
    button->setAccessibleName(QString::fromStdString(title));
    connect(button, &KitButton::clicked, this, [choose, hint] {
      if (choose) choose(hint);
    });
    column->addWidget(button);
  };
  // An empty forceHover equals no app name, so then no row is drawn as hovered from the start.
  for (const ImportFolderHint& hint : ImportFolderHint::all())
    row(hint.app, forceHover == hint.app, hint);
  auto* line = new PopoverHairline(this);
  auto* lineBox = new QVBoxLayout;
  lineBox->setContentsMargins(int(Space::xs), int(Space::xxs), int(Space::xs), int(Space::xxs));
  lineBox->addWidget(line);
  column->addLayout(lineBox);
  // Passing no hint is how the callback tells this row from the app rows above.
  row(localized("Another Folder…", menuNote), false, std::nullopt);
  column->addWidget(inset(addGameText(
      localized("You choose the folder next. The name only sets where that window opens.",
                menuNote),
      noteFont, TextLevel::tertiaryColor(highContrast), this)));
}

}  // namespace ombrel
