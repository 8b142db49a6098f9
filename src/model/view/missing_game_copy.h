// What a game whose copy can't be found says: the short state on its cover and rows, and the
// explanation on its page.
#pragma once

#include <string>

namespace ombrel {

struct GameItem;

namespace MissingGameCopy {
// "Drive not connected" when the drive its folder lives on is named, "Program missing" when
// its folder is there without its program, else "Folder missing".
std::string label(const GameItem& game);
// Which drive to connect, which program its folder lacks, or that the folder may have moved;
// a game of a store may also be installed again there.
std::string detail(const GameItem& game);
}  // namespace MissingGameCopy

}  // namespace ombrel
