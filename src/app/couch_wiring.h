// Couch mode in the app: the couch view in the library window over the app model, its quit
// that the player already confirmed, and its controller test.
#pragma once

#include <functional>

namespace ombrel {

struct LibraryWindowParts;
struct PaletteServices;

namespace CouchWiring {

// The library window's couch part, and the palette's way onto its Play on TV card.
void addTo(LibraryWindowParts& parts, PaletteServices& palette);
// How couch mode quits once it has asked: the app's quit without its own question.
void setQuit(std::function<void()> quit);

}  // namespace CouchWiring

}  // namespace ombrel
