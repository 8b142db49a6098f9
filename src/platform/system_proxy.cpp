/*
 * Turns what gsettings prints into the two proxy switches and, where there is one, the
 * configuration address. current() asks its reader for the mode first and for the address only
 * when the mode is "auto"; printedString strips the quotes from each answer. The default reader
 * starts a child process and collects its output through a pipe under a time and size limit, so a
 * program that hangs while printing can't hold up the caller.
 */
#include "platform/system_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "platform/file_handle.h"
#include "platform/process.h"

namespace ombrel {

namespace {

constexpr const char* schema = "org.gnome.system.proxy";

std::optional<std::string> runGsettings(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments) {
  std::error_code missing;
  if (!std::filesystem::exists(program, missing)) return std::nullopt;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  FileHandle reading(ends[0]);
  FileHandle writing(ends[1]);
  std::optional<Process> process;
  try {
    process.emplace(Process::start(
        {.executable = program, .arguments = arguments, .standardOutput = writing.fd()}));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The child has its own copy of the writing end. Were this one left open, the pipe would never
  // report its end and each call would run into the deadline.
  writing.reset();

  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + GnomeSystemProxy::readLimit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Checked before each read of at most 512 bytes, so output may briefly reach 4608 bytes, but
    // no more than 4096 are ever returned. The killed child is still waited for, or it would stay
    // a zombie.
    if (left.count() <= 0 || output.size() > 4096) {
      process->kill();
      process->wait();
      return std::nullopt;
    }
    pollfd wanted{reading.fd(), POLLIN, 0};
    const int ready = ::poll(&wanted, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout goes back to the top, where the deadline check ends the loop.
    if (ready <= 0) continue;
    char buffer[512];
    const ssize_t count = ::read(reading.fd(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    output.append(buffer, static_cast<std::size_t>(count));
  }
  const ExitStatus status = process->wait();
  // Text printed before a failure is dropped, so a partial answer is never parsed.
  if (status.wasSignalled() || status.number != 0) return std::nullopt;
  return output;
}

}  // namespace

Shared<SystemProxy>& SystemProxy::sharedHolder() {
  static Shared<SystemProxy> proxy([] { return std::make_shared<GnomeSystemProxy>(); });
  return proxy;
}

std::shared_ptr<SystemProxy> SystemProxy::shared() { return sharedHolder().get(); }

GnomeSystemProxy::GnomeSystemProxy(Reader reader) : reader_(std::move(reader)) {}

GnomeSystemProxy::Reader GnomeSystemProxy::gsettings() { return gsettings("/usr/bin/gsettings"); }

GnomeSystemProxy::Reader GnomeSystemProxy::gsettings(std::filesystem::path program) {
  return [program = std::move(program)](const std::vector<std::string>& arguments) {
    return runGsettings(program, arguments);
  };
}

std::optional<std::string> GnomeSystemProxy::printedString(std::string_view output) {
  while (!output.empty() &&
         (output.back() == '\n' || output.back() == '\r' || output.back() == ' ')) {
    output.remove_suffix(1);
  }
  // The length check keeps a lone quote, which is both first and last character, from passing as a
  // string.
  if (output.size() < 2 || output.front() != '\'' || output.back() != '\'') return std::nullopt;
  std::string_view inner = output.substr(1, output.size() - 2);
  // Escapes aren't decoded: a text holding a quote or a backslash is refused whole.
  if (inner.find_first_of("'\\") != std::string_view::npos) return std::nullopt;
  return std::string(inner);
}

std::optional<ProxySettings> GnomeSystemProxy::current() const {
  std::optional<std::string> printed = reader_({"get", schema, "mode"});
  std::optional<std::string> mode = printed ? printedString(*printed) : std::nullopt;
  // No readable mode gives nullopt, unlike a mode other than "auto", which gives both switches at
  // 0.
  if (!mode) return std::nullopt;
  ProxySettings settings{{std::string(autoDiscoveryEnable), std::int64_t{0}},
                         {std::string(autoConfigEnable), std::int64_t{0}}};
  if (*mode != "auto") return settings;
  std::optional<std::string> url;
  if (std::optional<std::string> address = reader_({"get", schema, "autoconfig-url"})) {
    url = printedString(*address);
  }
  // An unset address prints as '' and parses to an empty string, so it turns on discovery just as
  // an unreadable one does.
  if (url && !url->empty()) {
    settings[std::string(autoConfigEnable)] = std::int64_t{1};
    settings[std::string(autoConfigURL)] = *url;
  } else {
    settings[std::string(autoDiscoveryEnable)] = std::int64_t{1};
  }
  return settings;
}

}  // namespace ombrel
