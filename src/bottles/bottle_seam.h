// What registry application, first setup, the end of a session and the Windows-files
// refresh need of a bottle: its identity and folders, its ready check, whether its Wine
// server runs, and the environments its programs get.
//
// SEAM: the bottle value itself (its ready check, Wine server state and environments) is
// written separately and has not landed in this tree. Until it does, this work reaches a
// bottle through this interface; the bottle value implements it (or a thin adapter over it
// does), and tests use a fake.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/shell.h"
#include "core/identifiers.h"

namespace ombrel {

struct Preferences;

class BottleSeam {
 public:
  virtual ~BottleSeam() = default;

  virtual const BottleID& id() const = 0;
  // The store whose own bottle this is.
  std::optional<Store> store() const { return id().store(); }
  // The prefix: <data root>/bottles/<id>, the WINEPREFIX.
  virtual std::filesystem::path prefix() const = 0;
  // <data root>/stores/<id>/cache, the graphics layer's shader cache of a store bottle.
  virtual std::filesystem::path shaderCacheFolder() const = 0;
  // The store's title, "Windows games" for the shared bottle, else the id.
  virtual std::string displayName() const = 0;

  // Whether the first setup finished. A bottle whose setup is in progress is never ready,
  // whatever its user.reg already holds.
  virtual bool isReady() const = 0;
  // Marks the setup as begun; cleared only once the ready marker is written.
  virtual void markSetupInProgress() const = 0;
  virtual void clearSetupInProgress() const = 0;

  // Whether a process holds the lock of the Wine server that serves the prefix.
  virtual bool serverRunning() const = 0;

  // The base layer of every program's environment, with the engine's declared features.
  virtual Shell::Environment baseEnvironment(const std::filesystem::path& engine) const = 0;
  // The environment for running a tool in the bottle.
  virtual Shell::Environment environment(const std::filesystem::path& engine,
                                         const Preferences& preferences) const = 0;
  // The debug-logging entries of the settings (empty with debug logging off).
  virtual Shell::Environment debugEnvironment(const Preferences& preferences) const = 0;
  // The store text size the bottle wants with this engine: 96 or 192.
  virtual int storeLogPixels(const Preferences& preferences,
                             const std::filesystem::path& engine) const = 0;
};

}  // namespace ombrel
