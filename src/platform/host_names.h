// What the system tells about this computer and its user: the names others could recognise
// it or the person by, the home folder, and how the user writes numbers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

class HostNames {
 public:
  virtual ~HostNames() = default;

  // The name the user gave the computer (systemd's PRETTY_HOSTNAME), else its static host
  // name; absent when neither is set.
  virtual std::optional<std::string> computerName() const = 0;
  // The name the computer answers to on the local network, "<host>.local".
  virtual std::optional<std::string> localHostName() const = 0;
  // The operating system's host name (gethostname); absent when the call fails.
  virtual std::optional<std::string> hostName() const = 0;
  // The login (short) name.
  virtual std::optional<std::string> userName() const = 0;
  // The full name from the account's GECOS field; absent when it is empty.
  virtual std::optional<std::string> fullName() const = 0;
  virtual std::filesystem::path homeFolder() const = 0;

  // This computer's facts, read afresh on every call.
  static const HostNames& live();
};

// Reads the facts from the system. The two files are parameters so tests can supply them.
class LinuxHostNames final : public HostNames {
 public:
  explicit LinuxHostNames(std::filesystem::path machineInfo = "/etc/machine-info",
                          std::filesystem::path staticHostName = "/etc/hostname");

  std::optional<std::string> computerName() const override;
  std::optional<std::string> localHostName() const override;
  std::optional<std::string> hostName() const override;
  std::optional<std::string> userName() const override;
  std::optional<std::string> fullName() const override;
  std::filesystem::path homeFolder() const override;

 private:
  std::filesystem::path machineInfo_;
  std::filesystem::path staticHostName_;
};

// Fixed facts for tests.
struct FakeHostNames final : HostNames {
  std::optional<std::string> computer;
  std::optional<std::string> localHost;
  std::optional<std::string> host;
  std::optional<std::string> user;
  std::optional<std::string> full;
  std::filesystem::path home;

  std::optional<std::string> computerName() const override { return computer; }
  std::optional<std::string> localHostName() const override { return localHost; }
  std::optional<std::string> hostName() const override { return host; }
  std::optional<std::string> userName() const override { return user; }
  std::optional<std::string> fullName() const override { return full; }
  std::filesystem::path homeFolder() const override { return home; }
};

// The value of PRETTY_HOSTNAME in the text of a machine-info file (shell-style assignments,
// values bare or in single or double quotes); absent when unset or empty.
std::optional<std::string> prettyHostName(std::string_view machineInfo);

// How the user's locale writes numbers.
struct NumberFormat {
  std::string decimalSeparator = ".";
  // Empty: digits are not grouped.
  std::string groupingSeparator;
  // Group sizes from the right, as the C library gives them: the last size repeats when
  // `repeatLastGroup`, else the remaining digits form one group.
  std::vector<int> groupSizes;
  bool repeatLastGroup = true;

  bool operator==(const NumberFormat&) const = default;

  // The number with its digits grouped (1,234,567 in English).
  std::string format(std::uint64_t value) const;

  // The format of the locale the environment names (LC_ALL, LC_NUMERIC, LANG), read without
  // changing the program's own locale; the C locale's when that one is not installed.
  static NumberFormat user();
};

}  // namespace ombrel
