/*
 * Matches a downloaded archive against its feed item, then either adopts the version already on
 * disk or hands the archive to the engine install. The install is given two callbacks, one to vet
 * the unpacked folder and one to ask again whether anything is busy. Either route needs the
 * archive to pass first.
 */
#include "engine/feed_engine_archive.h"

#include <system_error>

#include "engine/engine_adoption.h"
#include "engine/engine_delta.h"
#include "engine/engine_install.h"
#include "engine/engine_release.h"
#include "engine/feed_failure.h"
#include "engine/runtime_manifest.h"
#include "platform/file_handle.h"

namespace ombrel::EngineDelta {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(FeedFailure failure) { throw FeedFailureError(failure); }

}  // namespace

void installArchive(const ArchiveRequest& request, FeedState& state, const RuntimeFolder& runtimes,
                    const Busy& busy, const EngineCodeCheck::Check& check, const DiskSpace& disk,
                    std::stop_token stop) {
  const FeedItem& item = request.item;
  if (busy && busy()) fail(FeedFailure::busy);
  // A withdrawn item or one without a version is reported as busy, not invalid. Past this line the
  // version can be dereferenced.
  if (item.isWithdrawn() || !item.version) fail(FeedFailure::busy);
  const std::string& version = *item.version;
  // A version that holds a path would adopt or install somewhere else than its own folder.
  if (!RuntimeFolder::isVersionName(version)) throw EngineInstall::unpackError();

  requireArchive(request.archive, request.size, item.sha256);

  std::error_code error;
  // An error while looking counts as not installed, so the archive is installed.
  if (!request.force && fs::exists(RuntimeManifest::file(runtimes.url / version), error)) {
    EngineFeed::adopt(item, request.page, state, runtimes, check, stop);
    return;
  }

  // A release needs a title; an engine item without one is not one the feed may offer.
  std::optional<EngineRelease> release = EngineRelease::fromFeedItem(item);
  if (!release) fail(FeedFailure::invalid);
  EngineInstall::Request install{
      .release = *release, .archive = request.archive, .force = request.force};
  install.check = [&](const FileHandle& incoming) {
    // The digest is compared before the code check, so a different runtime.json ends as a mismatch
    // without walking the tree. An item that lists no digest is a mismatch too.
    std::string digest = sha256At(incoming, std::string(RuntimeManifest::fileName));
    if (!item.runtimeSHA256 || digest != *item.runtimeSHA256) fail(FeedFailure::mismatch);
    if (check) check(incoming);
  };
  install.confirm = [&] { return !(busy && busy()); };
  EngineInstall::install(install, runtimes, disk, stop);

  // Reached only when the install didn't throw, so a failed one is never recorded.
  recordInstall(item, request.page, request.receipt, request.archive, state);
}

bool adopt(const FeedItem& item, const FeedIndex& page, FeedState& state,
           const RuntimeFolder& runtimes, const EngineCodeCheck::Check& check,
           std::stop_token stop) {
  return EngineFeed::adopt(item, page, state, runtimes, check, stop);
}

}  // namespace ombrel::EngineDelta
