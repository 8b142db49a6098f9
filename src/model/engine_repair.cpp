// Repairing the engine and keeping its facts current.
#include "model/app_model.h"

namespace ombrel {

void AppModel::repairEngine() {}
void AppModel::refreshEngineInfo() {}
void AppModel::installRosetta() {}

}  // namespace ombrel
