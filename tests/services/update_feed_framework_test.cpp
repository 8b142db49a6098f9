/*
 * Drives the app's self-update from a signed feed item to a swapped install folder, inside a
 * scratch prefix. Install holds the shared state: tests set its offer, its scripted download and
 * its playing flag, ask Updates to check or install, and drain the manual main queue before
 * looking at the disk, the badge or the problem text. One test traces a child process through the
 * swap and kills it after each rename in turn. Two tests replace the static exchangeFolders
 * pointer, which the whole process shares, so they have to put it back.
 */
#include "services/update_feed_framework.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/preference_store.h"
#include "engine/engine_unpack.h"
#include "engine/feed_failure.h"
#include "feed/feed_signer.h"
#include "services/update_controller.h"
#include "support/app_update_feed.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/test_archive.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace ombrel {
namespace {

using nlohmann::json;

// This item has to stay acceptable in full: the refusal cases below each change one key of it, and
// they would pass for the wrong reason if another field were already bad.
json appItem() {
  return {{"version", "2.1"},
          {"path", "app/ombrel-2.1.tar.gz"},
          {"sha256", std::string(64, 'a')},
          {"size", 1000},
          {"releasedAt", 1'770'000'000},
          {"notes", "## New\n- Faster starts"},
          {"notesFormat", "markdown"}};
}

TEST(AppFeedItem, ReadsTheSignedAppItemAndRefusesAnythingOff) {
  testing::IndexSigner signer{1};
  const KeyRing ring = testing::ringOf({&signer});
  json payload = testing::indexPayload(1, 1'770'000'000);
  payload["app"] = appItem();
  const std::optional<AppUpdateOffer> read = AppFeedItem::read(signer.sign(payload), ring);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->item.version, "2.1");
  EXPECT_EQ(read->item.format, "markdown");
  EXPECT_EQ(read->archive.path, "app/ombrel-2.1.tar.gz");
  EXPECT_EQ(read->archive.size, 1000);

  // Built with the same argument as the accepted signer, so the refusal has to come from the key
  // and not from that number.
  testing::IndexSigner stranger{1};
  EXPECT_FALSE(AppFeedItem::read(stranger.sign(payload), ring)) << "signed by another key";
  // A good signature is not enough: a payload without an app item gives no offer.
  EXPECT_FALSE(AppFeedItem::read(signer.sign(testing::indexPayload(1, 1'770'000'000)), ring));
  struct Case {
    const char* key;
    json value;
  };
  // The keys critical and channel are absent from appItem(), so these two cases add a field where
  // the others replace one. An optional field is still checked once it is there.
  for (const Case& c : {Case{"version", "2.1-beta"}, Case{"path", "app/../../bin/sh.tar.gz"},
                        Case{"path", "engines/x.tar.gz"}, Case{"sha256", "abc"},
                        Case{"size", 0}, Case{"critical", "yes"}, Case{"channel", "test\n"}}) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value.dump());
    // The damaged copy is signed again by the accepted key, so only the changed field can be the
    // reason for the refusal.
    json bad = payload;
    bad["app"][c.key] = c.value;
    EXPECT_FALSE(AppFeedItem::read(signer.sign(bad), ring));
  }
}

// The updater over a scratch install prefix, a scripted download and the engine's unpack.
struct Install {
  // Declared first because the prefix is built from it, and because members are destroyed in
  // reverse order: the folder is still there while the updater and controller go away.
  testing::TempDir scratch;
  fs::path prefix = scratch / "opt" / "ombrel";
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  // Read again through a callback each time it is asked for, so a test can change the offer after
  // construction.
  std::optional<AppUpdateOffer> latest;
  // What the download hands over, or throws.
  std::function<fs::path()> download;
  int downloads = 0;
  // The prefixes Install Now asked to relaunch into.
  std::vector<fs::path> relaunched;
  // Also read through a callback. A test that changes it calls playChanged() afterwards to have
  // the controller look again.
  bool playing = false;
  std::shared_ptr<FeedUpdateFramework> updater;
  std::shared_ptr<Updates> updates;

  // An empty path keeps the default prefix under scratch. The offer sets no digest or size because
  // the download is scripted: a mismatch is played by a download that throws.
  explicit Install(fs::path at = {}) {
    if (!at.empty()) prefix = std::move(at);
    fs::create_directories(prefix / "bin");
    std::ofstream(prefix / "bin" / "ombrel") << "running copy";
    AppUpdateOffer offer;
    offer.item.version = "2.1";
    offer.item.description = "## New\n- Faster starts";
    offer.archive.path = "app/ombrel-2.1.tar.gz";
    latest = offer;
    testing::PairedUpdater paired = pair(prefix);
    updater = paired.updater;
    updates = paired.updates;
  }
  // Another updater and controller over `over`, asking this one's item and download.
  testing::PairedUpdater pair(const fs::path& over,
                              std::function<void(std::function<void(std::stop_token)>)> spawn = {}) {
    // The callbacks hold a pointer to this Install, so it must neither move nor go away before the
    // pair does. A second pair shares the queue, the offer and the download count with the first.
    return testing::PairedUpdater({.main = main,
                                   .prefix = over,
                                   .scratch = scratch.path(),
                                   .latest = [this] { return latest; },
                                   .download =
                                       [this](const FeedItem&, std::stop_token) {
                                         // Counted before the script runs, so a download that
                                         // throws is counted too.
                                         ++downloads;
                                         return download ? download() : fs::path();
                                       },
                                   .playing = [this] { return playing; },
                                   .relaunch = [this](const fs::path& at) {
                                     relaunched.push_back(at);
                                   },
                                   .spawn = std::move(spawn)});
  }
  // The file name is fixed, so an Install has one archive at a time.
  fs::path archive(const std::vector<testing::TarMember>& members) {
    const fs::path file = scratch / "download.tar.gz";
    testing::writeTarGz(file, members);
    return file;
  }
  // Reads the disk on each call. A missing program gives an empty string, which matches neither
  // copy.
  std::string running() const {
    std::ifstream in(prefix / "bin" / "ombrel");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST(FeedUpdateFramework, AVerifiedArchiveIsStagedBesideThePrefixAndSwappedInOnlyOnInstall) {
  Install t;
  t.download = [&] {
    return t.archive({{"bin", testing::TarMember::Kind::directory, "", 0755},
                      {"bin/ombrel", testing::TarMember::Kind::file, "new copy", 0755}});
  };
  t.updates->checkForUpdates();
  t.main->drain();
  ASSERT_EQ(t.updates->badge().kind, UpdateBadge::Kind::ready);
  EXPECT_TRUE(t.updates->badge().offered->downloaded);
  EXPECT_EQ(t.updates->badge().offered->notes.sections.at(0).items.at(0), "Faster starts");
  EXPECT_TRUE(fs::exists(FeedUpdateFramework::stagingFolder(t.prefix, "2.1") / "bin" / "ombrel"));
  EXPECT_EQ(t.running(), "running copy") << "nothing changes before the player installs";
  // The queue is not drained after this call: with no spawn given, the folders are already swapped
  // when it returns, while the badge still reads installing.
  t.updates->installUpdate();
  EXPECT_EQ(t.updates->badge().kind, UpdateBadge::Kind::installing);
  EXPECT_EQ(t.running(), "new copy");
  // The replaced copy is kept beside the prefix, here as opt/.ombrel.previous.
  EXPECT_TRUE(fs::exists(t.prefix.parent_path() / ".ombrel.previous" / "bin" / "ombrel"));
}

TEST(FeedUpdateFramework, InstallNowRelaunchesIntoTheNewVersionAndNeverOffersItAgain) {
  Install t;
  t.download = [&] {
    return t.archive({{"bin", testing::TarMember::Kind::directory, "", 0755},
                      {"bin/ombrel", testing::TarMember::Kind::file, "new copy", 0755}});
  };
  t.updates->checkForUpdates();
  t.main->drain();
  ASSERT_TRUE(t.updates->isDownloaded());
  t.updates->installUpdate();
  t.main->drain();
  EXPECT_EQ(t.running(), "new copy");
  EXPECT_EQ(t.relaunched, std::vector<fs::path>{t.prefix});
  EXPECT_FALSE(fs::exists(FeedUpdateFramework::stagingFolder(t.prefix, "2.1")));
  // The bell's next look finds the installed version, not an update.
  t.updates->checkForUpdates();
  t.main->drain();
  // The offer is still 2.1, so a count that stays at 1 shows that the second check did not fetch
  // the installed version again.
  EXPECT_EQ(t.downloads, 1);
  // Nothing is staged any more, so quitting after Install Now must leave the new copy where it is.
  t.updater->installAtQuit();
  EXPECT_EQ(t.running(), "new copy");
}

// The same read as Install::running(), for a prefix that has no Install around it.
std::string programIn(const fs::path& prefix) {
  std::ifstream in(prefix / "bin" / "ombrel");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FeedUpdateFramework, InstallNowSwapsOffTheMainThread) {
  Install t;
  std::vector<std::function<void(std::stop_token)>> offMain;
  // This spawn only collects the work, so the test decides when and on which thread each job runs.
  // The pair shares the prefix with the one Install made, and only this one is used below.
  testing::PairedUpdater paired =
      t.pair(t.prefix, [&](std::function<void(std::stop_token)> work) {
        offMain.push_back(std::move(work));
      });
  t.download = [&] {
    return t.archive({{"bin", testing::TarMember::Kind::directory, "", 0755},
                      {"bin/ombrel", testing::TarMember::Kind::file, "new copy", 0755}});
  };
  paired.updates->checkForUpdates();
  // The check passes between the main queue and the collected jobs, so each round serves both. The
  // limit of 20 makes a check that never gets ready fail at the assertion below instead of
  // hanging.
  for (int round = 0; round < 20 && !paired.updates->isDownloaded(); ++round) {
    t.main->drain();
    // The list is taken out before its jobs run, because a job may spawn another, and adding to
    // the vector being walked would invalidate the loop.
    auto work = std::move(offMain);
    offMain.clear();
    for (auto& step : work) step({});
  }
  ASSERT_TRUE(paired.updates->isDownloaded());
  // These are static because exchangeFolders is a plain function pointer: the lambda put there
  // cannot capture, so it reaches the real function and the thread id this way.
  static std::thread::id swappedOn;
  static int (*real)(const fs::path&, const fs::path&) = nullptr;
  const auto exchange = FeedUpdateFramework::exchangeFolders;
  real = exchange;
  FeedUpdateFramework::exchangeFolders = [](const fs::path& a, const fs::path& b) {
    swappedOn = std::this_thread::get_id();
    return real(a, b);
  };
  // A failed ASSERT returns from the test at once, so a destructor puts the real function back on
  // that path too.
  struct Restore {
    decltype(exchange) kept;
    ~Restore() { FeedUpdateFramework::exchangeFolders = kept; }
  } restore{exchange};
  paired.updates->installUpdate();
  t.main->drain();
  EXPECT_EQ(t.running(), "running copy") << "the main thread never moves the app's folders";
  ASSERT_EQ(offMain.size(), 1u);
  // The join comes before the drain, so the job has finished and its thread id can be read without
  // a race. The drain then runs what the job posted to the main queue.
  std::thread([work = std::move(offMain.front())] { work({}); }).join();
  t.main->drain();
  EXPECT_EQ(t.running(), "new copy");
  // A default id stands for no thread, so this first check proves that the replacement ran at all;
  // the next one proves that it ran elsewhere.
  EXPECT_NE(swappedOn, std::thread::id());
  EXPECT_NE(swappedOn, std::this_thread::get_id());
}

// A rename can reach the kernel through any of these three calls, so watching just one could miss
// a step of the swap.
bool isRename(long call) {
  return call == SYS_rename || call == SYS_renameat || call == SYS_renameat2;
}

// The child of the next test: traced by the test, it stops and then swaps the copy staged in
// OMBREL_TEST_STAGED into OMBREL_TEST_PREFIX. It ends with _exit: the leak check at a normal
// exit would trace this process itself.
OMBREL_CHILD_PROCESS(feedSwapTraced) {
  // The exit status tells the parent what happened: 0 for a finished swap, 1 for one that threw, 2
  // for missing variables and 3 where tracing is not allowed.
  const char* staged = std::getenv("OMBREL_TEST_STAGED");
  const char* prefix = std::getenv("OMBREL_TEST_PREFIX");
  if (staged == nullptr || prefix == nullptr) ::_exit(2);
  // This has to come before the stop, so that the parent is already the tracer when it sees the
  // child halt and can set its options before the first rename.
  if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(3);
  ::raise(SIGSTOP);
  try {
    FeedUpdateFramework::swapIn(staged, prefix);
  } catch (...) {
    ::_exit(1);
  }
  ::_exit(0);
}

// The test program started at once as the child `name`, a child of this process, writing to
// `output` in place of the test's streams. setpriv gives it the parent-death signal before the
// child traces itself; the trace's exit-kill ends it with the test from then on.
pid_t spawnChild(const std::string& name, int output) {
  // setpriv runs the test program in its own process, so the pid returned below is the one that
  // later asks its parent to trace it.
  std::vector<std::string> words = {"/usr/bin/setpriv", "--pdeathsig", "KILL", "--",
                                    testing::thisProgram().string()};
  for (const std::string& argument : testing::childArguments(name)) words.push_back(argument);
  // The pointers are taken only once the list of words is complete. Adding a word later could move
  // the strings and leave these pointers dangling.
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  pid_t child = -1;
  // posix_spawn returns its error instead of setting errno. A failure becomes -1 here, which the
  // caller's check for a positive pid catches.
  const int failed =
      posix_spawn(&child, words[0].c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed != 0 ? -1 : child;
}

TEST(FeedUpdateFramework, AKillBetweenTheSwapsStepsLeavesAWholeCopyInPlace) {
  // The swap runs in a traced child that is killed right after its first, second… rename:
  // at every one of those moments the prefix must hold the running copy or the new one.
  for (int killAfter = 1;; ++killAfter) {
    SCOPED_TRACE(killAfter);
    ASSERT_LT(killAfter, 20) << "the swap never ends";
    // Each round starts from fresh folders, since a killed swap may leave them halfway through its
    // steps.
    testing::TempDir scratch;
    const fs::path prefix = scratch / "opt" / "ombrel";
    const fs::path staged = FeedUpdateFramework::stagingFolder(prefix, "2.1");
    testing::writeFile(prefix / "bin" / "ombrel", "running copy");
    testing::writeFile(staged / "bin" / "ombrel", "new copy");
    // An older previous copy is already there, so any rename the swap needs to deal with it is
    // among the moments tested.
    testing::writeFile(prefix.parent_path() / ".ombrel.previous" / "bin" / "ombrel", "older");

    // The child inherits the environment through posix_spawn, so both variables have to be set
    // before it is started.
    testing::ScopedEnv stagedNamed("OMBREL_TEST_STAGED", staged.string());
    testing::ScopedEnv prefixNamed("OMBREL_TEST_PREFIX", prefix.string());
    const testing::ChildOutput output("The traced swap");
    const pid_t child = spawnChild("feedSwapTraced", output.fd());
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The first wait sees either the child's own stop or an early exit. Status 3 skips the test;
    // any other exit fails the next assertion.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no tracing here";
    ASSERT_TRUE(WIFSTOPPED(status));
    // With TRACESYSGOOD a system call stop reports SIGTRAP with bit 0x80 set, 5 | 128 = 133, so
    // the loop can tell it from a real SIGTRAP. EXITKILL ends the child if the test process dies.
    ASSERT_EQ(::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                       reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)),
              0);
    int renames = 0;
    // Each system call stops the child twice, on entry and on return, and this flag flips at each
    // of those stops. The first one after the initial halt is an entry, hence false.
    bool leaving = false;
    bool killed = false;
    int deliver = 0;
    for (;;) {
      ASSERT_EQ(::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(deliver)), 0);
      deliver = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (WIFEXITED(status) || WIFSIGNALED(status)) break;
      // Other stops are signals on their way to the child. They are handed on at the next resume,
      // except SIGSTOP, which would halt it again, and they must not flip the entry and return
      // flag.
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        deliver = WSTOPSIG(status) == SIGSTOP ? 0 : WSTOPSIG(status);
        continue;
      }
      if (leaving) {
        user_regs_struct registers{};
        ASSERT_EQ(::ptrace(PTRACE_GETREGS, child, nullptr, &registers), 0);
        // Renames are counted on return, when the kernel has done its work. By then rax holds the
        // result, while orig_rax still holds the call number. With killAfter at 2, the first
        // rename only raises the count to 1 and the second triggers the kill.
        if (isRename(static_cast<long>(registers.orig_rax)) && ++renames == killAfter) {
          ::kill(child, SIGKILL);
          ::waitpid(child, &status, 0);
          killed = true;
          break;
        }
      }
      leaving = !leaving;
    }
    const std::string inPlace = programIn(prefix);
    EXPECT_TRUE(inPlace == "running copy" || inPlace == "new copy") << "the prefix holds: " << inPlace;
    // Reaching the end without a kill means that the swap made fewer than killAfter renames, so
    // each of them has had its round. For a swap of two renames, rounds 1 and 2 kill and round 3
    // finishes here.
    if (!killed) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(inPlace, "new copy");
      break;
    }
  }
}

TEST(FeedUpdateFramework, ASwapThatFailsLeavesTheRunningCopyInPlaceAndSaysSo) {
  Install t;
  t.download = [&] {
    return t.archive({{"bin", testing::TarMember::Kind::directory, "", 0755},
                      {"bin/ombrel", testing::TarMember::Kind::file, "new copy", 0755}});
  };
  t.updates->checkForUpdates();
  t.main->drain();
  ASSERT_TRUE(t.updates->isDownloaded());
  const auto exchange = FeedUpdateFramework::exchangeFolders;
  // The function returns an error number, so any value but 0 is a failure; EXDEV is the one for a
  // rename across file systems.
  FeedUpdateFramework::exchangeFolders = [](const fs::path&, const fs::path&) { return EXDEV; };
  t.updates->installUpdate();
  t.main->drain();
  FeedUpdateFramework::exchangeFolders = exchange;
  EXPECT_EQ(t.running(), "running copy");
  EXPECT_TRUE(t.relaunched.empty());
  EXPECT_EQ(t.updates->problem(), FeedUpdateFramework::failedSentence);
}

// Install Now pressed while a game plays: nothing is swapped until play ends.
TEST(FeedUpdateFramework, InstallNowWaitsForPlayToEnd) {
  Install t;
  t.download = [&] {
    return t.archive({{"bin", testing::TarMember::Kind::directory, "", 0755},
                      {"bin/ombrel", testing::TarMember::Kind::file, "new copy", 0755}});
  };
  t.updates->checkForUpdates();
  t.main->drain();
  ASSERT_TRUE(t.updates->isDownloaded());
  t.playing = true;
  t.updates->playChanged();
  t.updates->installUpdate();
  t.main->drain();
  EXPECT_EQ(t.running(), "running copy");
  EXPECT_TRUE(t.relaunched.empty());
  // Install Now is not pressed again: the earlier press is remembered, and the end of play alone
  // sets off the swap and the relaunch.
  t.playing = false;
  t.updates->playChanged();
  t.main->drain();
  EXPECT_EQ(t.running(), "new copy");
  EXPECT_EQ(t.relaunched, std::vector<fs::path>{t.prefix});
}

TEST(FeedUpdateFramework, AStagedUpdateThePlayerLeftGoesInAsTheAppQuits) {
  Install t;
  t.download = [&] {
    return t.archive({{"bin", testing::TarMember::Kind::directory, "", 0755},
                      {"bin/ombrel", testing::TarMember::Kind::file, "new copy", 0755}});
  };
  t.updater->installAtQuit();
  EXPECT_EQ(t.running(), "running copy") << "nothing staged, nothing installed";
  t.updates->checkForUpdates();
  t.main->drain();
  ASSERT_TRUE(t.updates->isDownloaded());
  // No drain follows, because a quitting app may not run its queue again: the swap has to be
  // complete when this call returns.
  t.updater->installAtQuit();
  EXPECT_EQ(t.running(), "new copy");
  t.updates->installUpdate();
  EXPECT_EQ(t.running(), "new copy") << "the install runs once";
  EXPECT_TRUE(fs::exists(t.prefix.parent_path() / ".ombrel.previous" / "bin" / "ombrel"));
}

TEST(FeedUpdateFramework, ATamperedOrHostileArchiveIsRefusedAndTheRunningCopyStays) {
  // The download takes the Install as an argument so that each case builds its archive in its own
  // scratch folder. Bad content expects the refused sentence, a network failure the failed one.
  struct Case {
    const char* name;
    std::function<fs::path(Install&)> download;
    const char* sentence;
  };
  const std::vector<Case> cases{
      {"digest mismatch",
       [](Install&) -> fs::path { throw FeedFailureError(FeedFailure::mismatch); },
       FeedUpdateFramework::refusedSentence},
      {"member outside",
       [](Install& t) {
         return t.archive({{"../escape", testing::TarMember::Kind::file, "x", 0644}});
       },
       FeedUpdateFramework::refusedSentence},
      {"no program", [](Install& t) { return t.archive({{"README", {}, "x", 0644}}); },
       FeedUpdateFramework::refusedSentence},
      {"bin a link",
       [](Install& t) {
         // Following the path bin/ombrel would find a proper program through the link, so the
         // archive is refused for the link itself.
         return t.archive({{"other", testing::TarMember::Kind::directory, "", 0755},
                           {"other/ombrel", testing::TarMember::Kind::file, "new copy", 0755},
                           {"bin", testing::TarMember::Kind::symlink, "other", 0777}});
       },
       FeedUpdateFramework::refusedSentence},
      {"program with a second name",
       [](Install& t) {
         // The program and spare become two names for one file, so a write through spare would
         // change the program as well.
         return t.archive({{"bin", testing::TarMember::Kind::directory, "", 0755},
                           {"bin/ombrel", testing::TarMember::Kind::file, "new copy", 0755},
                           {"spare", testing::TarMember::Kind::hardlink, "bin/ombrel", 0755}});
       },
       FeedUpdateFramework::refusedSentence},
      {"network", [](Install&) -> fs::path { throw FeedFailureError(FeedFailure::network); },
       FeedUpdateFramework::failedSentence},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install t;
    t.download = [&] { return c.download(t); };
    t.updates->checkForUpdates();
    t.main->drain();
    EXPECT_EQ(t.updates->problem(), c.sentence);
    EXPECT_FALSE(t.updates->isDownloaded());
    EXPECT_FALSE(fs::exists(FeedUpdateFramework::stagingFolder(t.prefix, "2.1")));
    // Unpacked in a staging folder beside the prefix, the member ../escape would land exactly
    // here.
    EXPECT_FALSE(fs::exists(t.scratch / "opt" / "escape"));
    t.updates->installUpdate();
    t.main->drain();
    EXPECT_EQ(t.running(), "running copy");
  }
}

TEST(FeedUpdateFramework, AWholeAppHasItsOwnBinAndAProgramWithOneName) {
  testing::TempDir scratch;
  const fs::path whole = scratch / "whole";
  fs::create_directories(whole / "bin");
  testing::writeFile(whole / "bin" / "ombrel", "x");
  EXPECT_TRUE(FeedUpdateFramework::isWholeApp(whole));

  const fs::path linkedBin = scratch / "linked-bin";
  fs::create_directories(linkedBin);
  // The link leads to the good bin made above, so only the link can be what is refused.
  fs::create_directory_symlink(whole / "bin", linkedBin / "bin");
  EXPECT_FALSE(FeedUpdateFramework::isWholeApp(linkedBin));

  const fs::path hardLinked = scratch / "hard-linked";
  fs::create_directories(hardLinked / "bin");
  testing::writeFile(scratch / "outside", "x");
  // The program now shares its file with a name outside the folder, which makes its link count 2
  // instead of 1.
  fs::create_hard_link(scratch / "outside", hardLinked / "bin" / "ombrel");
  EXPECT_FALSE(FeedUpdateFramework::isWholeApp(hardLinked));

  const fs::path linkedProgram = scratch / "linked-program";
  fs::create_directories(linkedProgram / "bin");
  fs::create_symlink(scratch / "outside", linkedProgram / "bin" / "ombrel");
  EXPECT_FALSE(FeedUpdateFramework::isWholeApp(linkedProgram));
}

TEST(FeedUpdateFramework, ACopyUnderUsrIsManagedByTheSystemAndNothingIsDownloaded) {
  EXPECT_TRUE(FeedUpdateFramework::managedBySystem("/usr"));
  // The path is normalized before it is compared: this one becomes /usr/lib/ombrel.
  EXPECT_TRUE(FeedUpdateFramework::managedBySystem("/usr/local/../lib/ombrel"));
  EXPECT_FALSE(FeedUpdateFramework::managedBySystem("/home/p/.local"));
  // Whole path components are compared. This path begins with the letters of /usr but is a
  // different folder.
  EXPECT_FALSE(FeedUpdateFramework::managedBySystem("/usrlocal"));

  // The rule reads the path only, and the check ends before anything is downloaded or
  // written, so the real /usr is safe to name.
  Install t;
  // The pair reports to the same download counter, so t.downloads also speaks for this updater.
  testing::PairedUpdater paired = t.pair("/usr");
  std::shared_ptr<FeedUpdateFramework> system = paired.updater;
  std::shared_ptr<Updates> updates = paired.updates;
  updates->checkForUpdates();
  t.main->drain();
  EXPECT_EQ(updates->problem(), FeedUpdateFramework::managedSentence);
  EXPECT_NE(updates->problem()->find("managed by the system"), std::string::npos);
  EXPECT_EQ(t.downloads, 0);
  EXPECT_EQ(updates->badge().kind, UpdateBadge::Kind::none);
  EXPECT_FALSE(system->allowsAutomaticUpdates());
}

// Swapping renames the whole prefix: one other programs share (~/.local, /usr/local) never is.
TEST(FeedUpdateFramework, APrefixSharedWithOtherProgramsIsNeverSwapped) {
  Install t;
  // A single foreign file in bin is enough to make the prefix count as shared.
  std::ofstream(t.prefix / "bin" / "python3") << "another program";
  t.updates->checkForUpdates();
  t.main->drain();
  EXPECT_EQ(t.updates->problem(), FeedUpdateFramework::sharedSentence);
  EXPECT_EQ(t.downloads, 0);
  EXPECT_FALSE(t.updates->isDownloaded());
  t.updater->installAtQuit();
  EXPECT_EQ(t.running(), "running copy");
  EXPECT_FALSE(fs::exists(t.prefix.parent_path() / ".ombrel.previous"));
}

TEST(FeedUpdateFramework, NoNewerVersionOffersNothingAndTellsNoOne) {
  Install t;
  // 2.0 has to count as not newer while 2.1 does in the other tests, so both numbers depend on the
  // version this build reports.
  t.latest->item.version = "2.0";
  t.updates->checkForUpdates();
  t.main->drain();
  EXPECT_EQ(t.updates->badge().kind, UpdateBadge::Kind::none);
  EXPECT_EQ(t.updates->problem(), std::nullopt);
  EXPECT_EQ(t.downloads, 0);
  EXPECT_TRUE(t.updates->canCheck());
}

}  // namespace
}  // namespace ombrel
