/*
 * Hands InstallerRunner's shared holder one default-built BottleInstallerRunner, whose seams are
 * then the live watch and the system clock.
 */
#include "library/adding/adding_services.h"

#include <memory>

#include "bottles/installer_runner.h"
#include "library/adding/bottle_installer_runner.h"

namespace ombrel::AddingServices {

void install() { InstallerRunner::sharedHolder().set(std::make_shared<BottleInstallerRunner>()); }

}  // namespace ombrel::AddingServices
