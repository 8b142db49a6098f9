// Store clients yield to games through cpu.weight in their own systemd user scope: the app
// starts each client with `systemd-run --user --scope -p Delegate=yes` where a user manager
// answers on the session bus, so the scope's tree is the app's to shape. Lowering keeps the
// client's processes in a "client" child group and the game's in a "games" sibling (a game
// the client starts lands in the client's group first), then writes the client group's
// weight; restoring writes the old weight back. Unlike nice or SCHED_IDLE, an unprivileged
// process can undo that. Only scopes the app made for a store client are ever touched;
// where there is no user manager nothing is changed and the worker only logs what it would
// have done.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/priority_band.h"

namespace ombrel {

namespace UserScope {

// The unit names the app gives store-client scopes begin with this.
inline constexpr std::string_view unitPrefix = "ombrel-store-";

// The child groups of a client's scope.
inline constexpr std::string_view clientGroup = "client";
inline constexpr std::string_view gamesGroup = "games";

// A user manager answers on the session bus and systemd-run is installed.
bool available();
// The command line that runs `program` with `arguments` in a new user scope named
// unitPrefix + `name` + a random suffix + ".scope", delegated to the app.
std::vector<std::string> wrap(std::string_view name, const std::string& program,
                              const std::vector<std::string>& arguments);
// The path of systemd-run, for spawning the wrapped command.
std::filesystem::path runner();

}  // namespace UserScope

class ScopePriorityBand final : public PriorityBand {
 public:
  static constexpr int backgroundWeight = 1;

  // `root` is the cgroup2 mount; `cgroupOf` gives a process's cgroup path as /proc names it.
  ScopePriorityBand(std::filesystem::path root,
                    std::function<std::optional<std::string>(pid_t)> cgroupOf);
  // With /sys/fs/cgroup and /proc.
  static std::unique_ptr<ScopePriorityBand> live();

  std::optional<std::string> method() const override { return "scope-cpu-weight"; }
  // EPERM for a process outside a store-client scope of the app's, or a scope without a
  // writable cpu.weight; the errno of a failed write otherwise.
  int setBackground(pid_t pid, bool on) override;
  // Moves a process of a client's scope into the scope's "games" group.
  int keepApart(pid_t pid) override;

 private:
  struct Lowered {
    std::string weight;
    std::size_t pids = 0;
  };
  std::optional<std::filesystem::path> scopeOf(pid_t pid) const;
  // Moves the processes left in the scope itself into its "client" group and hands the cpu
  // controller to its children; 0 or an errno.
  int split(const std::filesystem::path& scope);

  std::filesystem::path root_;
  std::function<std::optional<std::string>(pid_t)> cgroupOf_;
  // Guards lowered_ and pidScopes_.
  std::mutex lock_;
  // Each lowered scope's former weight and how many lowered processes it holds.
  std::map<std::filesystem::path, Lowered> lowered_;
  std::map<pid_t, std::filesystem::path> pidScopes_;
};

// Changes nothing and reports success, so the worker logs what it would lower and restore
// where no reversible way exists.
class LoggedPriorityBand final : public PriorityBand {
 public:
  std::optional<std::string> method() const override { return "none"; }
  int setBackground(pid_t, bool) override { return 0; }
};

// The band the store-client worker uses: the scopes' weights where a user manager answers,
// else the logged band.
std::shared_ptr<PriorityBand> storeClientBand();
// The same over a given answer, for tests.
std::shared_ptr<PriorityBand> storeClientBand(bool userManager);

}  // namespace ombrel
