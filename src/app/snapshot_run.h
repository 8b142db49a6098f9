// The demo harness's part in the app's start: once the library window exists it shows the
// current scene's root in it, lets the snapshot harness follow the window, and asks the
// harness to take its picture when "--snapshot" was given.
#pragma once

namespace ombrel {

class OmbrelApp;

namespace SnapshotRun {

// Called in every run, right after the scenes are built.
void start(OmbrelApp& app);

}  // namespace SnapshotRun

}  // namespace ombrel
