/*
 * Turns one switch into a registry value and a diagnostics line; when the switch is off, the
 * registry file stays empty and so doesn't reset an earlier value.
 */
#include "bottles/playstation_controllers.h"

namespace ombrel::ControllerMapping {

RegistryFile registryFile(bool playStationAsXbox) {
  RegistryFile file;
  if (playStationAsXbox)
    file.set(std::string(sonyDevicesKey), "Hidraw", RegistryFile::Value::dword(0));
  return file;
}

std::string summary(bool playStationAsXbox) {
  return playStationAsXbox ? "Controllers: PlayStation controllers reach games as Xbox controllers "
                             "(experimental switch on)"
                           : "Controllers: the engine’s defaults";
}

}  // namespace ombrel::ControllerMapping
