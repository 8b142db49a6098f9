// The community's views in the library window: the top bar's community button with its
// panel, the report-games sheet, and the slot of the came-true notes over the library.
#pragma once

#include <memory>

class QWidget;

namespace ombrel {

class AppModel;
class LibraryWindowRoot;
class CommunityButton;
struct SheetContext;

namespace CommunityViewsWiring {

CommunityButton* communityButton(const std::shared_ptr<AppModel>& model);
QWidget* reportGamesSheet(SheetContext& made, QWidget* host);
// Over the library, at its top trailing corner.
void placeCameTrueSlot(LibraryWindowRoot& root, const std::shared_ptr<AppModel>& model);

}  // namespace CommunityViewsWiring

}  // namespace ombrel
