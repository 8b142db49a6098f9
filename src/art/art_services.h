// The artwork set in for the running app: the art store over the Steam picture downloads, the
// store's asset list and the pictures Steam's client keeps in its bottle, behind the covers'
// picture source and the backdrop. Main thread.
#pragma once

#include <memory>

#include "base/main_queue.h"

namespace ombrel {

class ArtPictures;
class BackdropArt;

namespace ArtServices {

// Makes the store once and sets it behind CoverPictures::shared(); `screenScale` is the main
// screen's (2 without one).
std::shared_ptr<ArtPictures> install(std::shared_ptr<MainQueue> main, double screenScale);
// What install() made; none before.
std::shared_ptr<BackdropArt> backdropArt();

}  // namespace ArtServices
}  // namespace ombrel
