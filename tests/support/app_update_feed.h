// The app's own update as the tests publish it: a newer version's archive served over HTTPS on
// the loopback address and an index signed by a test release key naming it, with the updater
// and the update controller paired over a scratch install prefix as the app pairs them.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>

#include "base/main_queue.h"
#include "core/preference_store.h"
#include "engine/engine_unpack.h"
#include "feed/feed_downloader.h"
#include "feed/feed_signer.h"
#include "feed/sha256.h"
#include "services/update_choices.h"
#include "services/update_controller.h"
#include "services/update_feed_framework.h"
#include "support/https_server.h"
#include "support/test_archive.h"

namespace ombrel::testing {

inline std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An install prefix of the app alone, its program reading "running copy".
inline void writeRunningCopy(const std::filesystem::path& prefix) {
  std::filesystem::create_directories(prefix / "bin");
  std::filesystem::create_directories(prefix / "share" / "ombrel");
  std::ofstream(prefix / "bin" / "ombrel") << "running copy";
}

// Version 2.1 on the feed: its archive (a program reading "new copy") at
// "app/ombrel-2.1.tar.gz", and the index naming it with its digest, size and notes.
class AppUpdateFeed {
 public:
  static constexpr const char* version = "2.1";
  static constexpr const char* archivePath = "app/ombrel-2.1.tar.gz";

  explicit AppUpdateFeed(const std::filesystem::path& scratch) {
    const std::filesystem::path made = scratch / "made-app.tar.gz";
    writeTarGz(made, {{"bin", TarMember::Kind::directory, "", 0755},
                      {"bin/ombrel", TarMember::Kind::file, "new copy", 0755},
                      {"share", TarMember::Kind::directory, "", 0755},
                      {"share/ombrel", TarMember::Kind::directory, "", 0755}});
    archive_ = fileText(made);
    std::filesystem::remove(made);
    served_ = archive_;
    server_.server().Get(std::string("/") + archivePath,
                         [this](const httplib::Request&, httplib::Response& response) {
                           ++downloads_;
                           std::scoped_lock held(lock_);
                           response.set_content(served_, "application/gzip");
                         });
    nlohmann::json payload = indexPayload(signer_.kid, 1'770'000'000);
    payload["app"] = {{"version", version},
                      {"path", archivePath},
                      {"sha256", sha256Hex(archive_)},
                      {"size", static_cast<std::int64_t>(archive_.size())},
                      {"releasedAt", 1'770'000'000},
                      {"notes", "## New\n- Faster starts. Saves sync too.\n## Fixed\n- A hang"},
                      {"notesFormat", "markdown"}};
    index_ = signer_.sign(payload);
  }

  // The signed index text, and the release key that signed it.
  const std::string& index() const { return index_; }
  const IndexSigner& signer() const { return signer_; }
  KeyRing ring() const { return ringOf({&signer_}); }

  // From now on the server sends the archive with one byte changed, still under the signed
  // digest and size.
  void tamper() {
    std::scoped_lock held(lock_);
    served_[served_.size() / 2] ^= 0x20;
  }
  int downloads() const { return downloads_.load(); }

  // A downloader of this server's items into `directory`, trusting the test authority.
  FeedDownloader downloader(const std::filesystem::path& directory) const {
    FeedDownloader made;
    made.session = server_.client({"127.0.0.1"});
    made.baseURL = server_.url("");
    made.directory = directory;
    return made;
  }

 private:
  IndexSigner signer_{1};
  std::string archive_;
  std::string index_;
  // Guards what the server sends.
  mutable std::mutex lock_;
  std::string served_;
  std::atomic<int> downloads_{0};
  // Last, so that it stops before what its handler reads goes.
  LoopbackHttpsServer server_;
};

// The updater over an install prefix with the engine's unpack, and the update controller over
// it, started. Work off the main thread runs at once; its answers wait for main's drain().
struct PairedUpdater {
  struct Setup {
    std::shared_ptr<ManualMainQueue> main;
    std::filesystem::path prefix;
    // Where the unpack does its work.
    std::filesystem::path scratch;
    std::function<std::optional<AppUpdateOffer>()> latest;
    std::function<std::filesystem::path(const FeedItem&, std::stop_token)> download;
    std::function<bool()> playing = [] { return false; };
    std::function<void(const std::filesystem::path&)> relaunch = {};
    // Where work off the main thread runs; at once on the calling thread when empty.
    std::function<void(std::function<void(std::stop_token)>)> spawn = {};
  };

  explicit PairedUpdater(Setup setup) {
    FeedUpdateFramework::Inputs in;
    in.main = setup.main;
    in.latest = std::move(setup.latest);
    in.download = std::move(setup.download);
    in.unpack = [scratch = setup.scratch](const std::filesystem::path& archive,
                                          const std::filesystem::path& into,
                                          std::stop_token stop) {
      return EngineUnpack::unpack({archive, into, scratch, "updates", std::chrono::minutes(1),
                                   "Unpacking the update"},
                                  std::move(stop)) == EngineUnpack::Outcome::unpacked;
    };
    in.spawn = setup.spawn ? std::move(setup.spawn)
                           : [](std::function<void(std::stop_token)> work) { work({}); };
    in.prefix = setup.prefix;
    in.runningVersion = "2.0";
    in.relaunch = std::move(setup.relaunch);
    updater = std::make_shared<FeedUpdateFramework>(std::move(in));
    Updates::Inputs controls;
    controls.main = setup.main;
    controls.choices = std::make_shared<UpdateChoices>(std::make_shared<MemoryPreferenceStore>());
    controls.framework = updater;
    controls.runningVersion = "2.0";
    updates = std::make_shared<Updates>(std::move(controls));
    updates->start(std::move(setup.playing));
  }

  std::shared_ptr<FeedUpdateFramework> updater;
  std::shared_ptr<Updates> updates;
};

}  // namespace ombrel::testing
