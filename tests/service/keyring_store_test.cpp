// Where the device key lives when the keyring is not always there: the store that holds it stays
// its store from run to run, a keyring that fails or doesn't answer is never taken for an absent
// one, and a key write the keyring took and never answered is neither made nor refused. The
// keyrings are real (gnome-keyring) or stand-ins on private buses; each run is a program of its
// own, as GLib keeps one session connection per process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/base64.h"
#include "base/brand.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "platform/file_handle.h"
#include "platform/keychain.h"
#include "platform/own_file.h"
#include "platform/process.h"
#include "platform/secret_service.h"
#include "service/device_identity.h"
#include "service/device_key_store.h"
#include "service/device_keychain_choice.h"
#include "support/app_copies.h"
#include "support/child_process.h"
#include "support/data_root.h"
#include "support/keyring_daemon.h"
#include "support/logged_events.h"
#include "support/name_states.h"
#include "support/private_bus.h"
#include "support/process_end.h"
#include "support/stand_in_secret_service.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using testing::loggedEvents;

constexpr const char* resultVariable = "OMBREL_TEST_RUN_RESULT";
constexpr const char* caseVariable = "OMBREL_TEST_WRITE_CASE";

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The child's cap: far past the longest child's normal run (GLib's 25 s time-out and a start),
// and past the 60 s a child's call may wait, so a call its bound ends is told apart from a hang.
constexpr std::chrono::seconds childCap{120};

// Whether the program ends within `limit`, on the kernel's word (its pidfd); one that can't be
// watched counts as ended, and its status is waited for as usual.
bool endsOfItself(const Process& child, std::chrono::milliseconds limit) {
  const FileHandle ended(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));
  if (!ended) return true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wanted{ended.fd(), POLLIN, 0};
    const int ready = ::poll(&wanted, 1, static_cast<int>(left.count()));
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}

// Each thread's state as the kernel tells it ("S (sleeping)", "T (stopped)", "D (disk sleep)"),
// for a failure's message.
std::string threadStates(pid_t pid) {
  std::string states;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("State:")) states += task.path().filename().string() + " " + line + "\n";
    }
  }
  return states;
}

// The test program again as the child `name` with the variables set; its exit status, or none
// when a signal ended it or it ran past the cap (it is killed then). What it wrote to its
// standard error (a file of the test's, never the test's own stream) comes with a failure, and
// for one that ran past the cap, where each of its threads stood.
std::optional<int> runChild(const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& variables) {
  testing::TempDir folder;
  const std::filesystem::path said = folder / "stderr";
  bool ranOn = false;
  std::optional<ExitStatus> status;
  std::string stacks;
  {
    const FileHandle written(
        ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!written) {
      ADD_FAILURE() << "No file for the standard error of the child " << name << ".";
      return std::nullopt;
    }
    std::vector<std::unique_ptr<testing::ScopedEnv>> set;
    for (const auto& [variable, value] : variables)
      set.push_back(std::make_unique<testing::ScopedEnv>(variable, value));
    Process child = Process::start({.executable = testing::thisProgram(),
                                    .arguments = testing::childArguments(name),
                                    .standardError = written.fd(),
                                    .lifetime = ChildLifetime::endsWithApp});
    ranOn = !endsOfItself(child, childCap);
    if (ranOn) {
      stacks = threadStates(child.pid()) + testing::threadStacks(child.pid());
      child.kill();
    }
    // Ended, or killed: a bound only a hang of the kernel's reaches.
    status = testing::endsWithin(child, std::chrono::seconds(30));
  }
  if (!ranOn && status && !status->wasSignalled() &&
      (status->number == 0 || status->number == 77)) {
    return status->number;
  }
  ADD_FAILURE() << "The child " << name << " "
                << (ranOn || !status ? "did not end within " + std::to_string(childCap.count()) +
                                           " s, so it was killed"
                    : status->wasSignalled()
                        ? "was ended by signal " + std::to_string(status->number)
                        : "exited with " + std::to_string(status->number))
                << ". It wrote:\n"
                << testing::readFile(said)
                << (stacks.empty() ? "" : "\nWhere its threads stood:\n" + stacks);
  if (ranOn || !status || status->wasSignalled()) return std::nullopt;
  return status->number;
}

// ---- The choice, over stores in memory ----

struct ChoiceCase {
  const char* name;
  // The marker already in the file store, if any.
  std::optional<std::string> marker;
  // A device item already in the file store.
  bool fileHoldsKey;
  enum class Service { answers, unreachable, absent } service;
  // What is chosen: "file", "memory" (the service) or "unreachable".
  std::string chosen;
  // Whether the Secret Service is asked at all.
  bool asked;
  // The marker afterwards.
  std::optional<std::string> markerAfter;
};

void PrintTo(const ChoiceCase& each, std::ostream* out) { *out << each.name; }

class DeviceKeychainChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DeviceKeychainChoice, KeepsTheStoreThatHoldsTheKey) {
  const ChoiceCase& each = GetParam();
  testing::TempDataRoot root;
  const KeychainItemName device{"app.test.device", "v2"};
  const std::filesystem::path folder = Paths::folder("keychain");
  FileKeychain file(folder, [&](std::error_code& error) {
    return Paths::ownFolder(folder, OwnFile::Create::yes, error);
  });
  if (each.marker) {
    ASSERT_EQ(file.add(keychainMarkerItem(device), bytes(*each.marker)), 0);
  }
  if (each.fileHoldsKey) {
    ASSERT_EQ(file.add(device, bytes("{\"installID\":\"F\"}")), 0);
  }
  auto memory = std::make_shared<MemoryDeviceKeychain>();
  bool asked = false;
  const std::shared_ptr<DeviceKeychain> chosen = chooseDeviceKeychain(
      [&]() -> std::shared_ptr<DeviceKeychain> {
        asked = true;
        switch (each.service) {
          case ChoiceCase::Service::answers:
            return memory;
          case ChoiceCase::Service::unreachable:
            return std::make_shared<UnreachableKeychain>("secret-service", "It failed.");
          case ChoiceCase::Service::absent:
            break;
        }
        return nullptr;
      },
      folder, device);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(unreachableReason(*chosen) ? "unreachable" : chosen->storeName(), each.chosen);
  EXPECT_EQ(asked, each.asked);
  const KeychainRead marker = file.copyMatching(keychainMarkerItem(device));
  EXPECT_EQ(marker.data
                ? std::optional<std::string>(std::string(marker.data->begin(), marker.data->end()))
                : std::nullopt,
            each.markerAfter);
  // A store that can't be reached says so in the one line, and nothing is made in its place.
  const auto lines = loggedEvents("device", "keychain.store");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().contains("unreachable"), each.chosen == "unreachable");
  if (!each.fileHoldsKey) {
    EXPECT_EQ(file.copyMatching(device).status, KeychainStatus::itemNotFound);
  }
}

using Service = ChoiceCase::Service;
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceKeychainChoice,
    ::testing::Values(
        ChoiceCase{
            "FirstRunWithAKeyring", {}, false, Service::answers, "memory", true, "secret-service"},
        ChoiceCase{"FirstRunWithoutAKeyring", {}, false, Service::absent, "file", true, "file"},
        ChoiceCase{"FirstRunWithAFailingKeyring",
                   {},
                   false,
                   Service::unreachable,
                   "unreachable",
                   true,
                   {}},
        ChoiceCase{
            "AFileKeyFromBeforeTheMarker", {}, true, Service::answers, "file", false, "file"},
        // The file store holds no key: the keyring is asked whether it does.
        ChoiceCase{"MarkedFileWithAKeyringNow", "file", false, Service::answers, "file", true,
                   "file"},
        ChoiceCase{"MarkedKeyringThatFails", "secret-service", false, Service::unreachable,
                   "unreachable", true, "secret-service"},
        ChoiceCase{"MarkedKeyringThatIsGone", "secret-service", false, Service::absent,
                   "unreachable", true, "secret-service"},
        // The keyring holds none: the key that exists is kept.
        ChoiceCase{"MarkedKeyringBesideAFileKey", "secret-service", true, Service::answers, "file",
                   true, "file"}),
    [](const auto& each) { return std::string(each.param.name); });

// ---- A marker or a store that can't be read ----

// The key is made in one run, something is done to the file store, and a later run chooses
// again: it finds the key or goes without, and never makes a second one.
struct UnreadCase {
  const char* name;
  // Where the first run makes the key.
  enum class Made { inFile, inKeyring } made;
  // What is done to the file store's folder before the second run.
  std::function<void(const std::filesystem::path& folder, const std::filesystem::path& aside)> harm;
  // The keyring of the second run: the one of the first run (empty if the key is in the file
  // store), a new one that holds nothing, the first one refusing every read, or none.
  enum class Then { sameKeyring, emptyKeyring, refusingKeyring, noKeyring } keyringThen;
};

void PrintTo(const UnreadCase& each, std::ostream* out) { *out << each.name; }

const KeychainItemName unreadDevice{"app.test.device", "v2"};

std::filesystem::path markerFile(const std::filesystem::path& folder) {
  return folder / "app.test.device--store";
}

void replaceMarker(const std::filesystem::path& folder, const std::string& text) {
  testing::writeFile(markerFile(folder), text);
  ::chmod(markerFile(folder).c_str(), 0600);
}

class DeviceKeyBesideAStoreThatCantBeRead : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(DeviceKeyBesideAStoreThatCantBeRead, IsNeverMadeAgain) {
  const UnreadCase& each = GetParam();
  testing::TempDataRoot root;
  testing::TempDir aside;
  const std::filesystem::path folder = Paths::folder("keychain");
  auto keyring = std::make_shared<MemoryDeviceKeychain>();
  const auto run = [&](UnreadCase::Then then) {
    const std::shared_ptr<DeviceKeychain> chosen = chooseDeviceKeychain(
        [&]() -> std::shared_ptr<DeviceKeychain> {
          switch (then) {
            case UnreadCase::Then::sameKeyring:
              return keyring;
            case UnreadCase::Then::emptyKeyring:
              return std::make_shared<MemoryDeviceKeychain>();
            case UnreadCase::Then::refusingKeyring:
              keyring->setCopyStatus(KeychainStatus::ioError);
              return keyring;
            case UnreadCase::Then::noKeyring:
              break;
          }
          return nullptr;
        },
        folder, unreadDevice);
    DeviceIdentity identity(DeviceKeyStore(chosen, "app.test"), DeviceKeyMaker::system());
    const DeviceIdentity::KeyRead read = identity.key(true);
    return read.key() ? std::optional<std::vector<std::uint8_t>>(read.key()->publicKey)
                      : std::nullopt;
  };
  const std::optional<std::vector<std::uint8_t>> first =
      run(each.made == UnreadCase::Made::inKeyring ? UnreadCase::Then::sameKeyring
                                                   : UnreadCase::Then::noKeyring);
  ASSERT_TRUE(first);
  ASSERT_EQ(keyring->itemCount(), each.made == UnreadCase::Made::inKeyring ? 1u : 0u);
  each.harm(folder, aside.path());
  // A marker that names no store may have named either: it stays as it is, whatever is made
  // or found beside it.
  const auto markerNow = [&]() -> std::optional<testing::NameState> {
    const auto names = testing::namesIn({folder});
    const auto found = names.find(markerFile(folder));
    if (found == names.end()) return std::nullopt;
    return found->second;
  };
  const std::optional<testing::NameState> marker = markerNow();
  const bool namesNoStore =
      marker &&
      (!std::filesystem::is_regular_file(std::filesystem::symlink_status(markerFile(folder))) ||
       (marker->content != "file" && marker->content != "secret-service"));
  const std::optional<std::vector<std::uint8_t>> second = run(each.keyringThen);
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u) << "a second key was made";
  if (second) {
    EXPECT_EQ(*second, *first) << "another key is used";
  }
  if (namesNoStore) {
    EXPECT_EQ(markerNow(), marker) << "the marker that names no store was changed";
  }
}

void takeOthersRead(const std::filesystem::path& folder) {
  ::chmod((folder / "app.test.device--v2").c_str(), 0644);
}

using Then = UnreadCase::Then;
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceKeyBesideAStoreThatCantBeRead,
    ::testing::Values(
        UnreadCase{"TheMarkerMadeAFolder", UnreadCase::Made::inKeyring,
                   [](const auto& folder, const auto&) {
                     std::filesystem::remove(markerFile(folder));
                     std::filesystem::create_directory(markerFile(folder));
                   },
                   Then::noKeyring},
        UnreadCase{"TheMarkerMadeALink", UnreadCase::Made::inKeyring,
                   [](const auto& folder, const auto& aside) {
                     testing::writeFile(aside / "marker", "secret-service");
                     std::filesystem::remove(markerFile(folder));
                     std::filesystem::create_symlink(aside / "marker", markerFile(folder));
                   },
                   Then::noKeyring},
        UnreadCase{"TheMarkerIsGarbage", UnreadCase::Made::inFile,
                   [](const auto& folder, const auto&) { replaceMarker(folder, "keyring?"); },
                   Then::sameKeyring},
        // Neither store holds a key now, but the marker that may have named one can't be read.
        UnreadCase{"TheMarkerIsGarbageBesideAKeyringThatLostTheKey", UnreadCase::Made::inKeyring,
                   [](const auto& folder, const auto&) { replaceMarker(folder, "keyring?"); },
                   Then::emptyKeyring},
        UnreadCase{"TheMarkerNamesTheKeyringWhileTheFileStoreHoldsTheKey", UnreadCase::Made::inFile,
                   [](const auto& folder, const auto&) { replaceMarker(folder, "secret-service"); },
                   Then::sameKeyring},
        UnreadCase{"TheMarkerNamesTheFileStoreWhileTheKeyringHoldsTheKey",
                   UnreadCase::Made::inKeyring,
                   [](const auto& folder, const auto&) { replaceMarker(folder, "file"); },
                   Then::sameKeyring},
        UnreadCase{"TheFoldersPlaceTakenByALink", UnreadCase::Made::inFile,
                   [](const auto& folder, const auto& aside) {
                     std::filesystem::rename(folder, aside / "moved");
                     std::filesystem::create_directory_symlink(aside / "moved", folder);
                   },
                   Then::sameKeyring},
        // The marker names one store, which holds none; the other can't be read.
        UnreadCase{"TheMarkedKeyringHoldsNoneBesideAKeyFileThatCantBeRead",
                   UnreadCase::Made::inFile,
                   [](const auto& folder, const auto&) {
                     replaceMarker(folder, "secret-service");
                     takeOthersRead(folder);
                   },
                   Then::emptyKeyring},
        UnreadCase{"TheMarkedFileStoreHoldsNoneBesideAKeyringThatCantBeRead",
                   UnreadCase::Made::inKeyring,
                   [](const auto& folder, const auto&) { replaceMarker(folder, "file"); },
                   Then::refusingKeyring},
        // No marker, or one that names no store: the file store can't be read.
        UnreadCase{"NoMarkerBesideAKeyFileThatCantBeRead", UnreadCase::Made::inFile,
                   [](const auto& folder, const auto&) {
                     std::filesystem::remove(markerFile(folder));
                     takeOthersRead(folder);
                   },
                   Then::emptyKeyring},
        UnreadCase{"AGarbledMarkerBesideAKeyFileThatCantBeRead", UnreadCase::Made::inFile,
                   [](const auto& folder, const auto&) {
                     replaceMarker(folder, "keyring?");
                     takeOthersRead(folder);
                   },
                   Then::emptyKeyring}),
    [](const auto& each) { return std::string(each.param.name); });

// A marker that can't be written (a full disk) leaves the key unmade: made in the keyring, a
// later run without one would find no marker and make another in the file store.
TEST(DeviceKeyMarker, ThatCantBeWrittenMakesNoKeyInTheKeyring) {
  testing::TempDataRoot root;
  const std::filesystem::path folder = Paths::folder("keychain");
  auto keyring = std::make_shared<MemoryDeviceKeychain>();
  const std::shared_ptr<DeviceKeychain> chosen =
      chooseDeviceKeychain([&] { return keyring; }, folder, unreadDevice,
                           [](const std::string&) { return KeychainStatus::ioError; });
  DeviceIdentity identity(DeviceKeyStore(chosen, "app.test"), DeviceKeyMaker::system());
  EXPECT_FALSE(identity.key(true).key()) << "a key was made that no marker points to";
  EXPECT_EQ(keyring->itemCount(), 0u);
  EXPECT_EQ(loggedEvents("device", "keychain.store-not-kept").size(), 1u);

  // The next run without a keyring makes the one key, in the file store.
  const std::shared_ptr<DeviceKeychain> later =
      chooseDeviceKeychain([] { return std::shared_ptr<DeviceKeychain>(); }, folder, unreadDevice);
  EXPECT_EQ(later->storeName(), "file");
  EXPECT_TRUE(
      DeviceIdentity(DeviceKeyStore(later, "app.test"), DeviceKeyMaker::system()).key(true).key());
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u);
}

// ---- A key file the file store refuses ----

// The key is made in the file store; then its file is harmed so that the store refuses it, and
// the app starts again: the choice and the identity run as they do at a start.
struct RefusedCase {
  const char* name;
  // Done to the key's file; `aside` is a folder of the test's beside the data root.
  std::function<void(const std::filesystem::path& file, const std::filesystem::path& aside)> harm;
  // How the log says why.
  const char* reason;
  bool needsRoot = false;
};

void PrintTo(const RefusedCase& each, std::ostream* out) { *out << each.name; }

class ARefusedKeyFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ARefusedKeyFile, IsLeftAsItIsAndNoOtherKeyIsMade) {
  const RefusedCase& each = GetParam();
  if (each.needsRoot && ::geteuid() != 0)
    GTEST_SKIP() << "Giving a file to another user needs root.";
  // The start after the harm: without a keyring, with one that holds nothing, and with one
  // beside a key from before the marker (no marker).
  struct Start {
    const char* name;
    bool keyring;
    bool marker;
  };
  for (const Start start :
       {Start{"without a keyring", false, true}, Start{"with an empty keyring", true, true},
        Start{"with an empty keyring and no marker", true, false}}) {
    SCOPED_TRACE(start.name);
    testing::TempDataRoot root;
    testing::TempDir aside;
    const std::filesystem::path folder = Paths::folder("keychain");
    const std::filesystem::path file = folder / "app.test.device--v2";
    const auto identityOf = [](const std::shared_ptr<DeviceKeychain>& chosen) {
      return DeviceIdentity(DeviceKeyStore(chosen, "app.test"), DeviceKeyMaker::system());
    };
    ASSERT_TRUE(identityOf(chooseDeviceKeychain([] { return std::shared_ptr<DeviceKeychain>(); },
                                                folder, unreadDevice))
                    .key(true)
                    .key());
    if (!start.marker) std::filesystem::remove(markerFile(folder));
    each.harm(file, aside.path());
    const auto before = testing::namesIn({folder, aside.path()});

    auto keyring = std::make_shared<MemoryDeviceKeychain>();
    const std::shared_ptr<DeviceKeychain> chosen = chooseDeviceKeychain(
        [&]() -> std::shared_ptr<DeviceKeychain> {
          if (start.keyring) return keyring;
          return nullptr;
        },
        folder, unreadDevice);
    DeviceIdentity identity = identityOf(chosen);
    EXPECT_TRUE(identity.key(true).isUnavailable()) << "the run has a key";
    EXPECT_TRUE(identity.key(false).isUnavailable());

    const auto told = loggedEvents("device", "keychain.item-refused");
    ASSERT_EQ(told.size(), 1u) << "the refusal is told once";
    EXPECT_EQ(told[0]["file"], file.string());
    EXPECT_TRUE(told[0]["reason"].get<std::string>().starts_with(each.reason)) << told[0]["reason"];
    EXPECT_EQ(testing::namesIn({folder, aside.path()}), before)
        << "the refused file, or a name beside it, was changed";
    EXPECT_EQ(keyring->itemCount(), 0u) << "a key was made in the keyring";
    for (const MemoryDeviceKeychain::Call& call : keyring->calls()) {
      EXPECT_EQ(call.at("op"), "copyMatching") << "the keyring was written";
    }
    EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u) << "a second key was made";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Harms, ARefusedKeyFile,
    ::testing::Values(
        RefusedCase{"ReadableByOthers",
                    [](const auto& file, const auto&) { ::chmod(file.c_str(), 0644); },
                    "Others may read or change the file: its mode is 0644, and an item's is "
                    "0600."},
        RefusedCase{"ASecondHardLink",
                    [](const auto& file, const auto& aside) {
                      std::filesystem::create_hard_link(file, aside / "copy");
                    },
                    "The file has another name as well."},
        RefusedCase{"ALink",
                    [](const auto& file, const auto& aside) {
                      std::filesystem::rename(file, aside / "key");
                      std::filesystem::create_symlink(aside / "key", file);
                    },
                    "The file is a link."},
        RefusedCase{"AnotherOwner",
                    [](const auto& file, const auto&) {
                      ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
                    },
                    "The file belongs to another user.", true},
        RefusedCase{"TooLarge",
                    [](const auto& file, const auto&) {
                      std::ofstream(file, std::ios::app) << std::string(70'000, ' ');
                    },
                    "The file is too large to be an item."}),
    [](const auto& each) { return std::string(each.param.name); });

// ---- Runs over one data root, with the keyring there, failing or absent ----

// `noBus` names a socket that isn't there, `deadBus` a file that is no socket (the address the
// app gives its children while a bus is left out) and `staleSocket` a socket nobody serves (its
// bus gone): no session bus at all, as for a test's display. `exits` is a bus whose keyring's
// program ends as it starts: the bus says it can't start it, so there is none.
enum class Keyring { answering, failing, absent, noBus, deadBus, staleSocket, exits };

// One start of the app's identity: the key it has after asking for one, as "<install id>
// <public key>", or "none", into the file the parent names.
OMBREL_CHILD_PROCESS(identityRun) {
  const char* result = std::getenv(resultVariable);
  if (result == nullptr) return 2;
  std::string line = "none";
  const DeviceIdentity::KeyRead made = DeviceIdentity::system()->key(true);
  if (const DeviceKey* key = made.key()) {
    const DeviceKeyStore::Read read =
        DeviceKeyStore(systemDeviceKeychain(), Brand::bundleID).read();
    const auto* found = std::get_if<DeviceKeyStore::Found>(&read);
    if (found == nullptr) return 3;
    line = found->record.installID + " ";
    for (std::uint8_t byte : key->publicKey) line += std::to_string(byte) + ".";
  }
  testing::writeFile(result, line);
  return 0;
}

struct FlipCase {
  const char* name;
  std::vector<Keyring> runs;
  // Whether the key lives in the keyring, so a run without one goes without it.
  bool keptInTheKeyring = false;
};

void PrintTo(const FlipCase& each, std::ostream* out) { *out << each.name; }

class DeviceKeyAcrossRuns : public ::testing::TestWithParam<FlipCase> {};

TEST_P(DeviceKeyAcrossRuns, OneKeyAndOneInstallIDThroughout) {
  testing::TempDataRoot root;
  testing::PrivateBus answeringBus;
  if (auto reason = answeringBus.unavailable()) GTEST_SKIP() << *reason;
  testing::KeyringDaemon keyring(answeringBus.address());
  if (auto reason = keyring.unavailable()) GTEST_SKIP() << *reason;
  testing::PrivateBus failingBus;
  testing::StandInSecretService failing(failingBus.address(),
                                        testing::StandInSecretService::Mode::failing);
  ASSERT_TRUE(failing.ready());
  testing::PrivateBus absentBus;
  ASSERT_FALSE(absentBus.unavailable());
  testing::TempDir services;
  testing::writeServiceFile(services.path(), "org.freedesktop.secrets", "/bin/false");
  testing::PrivateBus exitingBus(services.path());
  ASSERT_FALSE(exitingBus.unavailable());
  testing::TempDir results;
  const std::filesystem::path stale = results / "stale-bus";
  {
    // Bound, and closed without ever listening: connecting is refused.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, stale.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(socket);
  }
  const std::map<Keyring, std::string> addresses{
      {Keyring::answering, answeringBus.address()},
      {Keyring::failing, failingBus.address()},
      {Keyring::absent, absentBus.address()},
      {Keyring::noBus, "unix:path=" + (results / "no-bus").string()},
      {Keyring::deadBus, "unix:path=/dev/null"},
      {Keyring::staleSocket, "unix:path=" + stale.string()},
      {Keyring::exits, exitingBus.address()}};
  std::optional<std::string> identity;
  int run = 0;
  for (const Keyring each : GetParam().runs) {
    ++run;
    const std::filesystem::path result = results / std::to_string(run);
    ASSERT_EQ(runChild("identityRun", {{"DBUS_SESSION_BUS_ADDRESS", addresses.at(each)},
                                       {resultVariable, result.string()}}),
              0)
        << "run " << run;
    const std::string line = testing::readFile(result);
    // A keyring that fails has the run go without the key; one that answers, or none at all,
    // gives the key, but for a key the keyring holds, which no other store stands in for.
    const bool aKeyring = each == Keyring::answering || each == Keyring::failing;
    if (each == Keyring::failing || (GetParam().keptInTheKeyring && !aKeyring)) {
      EXPECT_EQ(line, "none") << "run " << run
                              << ": a keyring that can't be reached taken "
                                 "for none";
      continue;
    }
    ASSERT_NE(line, "none") << "run " << run << " had no key";
    if (!identity) identity = line;
    EXPECT_EQ(line, *identity) << "run " << run << " has another key or install ID";
  }
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u) << "one key is made in all";
}

INSTANTIATE_TEST_SUITE_P(
    Keyrings, DeviceKeyAcrossRuns,
    ::testing::Values(
        FlipCase{"FailingThenAnswering",
                 {Keyring::failing, Keyring::answering, Keyring::failing, Keyring::answering}},
        FlipCase{"AbsentThenAnswering",
                 {Keyring::absent, Keyring::answering, Keyring::absent, Keyring::answering}},
        FlipCase{"NoBusThenAnswering",
                 {Keyring::noBus, Keyring::answering, Keyring::deadBus, Keyring::answering}},
        FlipCase{"StaleSocketThenAnswering",
                 {Keyring::staleSocket, Keyring::answering, Keyring::deadBus}},
        FlipCase{"DeadBusThenAnswering", {Keyring::deadBus, Keyring::answering}},
        FlipCase{"ExitingThenAnswering", {Keyring::exits, Keyring::answering, Keyring::exits}},
        FlipCase{"AnsweringThenNoBus",
                 {Keyring::answering, Keyring::noBus, Keyring::deadBus, Keyring::answering},
                 true}),
    [](const auto& each) { return std::string(each.param.name); });

// ---- A key record the app can't use ----

// The app's device item's service, in the file store and in the keyring.
const std::string deviceService = std::string(Brand::bundleID) + ".device";

enum class KeyStore { file, keyring };

void PrintTo(KeyStore store, std::ostream* out) {
  *out << (store == KeyStore::file ? "the file store" : "the keyring");
}

struct DamageCase {
  const char* name;
  // The record's bytes after the harm, from the good record's.
  std::function<std::string(const std::string& good)> harm;
  // How the log says what is wrong.
  std::string damage;
  enum class Then { setAsideNewID, setAsideSameID, leftAsItIs } then;
};

// The good record with its members changed (null removes one).
std::string changedRecord(const std::string& good, const nlohmann::json& changes) {
  nlohmann::json record = nlohmann::json::parse(good);
  for (const auto& [key, value] : changes.items()) {
    if (value.is_null()) {
      record.erase(key);
    } else {
      record[key] = value;
    }
  }
  return record.dump();
}

const DamageCase damageCases[] = {
    {"CutShort", [](const std::string& good) { return good.substr(0, good.size() / 2); },
     "cut short", DamageCase::Then::setAsideNewID},
    {"Emptied", [](const std::string&) { return std::string(); }, "empty",
     DamageCase::Then::setAsideNewID},
    {"FirstBytesGarbled",
     [](const std::string& good) {
       return std::string("\x9F\x00\xFF\x13\x88", 5) + good.substr(5);
     },
     "not JSON", DamageCase::Then::setAsideNewID},
    // A newer copy's record, met after a downgrade.
    {"NewerKeyKind",
     [](const std::string& good) {
       return changedRecord(good, {{"keyKind", "hardware-v3"},
                                   {"keyBlob", Base64::encoded(std::vector<std::uint8_t>(48, 3))},
                                   {"keyVersion", 3}});
     },
     "unknown keyKind \"hardware-v3\"", DamageCase::Then::leftAsItIs},
    {"BlobNotBase64",
     [](const std::string& good) {
       return changedRecord(good, {{"keyBlob", "not*base64"}});
     },
     "keyBlob not base64", DamageCase::Then::setAsideNewID},
    {"BlobDoesntOpen",
     [](const std::string& good) {
       return changedRecord(good,
                            {{"keyBlob", Base64::encoded(std::vector<std::uint8_t>(32, 0xFF))}});
     },
     "keyBlob doesn't open", DamageCase::Then::setAsideSameID},
};

// The app's stores as each start finds them: the file store with no session bus, or the
// stand-in keyring on a bus of the test's. Each start is the test program again, as the app
// starts, asking for the key with create on.
class DeviceKeyStores {
 public:
  explicit DeviceKeyStores(KeyStore store) : store_(store) {
    if (store_ == KeyStore::file) {
      address_ = "unix:path=" + (results_ / "no-bus").string();
      return;
    }
    bus_.emplace();
    if (bus_->unavailable()) return;
    keyring_.emplace(bus_->address(), testing::StandInSecretService::Mode::keeping);
    address_ = bus_->address();
  }

  std::optional<std::string> unavailable() const {
    if (store_ == KeyStore::file) return std::nullopt;
    if (auto reason = bus_->unavailable()) return reason;
    if (!keyring_->ready()) return "The stand-in keyring didn't take its name.";
    return std::nullopt;
  }
  testing::StandInSecretService& keyring() { return *keyring_; }
  // The app's calls the stand-in keyring doesn't serve, which a real one would.
  std::vector<std::string> unserved() {
    return store_ == KeyStore::keyring ? keyring_->otherCalls() : std::vector<std::string>();
  }

  // One start: "<install id> <public key>", or "none".
  std::string start() {
    const std::filesystem::path result = results_ / std::to_string(++starts_);
    const std::optional<int> status = runChild(
        "identityRun", {{"DBUS_SESSION_BUS_ADDRESS", address_}, {resultVariable, result.string()}});
    EXPECT_EQ(status, 0) << "start " << starts_;
    return std::filesystem::exists(result) ? testing::readFile(result) : "no result";
  }

  // Every item of the device's service, by account, with its bytes. Each file is owner-only.
  std::map<std::string, std::string> held() {
    std::map<std::string, std::string> items;
    if (store_ == KeyStore::keyring) {
      for (const auto& [attributes, secret] : keyring_->items()) {
        const auto service = attributes.find("service");
        if (service == attributes.end() || service->second != deviceService) continue;
        items[attributes.at("account")] = std::string(secret.begin(), secret.end());
      }
      return items;
    }
    const std::string prefix = deviceService + "--";
    for (const auto& [path, state] : testing::namesIn({folder()})) {
      const std::string name = path.filename().string();
      if (!name.starts_with(prefix) || name == prefix + "store") continue;
      EXPECT_EQ(state.mode, 0600u) << name;
      items[name.substr(prefix.size())] = state.content;
    }
    return items;
  }

  // The record's bytes replaced, as the harm left them.
  void replaceRecord(const std::string& bytes) {
    if (store_ == KeyStore::keyring) {
      keyring_->setSecret({{"service", deviceService}, {"account", "v2"}},
                          std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      return;
    }
    const std::filesystem::path file = folder() / (deviceService + "--v2");
    testing::writeFile(file, bytes);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  }

  // Whether the log line names the record, and the copy at `aside` when given.
  void expectNamed(const nlohmann::json& line, const std::optional<std::string>& aside) {
    if (store_ == KeyStore::file) {
      EXPECT_EQ(line["store"], "file");
      EXPECT_EQ(line["file"], (folder() / (deviceService + "--v2")).string());
      if (aside) {
        EXPECT_EQ(line["setAsideFile"], (folder() / (deviceService + "--" + *aside)).string());
      }
      return;
    }
    EXPECT_EQ(line["store"], "secret-service");
    EXPECT_EQ(line["service"], deviceService);
    EXPECT_EQ(line["account"], "v2");
    if (aside) {
      EXPECT_EQ(line["setAsideAccount"], *aside);
    }
  }

 private:
  static std::filesystem::path folder() { return Paths::folder("keychain"); }

  KeyStore store_;
  testing::TempDir results_;
  std::optional<testing::PrivateBus> bus_;
  std::optional<testing::StandInSecretService> keyring_;
  std::string address_;
  int starts_ = 0;
};

std::string installIDOf(const std::string& line) { return line.substr(0, line.find(' ')); }

// The events of the "device" category from `event` on, in the order logged.
std::size_t placeOf(const std::vector<nlohmann::json>& events, const std::string& event,
                    std::size_t nth) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].value("event", "") == event && nth-- == 0) return i;
  }
  return events.size();
}

class ADamagedKeyRecord : public ::testing::TestWithParam<std::tuple<KeyStore, int>> {};

TEST_P(ADamagedKeyRecord, StaysReadableInItsStore) {
  const auto [store, index] = GetParam();
  const DamageCase& each = damageCases[index];
  const bool setAside = each.then != DamageCase::Then::leftAsItIs;
  testing::TempDataRoot root;
  DeviceKeyStores stores(store);
  if (auto reason = stores.unavailable()) GTEST_SKIP() << *reason;

  const std::string first = stores.start();
  ASSERT_NE(first, "none");
  const std::map<std::string, std::string> made = stores.held();
  ASSERT_EQ(made.size(), 1u);
  ASSERT_TRUE(made.contains("v2"));
  const std::string good = made.at("v2");
  const std::string damaged = each.harm(good);
  stores.replaceRecord(damaged);

  const std::string second = stores.start();
  // The bytes stay readable in the same store: in place, or as a copy of their own.
  const std::map<std::string, std::string> after = stores.held();
  std::optional<std::string> aside;
  for (const auto& [account, bytes] : after) {
    if (account.starts_with("v2.set-aside.")) aside = account;
  }
  if (setAside) {
    ASSERT_TRUE(aside) << "no copy was set aside";
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(after.at(*aside), damaged) << "the copy isn't the record as it was";
  } else {
    EXPECT_EQ(after, (std::map<std::string, std::string>{{"v2", damaged}}))
        << "the newer copy's record was changed";
  }
  // The log names it and says why.
  const auto told =
      loggedEvents("device", setAside ? "device-key.set-aside" : "device-key.unusable");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]["damage"], each.damage);
  stores.expectNamed(told[0], aside);
  EXPECT_FALSE(told[0]["reason"].get<std::string>().empty());
  // The key made first never reaches the log.
  const std::string log = testing::readFile(Log::fileURL());
  const std::string goodBlob = nlohmann::json::parse(good)["keyBlob"];
  EXPECT_EQ(log.find(goodBlob), std::string::npos);

  // What the run does with the key: none, or a new one made once the copy was kept.
  const auto made2 = loggedEvents("device", "device-key.made");
  if (!setAside) {
    EXPECT_EQ(second, "none");
    EXPECT_EQ(made2.size(), 1u);
  } else {
    ASSERT_NE(second, "none");
    EXPECT_NE(second.substr(second.find(' ')), first.substr(first.find(' ')));
    EXPECT_EQ(installIDOf(second) == installIDOf(first),
              each.then == DamageCase::Then::setAsideSameID)
        << first << " then " << second;
    ASSERT_EQ(made2.size(), 2u);
    const auto events = loggedEvents("device");
    EXPECT_LT(placeOf(events, "device-key.set-aside", 0), placeOf(events, "device-key.made", 1));
    if (store == KeyStore::keyring) {
      // The copy's write came before the new key's.
      std::vector<std::string> accounts;
      for (const auto& attributes : stores.keyring().writesMade()) {
        accounts.push_back(attributes.at("account"));
      }
      EXPECT_EQ(accounts, (std::vector<std::string>{"v2", *aside, "v2"}));
    }
  }

  // Every later start finds what the first after the harm left, and sets nothing aside again.
  for (int later = 1; later <= 2; ++later) {
    SCOPED_TRACE("start " + std::to_string(later) + " after the one that met the harm");
    EXPECT_EQ(stores.start(), second);
    EXPECT_EQ(stores.held(), after);
    EXPECT_EQ(loggedEvents("device", "device-key.set-aside").size(), setAside ? 1u : 0u);
    EXPECT_EQ(loggedEvents("device", "device-key.made").size(), setAside ? 2u : 1u);
  }
  EXPECT_EQ(stores.unserved(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Damages, ADamagedKeyRecord,
    ::testing::Combine(::testing::Values(KeyStore::file, KeyStore::keyring),
                       ::testing::Range(0, static_cast<int>(std::size(damageCases)))),
    [](const auto& each) {
      return std::string(std::get<0>(each.param) == KeyStore::file ? "File" : "Keyring") +
             damageCases[std::get<1>(each.param)].name;
    });

// A keyring that answers the copy's write and keeps nothing: the copy is looked for before the
// record is written over, so no key is made, and the record stays as it was.
TEST(ADamagedKeyRecordsCopy, ThatTheKeyringLosesMakesNoKey) {
  testing::TempDataRoot root;
  DeviceKeyStores stores(KeyStore::keyring);
  if (auto reason = stores.unavailable()) GTEST_SKIP() << *reason;
  ASSERT_NE(stores.start(), "none");
  const std::string damaged = stores.held().at("v2").substr(0, 20);
  stores.replaceRecord(damaged);
  stores.keyring().loseNewItems(true);

  EXPECT_EQ(stores.start(), "none");
  EXPECT_EQ(stores.held(), (std::map<std::string, std::string>{{"v2", damaged}}));
  const auto notKept = loggedEvents("device", "device-key.not-set-aside");
  ASSERT_EQ(notKept.size(), 1u);
  EXPECT_EQ(notKept[0]["damage"], "cut short");
  stores.expectNamed(notKept[0], std::nullopt);
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u);

  // Once the keyring keeps what it is given, the next start sets the record aside and makes
  // the key.
  stores.keyring().loseNewItems(false);
  ASSERT_NE(stores.start(), "none");
  EXPECT_EQ(stores.held().size(), 2u);
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 2u);
  EXPECT_EQ(stores.unserved(), std::vector<std::string>());
}

// ---- A real keyring with two collections ----

// gnome-keyring with its login collection, the default, and a second one of the test's; the
// app's starts as DeviceKeyStores has them.
class TwoCollections {
 public:
  TwoCollections() {
    if (auto reason = bus_.unavailable()) {
      unavailable_ = reason;
      return;
    }
    keyring_.emplace(bus_.address());
    if (auto reason = keyring_->unavailable()) {
      unavailable_ = reason;
      return;
    }
    client_.emplace(bus_.address());
    if (auto reason = client_->unavailable()) {
      unavailable_ = reason;
      return;
    }
    login_ = client_->defaultCollection().value_or("");
    other_ = client_->makeCollection("Other", "other").value_or("");
    if (login_.empty() || other_.empty() || login_ == other_) {
      unavailable_ = "gnome-keyring made no second collection.";
    }
  }

  std::optional<std::string> unavailable() const { return unavailable_; }
  testing::KeyringClient& client() { return *client_; }
  const std::string& login() const { return login_; }
  const std::string& other() const { return other_; }

  // The attributes the app's items of that account carry.
  static testing::KeyringClient::Attributes named(const std::string& account) {
    return {{"service", deviceService},
            {"account", account},
            {"xdg:schema", std::string(Brand::bundleID) + ".DeviceKey"}};
  }
  // The app's items of that account, each collection's.
  std::vector<testing::KeyringClient::Item> itemsOf(const std::string& account) {
    return client_->items({{"service", deviceService}, {"account", account}});
  }
  // Every item of the app's device service.
  std::vector<testing::KeyringClient::Item> all() {
    return client_->items({{"service", deviceService}});
  }

  // One start: "<install id> <public key>", or "none".
  std::string start() {
    const std::filesystem::path result = results_ / std::to_string(++starts_);
    const std::optional<int> status =
        runChild("identityRun",
                 {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}, {resultVariable, result.string()}});
    EXPECT_EQ(status, 0) << "start " << starts_;
    return std::filesystem::exists(result) ? testing::readFile(result) : "no result";
  }

 private:
  testing::PrivateBus bus_;
  std::optional<testing::KeyringDaemon> keyring_;
  std::optional<testing::KeyringClient> client_;
  std::optional<std::string> unavailable_;
  std::string login_;
  std::string other_;
  testing::TempDir results_;
  int starts_ = 0;
};

// The record found in a collection other than the default one is read and written there: set
// aside once, its new key found at every later start, and no second record in the default.
TEST(TwoKeyringCollections, ADamagedRecordInTheOtherIsSetAsideOnce) {
  testing::TempDataRoot root;
  TwoCollections keyring;
  if (auto reason = keyring.unavailable()) GTEST_SKIP() << *reason;
  const std::string damaged = R"({"installID":"11111111-2222-3333-4444-5555)";
  ASSERT_TRUE(
      keyring.client().addItem(keyring.other(), TwoCollections::named("v2"), bytes(damaged)));

  const std::string first = keyring.start();
  ASSERT_NE(first, "none");
  ASSERT_EQ(loggedEvents("device", "device-key.set-aside").size(), 1u);
  for (int later = 1; later <= 3; ++later) {
    SCOPED_TRACE("start " + std::to_string(later + 1));
    EXPECT_EQ(keyring.start(), first);
    EXPECT_EQ(loggedEvents("device", "device-key.set-aside").size(), 1u);
    EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u);
  }
  const std::vector<testing::KeyringClient::Item> records = keyring.itemsOf("v2");
  ASSERT_EQ(records.size(), 1u) << "a record in each collection";
  EXPECT_EQ(records[0].collection, keyring.other());
  ASSERT_TRUE(records[0].secret);
  EXPECT_NE(*records[0].secret, bytes(damaged));
  // The copy is kept as it was, beside it in the default collection, where new items go.
  std::vector<testing::KeyringClient::Item> copies;
  for (const auto& item : keyring.all()) {
    if (item.attributes.at("account").starts_with("v2.set-aside.")) copies.push_back(item);
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].secret, bytes(damaged));
  EXPECT_EQ(copies[0].collection, keyring.login());
}

// Where records are in both collections, the default collection's is the one read and written,
// whichever the keyring lists first.
TEST(TwoKeyringCollections, TheDefaultCollectionsRecordIsTheOneUsed) {
  testing::TempDataRoot root;
  TwoCollections keyring;
  if (auto reason = keyring.unavailable()) GTEST_SKIP() << *reason;
  const std::string first = keyring.start();
  ASSERT_NE(first, "none");
  std::vector<testing::KeyringClient::Item> records = keyring.itemsOf("v2");
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].collection, keyring.login());
  const std::string damaged = R"({"installID":"11111111-2222-3333-4444-5555)";
  ASSERT_TRUE(
      keyring.client().addItem(keyring.other(), TwoCollections::named("v2"), bytes(damaged)));
  for (int start = 2; start <= 4; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    EXPECT_EQ(keyring.start(), first);
  }
  EXPECT_TRUE(loggedEvents("device", "device-key.set-aside").empty());
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u);
}

// An item at the set-aside copy's name in a locked collection takes the name, as any item
// does: the copy goes under the next name, without asking for an unlock, and the key is made.
TEST(TwoKeyringCollections, ALockedItemAtTheSetAsideNameMovesTheCopyOn) {
  testing::TempDataRoot root;
  TwoCollections keyring;
  if (auto reason = keyring.unavailable()) GTEST_SKIP() << *reason;
  const std::string damaged = R"({"installID":"11111111-2222-3333-4444-5555)";
  ASSERT_TRUE(
      keyring.client().addItem(keyring.login(), TwoCollections::named("v2"), bytes(damaged)));
  // Each second the start may come in, from now on, by the name its copy takes.
  const auto now = std::chrono::system_clock::now();
  std::set<std::string> planted;
  for (int second = 0; second < 120; ++second) {
    const std::time_t at = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(second));
    std::tm utc{};
    ::gmtime_r(&at, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string account = std::string("v2.set-aside.") + stamp;
    ASSERT_TRUE(keyring.client().addItem(keyring.other(), TwoCollections::named(account),
                                         bytes("the player's")));
    planted.insert(account);
  }
  ASSERT_TRUE(keyring.client().lock(keyring.other()));

  ASSERT_NE(keyring.start(), "none");
  const auto setAside = loggedEvents("device", "device-key.set-aside");
  ASSERT_EQ(setAside.size(), 1u);
  const std::string account = setAside[0]["setAsideAccount"];
  ASSERT_TRUE(account.ends_with(".2")) << account;
  EXPECT_TRUE(planted.contains(account.substr(0, account.size() - 2))) << account;
  for (const auto& item : keyring.all()) {
    if (item.attributes.at("account") != account) continue;
    EXPECT_EQ(item.collection, keyring.login());
    EXPECT_EQ(item.secret, bytes(damaged));
  }
  EXPECT_EQ(loggedEvents("device", "device-key.made").size(), 1u);
  EXPECT_TRUE(loggedEvents("device", "device-key.not-set-aside").empty());
}

// ---- A write the keyring takes and never answers ----

struct WriteCase {
  const char* name;
  testing::StandInSecretService::Mode mode;
  // What the caller waits at most.
  std::chrono::milliseconds bound;
  // Whether that bound ends the write, rather than the bus's NoReply or GLib's own 25 s
  // time-out: the keyring is then not asked again in the run.
  bool boundEndsIt;
};

// A bound far past GLib's 25 s, and far within the child's cap: a write GLib never ended would
// be ended by it and told apart, rather than outrun the cap.
constexpr std::chrono::seconds pastGLib{60};

const WriteCase writeCases[] = {
    // The keyring leaves the bus with the write: the bus answers NoReply.
    {"TheKeyringLeavesWithTheWrite", testing::StandInSecretService::Mode::droppedWrites, pastGLib,
     false},
    // GLib's own time-out ends the call.
    {"GLibGivesUpOnTheWrite", testing::StandInSecretService::Mode::silentWrites, pastGLib, false},
    // The caller's bound comes first.
    {"TheCallersBoundComesFirst", testing::StandInSecretService::Mode::silentWrites,
     std::chrono::seconds(3), true},
};

static_assert(pastGLib * 2 <= childCap);

OMBREL_CHILD_PROCESS(unansweredWrite) {
  const char* named = std::getenv(caseVariable);
  if (named == nullptr) return 2;
  const WriteCase& each = writeCases[std::atoi(named)];
  testing::TempDataRoot root;
  testing::PrivateBus bus;
  if (bus.unavailable()) return 77;
  testing::StandInSecretService keyring(bus.address(), each.mode);
  if (!keyring.ready()) return 3;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  // Where the run stands, for a failure's message.
  const auto note = [](const char* step) { std::fprintf(stderr, "unansweredWrite: %s\n", step); };
  note("connecting");
  const std::shared_ptr<DeviceKeychain> keychain =
      connectSecretService("app.ombrel.Test.DeviceKey", each.bound);
  if (!keychain || unreachableReason(*keychain)) return 4;
  note("asking for the key");
  DeviceIdentity identity(DeviceKeyStore(keychain, "app.ombrel.Test"), DeviceKeyMaker::system());
  if (!identity.key(true).isUnavailable()) return 5;
  note("the key's write ended");
  if (keyring.writes() != 1) return 6;
  const auto notStored = loggedEvents("device", "device-key.not-stored");
  if (notStored.size() != 1 || notStored[0]["status"] != KeychainStatus::unsettled) return 7;
  if (secretServiceUnanswered() != each.boundEndsIt) return 10;
  // It may still land: no second key is made in the run.
  if (!identity.key(true).isUnavailable()) return 8;
  if (keyring.writes() != 1 || !loggedEvents("device", "device-key.made").empty()) return 9;
  note("done");
  return 0;
}

class UnansweredKeyWrite : public ::testing::TestWithParam<int> {};

TEST_P(UnansweredKeyWrite, IsNeitherMadeNorRefused) {
  const std::optional<int> status =
      runChild("unansweredWrite", {{caseVariable, std::to_string(GetParam())}});
  if (status == 77) GTEST_SKIP() << "no dbus-daemon";
  EXPECT_EQ(status, 0) << "3: no stand-in; 4: no keyring; 5: a key taken as made; 6: no write, "
                          "or more; 7: not logged as unsettled; 8, 9: a second key was made; "
                          "10: the write was ended "
                       << (writeCases[GetParam()].boundEndsIt
                               ? "before the caller's bound"
                               : "by the caller's bound, not by the bus or GLib");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnansweredKeyWrite, ::testing::Range(0, 3),
                         [](const auto& each) { return std::string(writeCases[each.param].name); });

// ---- A locked keyring whose prompt the player dismisses ----

OMBREL_CHILD_PROCESS(dismissedUnlock) {
  testing::TempDataRoot root;
  testing::PrivateBus bus;
  if (bus.unavailable()) return 77;
  testing::StandInSecretService keyring(bus.address(),
                                        testing::StandInSecretService::Mode::lockedItem);
  if (!keyring.ready()) return 3;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  const std::shared_ptr<DeviceKeychain> chosen = chooseDeviceKeychain(
      [] { return connectSecretService("app.ombrel.Test.DeviceKey", std::chrono::seconds(60)); },
      Paths::folder("keychain"), DeviceKeyStore(nullptr, "app.ombrel.Test").item());
  if (!chosen || chosen->storeName() != "secret-service" || unreachableReason(*chosen)) return 4;
  const DeviceKeyStore store(chosen, "app.ombrel.Test");
  if (store.read() !=
      DeviceKeyStore::Read(DeviceKeyStore::Unavailable{KeychainStatus::interactionNotAllowed})) {
    return 5;
  }
  if (keyring.prompts() == 0) return 6;
  DeviceIdentity identity(store, DeviceKeyMaker::system());
  if (!identity.key(true).isUnavailable()) return 7;
  if (keyring.writes() != 0 || !loggedEvents("device", "device-key.made").empty()) return 8;
  // The key is there, locked: a later run without the keyring doesn't make another.
  const KeychainRead marker =
      FileKeychain(Paths::folder("keychain"), [](std::error_code& error) {
        return Paths::ownFolder(Paths::folder("keychain"), OwnFile::Create::no, error);
      }).copyMatching(keychainMarkerItem(DeviceKeyStore(nullptr, "app.ombrel.Test").item()));
  if (marker.data != bytes("secret-service")) return 9;
  return 0;
}

TEST(LockedKeyring, ADismissedUnlockIsNotAvailableAndNoKeyIsMade) {
  const std::optional<int> status = runChild("dismissedUnlock", {});
  if (status == 77) GTEST_SKIP() << "no dbus-daemon";
  EXPECT_EQ(status, 0) << "3: no stand-in; 4: the keyring not chosen; 5: the locked item not "
                          "read as not available; 6: no unlock was asked; 7: a key was given; "
                          "8: a key was made or written; 9: the keyring not noted as the key's";
}

// ---- A keyring whose search fails ----

// The marker each case starts with ("" for none).
const char* const searchMarkers[] = {"", "secret-service", "file"};

// The keyring is there and may hold the key, but its search answers an error: that is not
// "no such item", so the run goes without a key and nothing is written anywhere.
OMBREL_CHILD_PROCESS(failingSearch) {
  const char* named = std::getenv(caseVariable);
  const char* result = std::getenv(resultVariable);
  if (named == nullptr || result == nullptr) return 2;
  const std::string marker = searchMarkers[std::atoi(named)];
  testing::TempDataRoot root;
  testing::PrivateBus bus;
  if (bus.unavailable()) return 77;
  testing::StandInSecretService keyring(bus.address(),
                                        testing::StandInSecretService::Mode::failingSearch);
  if (!keyring.ready()) return 3;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  const KeychainItemName device = DeviceKeyStore(nullptr, "app.ombrel.Test").item();
  const std::filesystem::path folder = Paths::folder("keychain");
  FileKeychain file(folder, [&](std::error_code& error) {
    return Paths::ownFolder(folder, OwnFile::Create::yes, error);
  });
  if (!marker.empty() && file.add(keychainMarkerItem(device), bytes(marker)) != 0) return 4;

  const std::shared_ptr<DeviceKeychain> chosen = chooseDeviceKeychain(
      [] { return connectSecretService("app.ombrel.Test.DeviceKey", std::chrono::seconds(60)); },
      folder, device);
  DeviceIdentity identity(DeviceKeyStore(chosen, "app.ombrel.Test"), DeviceKeyMaker::system());
  const bool unavailable = identity.key(true).isUnavailable();
  std::string calls;
  for (const std::string& call : keyring.otherCalls()) calls += call + " ";
  testing::writeFile(result, calls);
  if (!unavailable) return 5;
  if (keyring.searches() == 0) return 6;
  if (!calls.empty()) return 7;
  if (!loggedEvents("device", "device-key.made").empty() ||
      !loggedEvents("device", "device-key.not-stored").empty()) {
    return 8;
  }
  if (file.copyMatching(device).status != KeychainStatus::itemNotFound) return 9;
  const KeychainRead kept = file.copyMatching(keychainMarkerItem(device));
  if (kept.data.value_or(std::vector<std::uint8_t>()) != bytes(marker)) return 10;
  return 0;
}

class FailingKeyringSearch : public ::testing::TestWithParam<int> {};

TEST_P(FailingKeyringSearch, IsNotTakenForNoKey) {
  testing::TempDir results;
  const std::filesystem::path result = results / "calls";
  const std::optional<int> status = runChild(
      "failingSearch", {{caseVariable, std::to_string(GetParam())}, {resultVariable, result}});
  if (status == 77) GTEST_SKIP() << "no dbus-daemon";
  EXPECT_EQ(status, 0) << "3: no stand-in; 5: a key was given; 6: the keyring was never searched; "
                          "7: the keyring was asked more (a write): "
                       << (std::filesystem::exists(result) ? testing::readFile(result) : "")
                       << "; 8: a key was made or its write tried; 9: a key in the file store; "
                          "10: the marker changed";
}

INSTANTIATE_TEST_SUITE_P(Markers, FailingKeyringSearch, ::testing::Range(0, 3),
                         [](const auto& each) {
                           const std::string marker = searchMarkers[each.param];
                           return marker.empty()     ? std::string("NoMarker")
                                  : marker == "file" ? std::string("MarkedFile")
                                                     : std::string("MarkedKeyring");
                         });

// ---- Calls after one that went unanswered ----

OMBREL_CHILD_PROCESS(afterAnUnansweredCall) {
  testing::PrivateBus bus;
  if (bus.unavailable()) return 77;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  // The bus takes the connection and answers nothing: GLib's greeting waits without end.
  bus.pause();
  const std::shared_ptr<DeviceKeychain> first =
      connectSecretService("app.ombrel.Test.DeviceKey", std::chrono::seconds(1));
  if (!first || !unreachableReason(*first) || !secretServiceUnanswered()) return 3;
  // Later calls answer at once: none waits its own bound behind the first, which would outrun
  // the parent's cap.
  for (int call = 0; call < 3; ++call) {
    const std::shared_ptr<DeviceKeychain> later =
        connectSecretService("app.ombrel.Test.DeviceKey", std::chrono::minutes(10));
    if (!later || !unreachableReason(*later)) return 4;
  }
  bus.resume();
  return 0;
}

TEST(UnansweredKeyring, LaterCallsOfTheRunDoNotWaitAgain) {
  const std::optional<int> status = runChild("afterAnUnansweredCall", {});
  ASSERT_TRUE(status) << "a later call waited its bound behind the unanswered one";
  if (*status == 77) GTEST_SKIP() << "no dbus-daemon";
  EXPECT_EQ(*status, 0) << "3: the first call not taken as unanswered; 4: a later call "
                           "reached a keyring";
}

}  // namespace
}  // namespace ombrel
