/*
 * Asks the PulseAudio server for its sources and its default source, and turns the answer into the
 * microphone status together with the state of the laptop's lid. Each call to current() opens its
 * own connection and drives its own main loop on the calling thread until both answers are in or
 * the time limit passes. The callbacks collect into one Query on the stack, which status() then
 * reduces to the default input and the first built-in one. Without a complete answer the status
 * still carries the lid state.
 */
#include "platform/pulse_microphones.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/dbus.h"

namespace ombrel {

namespace {

using Clock = std::chrono::steady_clock;

// Filled by the callbacks while the loop dispatches. The flags are separate from the data because
// a server may name no default source and a list may be empty, and both are still answers.
struct Query {
  std::vector<PulseMicrophones::Source> sources;
  std::optional<std::string> defaultSource;
  bool serverDone = false;
  bool sourcesDone = false;
};

std::string property(const pa_proplist* list, const char* key) {
  const char* value = list ? pa_proplist_gets(list, key) : nullptr;
  return value ? value : "";
}

// Runs the loop until `done` holds or the deadline passes; false on the deadline or an
// ended loop.
bool runUntil(pa_mainloop* loop, Clock::time_point deadline, const std::function<bool()>& done) {
  // The condition is tested before the clock, so an answer that is already in counts even when the
  // deadline has passed.
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    // Besides ending the wait, this keeps a negative timeout from pa_mainloop_prepare, which would
    // take it as a wait without end.
    if (left.count() <= 0) return false;
    // libpulse requires prepare, poll and dispatch in this order for each round; the callbacks run
    // in the dispatch.
    if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0) return false;
    if (pa_mainloop_poll(loop) < 0) return false;
    if (pa_mainloop_dispatch(loop) < 0) return false;
  }
  return true;
}

bool isInternal(const std::string& formFactor) { return formFactor == "internal"; }

}  // namespace

PulseMicrophones::PulseMicrophones(std::string client, std::chrono::milliseconds limit)
    : client_(std::move(client)), limit_(limit) {}

VoiceMicStatus::Device::Transport PulseMicrophones::transport(const std::string& bus,
                                                              const std::string& formFactor) {
  using Transport = VoiceMicStatus::Device::Transport;
  // The bus is asked first, so a USB or Bluetooth device stays one even if its form factor says
  // "internal". The form factor helps only where the bus is missing or unknown.
  if (bus == "bluetooth") return Transport::bluetooth;
  if (bus == "usb") return Transport::usb;
  if (bus == "pci" || bus == "platform" || isInternal(formFactor)) return Transport::builtIn;
  return Transport::other;
}

VoiceMicStatus PulseMicrophones::status(const std::vector<Source>& sources,
                                        const std::optional<std::string>& defaultSource,
                                        bool lidClosed) {
  VoiceMicStatus status;
  status.lidClosed = lidClosed;
  for (const Source& source : sources) {
    // A monitor records what a sink plays, not a microphone.
    if (source.isMonitor) continue;
    VoiceMicStatus::Device device{.name = source.description.empty() ? "Microphone"
                                                                      : source.description,
                                  .uid = source.name,
                                  .transport = transport(source.bus, source.formFactor)};
    // One device may be both the default and the built-in one. A default that names a monitor or
    // no listed source leaves defaultInput unset.
    if (defaultSource && source.name == *defaultSource) status.defaultInput = device;
    // The first built-in source in the server's order is kept; later ones don't replace it.
    if (!status.builtIn && device.transport == VoiceMicStatus::Device::Transport::builtIn)
      status.builtIn = device;
  }
  return status;
}

bool PulseMicrophones::lidClosed(const std::string& acpiLid) {
  if (auto bus = DBusConnection::open(DBusConnection::Bus::system)) {
    std::optional<DBusValue> value =
        bus->property("org.freedesktop.login1", "/org/freedesktop/login1",
                      "org.freedesktop.login1.Manager", "LidClosed");
    // An answer from logind is final, open or closed. The ACPI files are read only when the bus or
    // the property gives no boolean.
    if (value && std::holds_alternative<bool>(*value)) return std::get<bool>(*value);
  }
  // With the error code a missing folder yields an empty listing instead of an exception, and the
  // lid counts as open.
  std::error_code error;
  // by-path: the system's folders
  for (const auto& lid : std::filesystem::directory_iterator(acpiLid, error)) {
    std::ifstream state(lid.path() / "state");
    std::string line;
    if (std::getline(state, line) && line.find("closed") != std::string::npos) return true;
  }
  return false;
}

VoiceMicStatus PulseMicrophones::current() const {
  // Taken once, so connecting and asking share a single limit. The lid check at the end is not
  // covered by it.
  const Clock::time_point deadline = Clock::now() + limit_;
  Query query;
  // The context uses this loop's API, so it must be released before the loop is freed at the end
  // of the function.
  std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(),
                                                                 pa_mainloop_free);
  if (loop) {
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop.get()), client_.c_str());
    // PA_CONTEXT_NOAUTOSPAWN keeps a mere question from starting a sound server.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      const auto state = [context] { return pa_context_get_state(context); };
      const bool ready = runUntil(loop.get(), deadline, [&] {
        const pa_context_state_t now = state();
        // A failed or ended connection also stops the wait, which would otherwise last until the
        // deadline; the state is therefore checked again before asking.
        return now == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(now);
      });
      if (ready && state() == PA_CONTEXT_READY) {
        // Both requests are sent before either is waited for, so their answers arrive within one
        // wait.
        pa_operation* server = pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* data) {
              auto* q = static_cast<Query*>(data);
              if (info && info->default_source_name) q->defaultSource = info->default_source_name;
              q->serverDone = true;
            },
            &query);
        pa_operation* list = pa_context_get_source_info_list(
            context,
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
              auto* q = static_cast<Query*>(data);
              // A nonzero eol marks the end of the list or an error, and no source comes with it.
              if (eol != 0 || !info) {
                q->sourcesDone = true;
                return;
              }
              // The server's strings are valid only during the callback, so they are copied here.
              q->sources.push_back(Source{
                  .name = info->name ? info->name : "",
                  .description = info->description ? info->description : "",
                  .bus = property(info->proplist, PA_PROP_DEVICE_BUS),
                  .formFactor = property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR),
                  .isMonitor = info->monitor_of_sink != PA_INVALID_INDEX});
            },
            &query);
        const bool answered = runUntil(loop.get(), deadline, [&] {
          return query.serverDone && query.sourcesDone;
        });
        if (server) pa_operation_unref(server);
        if (list) pa_operation_unref(list);
        // Half an answer is no answer.
        if (!answered) query = Query{};
      }
      pa_context_disconnect(context);
    }
    // The reference from pa_context_new is given back also when connecting failed.
    if (context) pa_context_unref(context);
  }
  return status(query.sources, query.defaultSource, lidClosed());
}

}  // namespace ombrel
