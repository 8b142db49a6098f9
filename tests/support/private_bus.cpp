#include "support/private_bus.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/child_wait.h"

namespace ombrel::testing {

namespace {

constexpr const char* daemonPath = "/usr/bin/dbus-daemon";
// Every wait on the daemon; its start under a sanitizer on a loaded machine takes far less.
constexpr std::chrono::seconds kBound{30};
constexpr const char* nmService = "org.freedesktop.NetworkManager";
constexpr const char* nmPath = "/org/freedesktop/NetworkManager";

int getProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                void* data, sd_bus_error*) {
  auto* manager = static_cast<StandInNetworkManager*>(data);
  std::scoped_lock guard(manager->lock);
  const std::string name = property;
  const std::uint32_t value = name == "Connectivity" ? manager->connectivity
                              : name == "State"      ? manager->state
                                                     : manager->metered;
  return sd_bus_message_append(reply, "u", value);
}

const sd_bus_vtable nmVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Connectivity", "u", getProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("State", "u", getProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Metered", "u", getProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END};

}  // namespace

void writeServiceFile(const std::filesystem::path& folder, const std::string& name,
                      const std::string& exec) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (name + ".service"))
      << "[D-BUS Service]\nName=" << name << "\nExec=" << exec << "\n";
}

PrivateBus::PrivateBus(const std::optional<std::filesystem::path>& services) {
  if (access(daemonPath, X_OK) != 0) {
    unavailable_ = "dbus-daemon is not installed (Debian package dbus)";
    return;
  }
  const std::filesystem::path config = folder_ / "bus.conf";
  std::ofstream(config)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type>\n"
         "<listen>unix:path="
      << (folder_ / "bus").string()
      << "</listen>\n"
         "<auth>EXTERNAL</auth>\n"
      << (services ? "<servicedir>" + services->string() + "</servicedir>\n" : std::string())
      << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>\n"
         "</busconfig>\n";
  launch(config);
}

void PrivateBus::pause() {
  if (!daemon_) return;
  ::kill(daemon_->pid(), SIGSTOP);
  // A signal is taken when the daemon next runs: once the kernel reports it stopped, nothing
  // sent after this is handled before the resume.
  if (!daemon_->stopsWithin(kBound))
    ADD_FAILURE() << "The private bus's dbus-daemon did not stop within " << kBound.count()
                  << " s of SIGSTOP." << daemonErrors();
}

void PrivateBus::resume() {
  if (daemon_) ::kill(daemon_->pid(), SIGCONT);
}

void PrivateBus::end() {
  if (!daemon_) return;
  // A stopped daemon would keep the signal pending for good.
  ::kill(daemon_->pid(), SIGCONT);
  ::kill(daemon_->pid(), SIGTERM);
  if (!daemon_->endsWithin(kBound)) {
    ADD_FAILURE() << "The private bus's dbus-daemon did not end within " << kBound.count()
                  << " s of SIGTERM; it was killed." << daemonErrors();
    daemon_->kill();
  }
  daemon_.reset();
}

void PrivateBus::restart() {
  end();
  std::error_code ignored;
  std::filesystem::remove(socket(), ignored);
  address_.clear();
  unavailable_.reset();
  launch(folder_ / "bus.conf");
}

pid_t PrivateBus::daemonPid() const { return daemon_ ? daemon_->pid() : -1; }

std::string PrivateBus::daemonErrors() const {
  const std::string written = readFile(folder_ / "dbus-daemon-errors.txt");
  return written.empty() ? " It wrote no error." : " Its errors:\n" + written;
}

void PrivateBus::launch(const std::filesystem::path& config) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    unavailable_ = "no pipe for dbus-daemon";
    return;
  }
  // Its errors go to a file of the bus's own, shown when it fails; never to the test's own
  // stream, which ctest waits on.
  const int errors = ::open((folder_ / "dbus-daemon-errors.txt").c_str(),
                            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (errors < 0) {
    close(out[0]);
    close(out[1]);
    unavailable_ = "no file for dbus-daemon's errors";
    return;
  }
  // Started at once, never a fork of this threaded process. A session of its own: a stopped
  // daemon in the test's process group is sent SIGHUP and SIGCONT by the kernel when that group
  // is left orphaned, and goes on answering mid-pause. It ends with the test program however
  // that ends (a child entry's _Exit included), as every SpawnedChild does.
  try {
    daemon_ = std::make_unique<SpawnedChild>(
        Spawn{.arguments = {daemonPath, "--config-file=" + config.string(), "--nofork",
                            "--print-address"},
              .descriptors = {{out[1], STDOUT_FILENO}, {errors, STDERR_FILENO}},
              .ownSession = true});
  } catch (const std::runtime_error& error) {
    close(out[0]);
    close(out[1]);
    close(errors);
    unavailable_ = error.what();
    return;
  }
  close(errors);
  close(out[1]);
  const std::optional<std::string> printed = readWithin(out[0], kBound, '\n');
  close(out[0]);
  if (printed && printed->ends_with('\n')) {
    address_ = printed->substr(0, printed->size() - 1);
    return;
  }
  unavailable_ = "dbus-daemon printed no address";
  // A daemon that is there but silent is a fault of the run, not a machine without a bus.
  ADD_FAILURE() << "The private bus's dbus-daemon "
                << (printed ? "ended before it printed its address"
                            : "printed no address within " + std::to_string(kBound.count()) + " s")
                << "." << daemonErrors();
  end();
}

PrivateBus::~PrivateBus() { end(); }

sd_bus* connectStandIn(const std::string& address, const char* name, const char* path,
                       const char* interface, const sd_bus_vtable* vtable, void* self) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0 ||
      (name && (sd_bus_add_object_vtable(bus, nullptr, path, interface, vtable, self) < 0 ||
                sd_bus_request_name(bus, name, 0) < 0))) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

std::jthread serveStandIn(sd_bus* bus, std::recursive_mutex& lock) {
  return std::jthread([bus, &lock](std::stop_token stop) {
    while (!stop.stop_requested()) {
      int r = 0;
      {
        std::scoped_lock guard(lock);
        r = sd_bus_process(bus, nullptr);
      }
      if (r < 0) return;
      if (r == 0) sd_bus_wait(bus, 50'000);
    }
  });
}

StandInNetworkManager::StandInNetworkManager(const std::string& address, bool ownsName) {
  bus_ = ownsName ? connectStandIn(address, nmService, nmPath, nmService, nmVtable, this)
                  : connectStandIn(address, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (bus_) worker_ = serveStandIn(bus_, lock);
}

StandInNetworkManager::~StandInNetworkManager() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  if (bus_) sd_bus_flush_close_unref(bus_);
}

void StandInNetworkManager::set(std::uint32_t newConnectivity, std::uint32_t newState,
                                std::uint32_t newMetered) {
  std::scoped_lock guard(lock);
  connectivity = newConnectivity;
  state = newState;
  metered = newMetered;
  sd_bus_emit_properties_changed(bus_, nmPath, nmService, "Connectivity", "State", "Metered",
                                 nullptr);
  sd_bus_flush(bus_);
}

void StandInNetworkManager::announce(std::uint32_t fakeConnectivity, std::uint32_t fakeMetered) {
  std::scoped_lock guard(lock);
  sd_bus_message* message = nullptr;
  if (sd_bus_message_new_signal(bus_, &message, nmPath, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged") < 0) {
    return;
  }
  sd_bus_message_append(message, "sa{sv}as", nmService, 2, "Connectivity", "u", fakeConnectivity,
                        "Metered", "u", fakeMetered, 0);
  sd_bus_send(bus_, message, nullptr);
  sd_bus_message_unref(message);
  sd_bus_flush(bus_);
}

}  // namespace ombrel::testing
