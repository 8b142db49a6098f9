#include "app/snapshot_run.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QTimer>

#include "app/ombrel_app.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scene.h"
#include "demo/snapshot_harness.h"
#include "model/library_command.h"

namespace ombrel {

void SnapshotRun::start(OmbrelApp& app) {
  auto* library = qobject_cast<QMainWindow*>(app.scenes().window(SceneID::library));
  if (library != nullptr) {
    if (const std::optional<DemoScene>& scene = DemoScene::current())
      library->setCentralWidget(new DemoRoot(*scene, app.model(), library));
    auto* probe = new SnapshotWindowProbe(library);
    probe->show();
  }
  // As the delegate would when launching has finished; a demo or snapshot run has none.
  QTimer::singleShot(0, QCoreApplication::instance(),
                     [] { SnapshotHarness::scheduleIfRequested(); });
}

}  // namespace ombrel
