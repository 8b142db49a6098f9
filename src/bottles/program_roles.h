// Which Windows programs are no game of their own: store clients, launchers and helpers. The
// settings compiler and process watching own these lists and set the live answers in; until
// then KnownProgramRoles answers with the programs they are known to name.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "core/identifiers.h"
#include "platform/shared.h"

namespace ombrel {

enum class Store;

class ProgramRoles {
 public:
  virtual ~ProgramRoles() = default;
  // All compare program names without regard to case.
  virtual bool isStoreClientProgram(std::string_view name) const = 0;
  virtual bool isLauncherProgram(std::string_view name, const BottleID& bottle) const = 0;
  virtual bool isHelperProgram(std::string_view name) const = 0;
  // The lower-case program names that make up a store's client.
  virtual std::set<std::string> clientNames(Store store) const = 0;

  static std::shared_ptr<ProgramRoles> shared();
  static Shared<ProgramRoles>& sharedHolder();
};

// Stand-in: Steam's and Battle.net's client programs, the common launchers, each store's own
// client program; no helper program is known.
class KnownProgramRoles final : public ProgramRoles {
 public:
  bool isStoreClientProgram(std::string_view name) const override;
  bool isLauncherProgram(std::string_view name, const BottleID& bottle) const override;
  bool isHelperProgram(std::string_view name) const override;
  std::set<std::string> clientNames(Store store) const override;
};

}  // namespace ombrel
