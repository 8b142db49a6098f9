/*
 * Checks the rule for matching hosts and then runs StoreClient::downloadInstaller against an HTTPS
 * server on the loopback interface. Most tests go through download() or failure(), which join a
 * real fetch with a verify callback that counts, refuses or does the real signature check.
 * Addresses are tried in order. A body has to pass the status, size and format checks before
 * verify sees it, and only then does it land in the downloads folder. The tests look at that
 * folder, the tmp folder, the error and the logged events, all kept under a temporary data root.
 */
#include "stores/installer_download.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "base/http_client.h"
#include "base/paths.h"
#include "core/paths.h"
#include "support/data_root.h"
#include "support/https_server.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

using testing::loggedEvents;

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SameSecureHost, TheHostRule) {
  struct Case {
    std::optional<std::string> candidate, requested;
    bool same;
  };
  // Only the candidate has to be https: the second row passes with a plain http request, and the
  // third fails with the schemes the other way round. Hosts are compared without regard to case
  // and paths play no part. An absent or unreadable address never matches.
  std::vector<Case> cases{
      {"https://Cdn.Example/a", "https://cdn.example/b", true},
      {"HTTPS://cdn.example/a", "http://cdn.example/b", true},
      {"http://cdn.example/a", "https://cdn.example/b", false},
      {"https://other.example/a", "https://cdn.example/b", false},
      {std::nullopt, "https://cdn.example/b", false},
      {"https://cdn.example/a", std::nullopt, false},
      {"not an address", "https://cdn.example/b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StoreClient::sameSecureHost(c.candidate, c.requested), c.same)
        << c.candidate.value_or("-") << " / " << c.requested.value_or("-");
  }
}

// The length, 2 + 5000 = 5002 bytes, matters to the size cap test below.
const std::string exeBody = std::string("MZ") + std::string(5000, 'x');
// The first eight bytes are the signature of a compound file, the container an MSI is stored in.
// The rest is filler, enough for a check that looks at the start only.
const std::string msiBody =
    std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, 'y');

struct DownloadFixture : ::testing::Test {
  testing::TempDataRoot root;
  testing::LoopbackHttpsServer server{{"cdn1.test", "cdn2.test", "other.test"}};
  // Counts the calls to the callback from accept(). Zero after a refusal shows that the file was
  // turned away before its signature was looked at.
  int verified = 0;

  DownloadFixture() {
    auto& s = server.server();
    s.Get("/exe", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(exeBody, "application/octet-stream");
    });
    s.Get("/msi", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(msiBody, "application/octet-stream");
    });
    // The body is a complete, well-formed exe, so only the 206 status can cause the refusal.
    s.Get("/partial", [](const httplib::Request&, httplib::Response& r) {
      r.status = 206;
      r.set_content(exeBody, "application/octet-stream");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("no", "text/plain");
    });
    // One byte is half of the MZ signature. The format check must cope with a body shorter than
    // what it compares against.
    s.Get("/short", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("M", "application/octet-stream");
    });
    s.Get("/html", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("<html>", "text/html");
    });
    s.Get("/to-other", [this](const httplib::Request&, httplib::Response& r) {
      r.set_redirect(server.url("/exe", "other.test"));
    });
    // The host stays the same and only the scheme drops to http, which keeps this case apart from
    // the change of host above.
    s.Get("/to-plain", [this](const httplib::Request&, httplib::Response& r) {
      r.set_redirect("http://cdn1.test:" + std::to_string(server.port()) + "/exe");
    });
    s.Get("/to-same", [this](const httplib::Request&, httplib::Response& r) {
      r.set_redirect(server.url("/exe", "cdn1.test"));
    });
  }

  // httpFetch decides which hosts a request may reach, and the factory turns that set into a
  // client for the loopback server. The host rules under test are therefore the real ones.
  StoreClient::Fetch fetch() {
    return StoreClient::httpFetch(
        [this](std::set<std::string> hosts) { return server.client(hosts); });
  }

  StoreClient::Verify accept() {
    return [this](Store, const std::filesystem::path&, const Date&) { ++verified; };
  }

  // Deletes the file it was given before it throws, so downloadInstaller has to clean up after a
  // path that is already gone.
  static StoreClient::Verify refuse() {
    return [](Store store, const std::filesystem::path& file, const Date&) {
      std::filesystem::remove(file);
      throw OmbrelError("The " + store::title(store) + " installer couldn’t be verified.",
                        IssueCode::installerUnverified);
    };
  }

  StoreClient::VerifiedInstaller download(Store store, std::vector<std::string> urls,
                                          const StoreClient::Verify& verify) {
    return StoreClient::downloadInstaller(store, urls, Date::now(), fetch(), verify);
  }

  // Gives the issue code, or nullopt for an exception that carries none. A download that succeeds
  // also ends in nullopt, but ADD_FAILURE has failed the test by then, so comparing the result
  // with nullopt cannot hide a success.
  std::optional<IssueCode> failure(Store store, std::vector<std::string> urls,
                                   const StoreClient::Verify& verify, std::string* text = nullptr) {
    try {
      download(store, std::move(urls), verify);
    } catch (const OmbrelError& error) {
      if (text) *text = error.what();
      return error.code();
    } catch (const std::exception& error) {
      // A network failure is reported as itself and has no issue code.
      if (text) *text = error.what();
      return std::nullopt;
    }
    ADD_FAILURE() << "the download went through";
    return std::nullopt;
  }

  // Nothing is left in tmp/ whatever happened.
  void expectTmpClean() {
    // is_empty throws for a path that does not exist, and a download refused early may never
    // create the folder.
    if (!std::filesystem::exists(Paths::tmp())) return;
    EXPECT_TRUE(std::filesystem::is_empty(Paths::tmp()));
  }
};

TEST_F(DownloadFixture, TheSecondAddressStandsInForAFailedFirst) {
  // Nothing is expected to listen on port 1, so the first address fails to connect and the second
  // is tried.
  auto installer = download(
      Store::steam,
      {"https://127.0.0.1:1/client/installer/SteamSetup.exe", server.url("/exe", "cdn2.test")},
      accept());
  // The file name comes from the store and not from the address, which ends in /exe.
  EXPECT_EQ(installer.path, Paths::downloads() / "SteamSetup.exe");
  EXPECT_EQ(readAll(installer.path), exeBody);
  EXPECT_TRUE(installer.unchanged());
  EXPECT_EQ(verified, 1);
  // The failed first address is logged even though the download as a whole succeeds.
  auto failed = loggedEvents("engine", "installer.download-failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["store"], "steam");
  EXPECT_EQ(failed[0]["host"], "127.0.0.1");
  expectTmpClean();
}

struct RefusalCase {
  std::string name;
  Store store;
  std::string path;
  std::string host;
  IssueCode code;
  // Says whether an installer.other-host event is expected. The rows that redirect leave it false,
  // because the hop is never made and no answer from the other host arrives.
  bool otherHostLogged;
};

// GoogleTest finds this by its signature and prints the name in failure messages, not the raw
// bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class DownloadRefusal : public DownloadFixture,
                        public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DownloadRefusal, RefusedWithItsError) {
  const auto& c = GetParam();
  // The folder has to exist first, since ofstream does not create one. A failed open would write
  // nothing, and the check for "older" at the end would fail for an unrelated reason.
  std::filesystem::create_directories(Paths::downloads());
  auto final = Paths::downloads() / store::installerFileName(c.store);
  { std::ofstream(final) << "older"; }
  std::string text;
  EXPECT_EQ(failure(c.store, {server.url(c.path, c.host)}, accept(), &text), c.code);
  if (c.code == IssueCode::downloadFailed) {
    EXPECT_EQ(text, StoreClient::downloadFailedText(c.store));
  }
  if (c.code == IssueCode::downloadNotInstaller) {
    EXPECT_EQ(text, "The " + store::title(c.store) + " download wasn’t an installer.");
  }
  // The status and format checks come before the signature check, so none of these bodies may
  // reach verify.
  EXPECT_EQ(verified, 0);
  EXPECT_EQ(loggedEvents("engine", "installer.other-host").size(), c.otherHostLogged ? 1u : 0u);
  EXPECT_EQ(loggedEvents("engine", "installer.download-failed").size(), 1u);
  // The older installer stays when the new one fails.
  EXPECT_EQ(readAll(final), "older");
  expectTmpClean();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DownloadRefusal,
    ::testing::Values(
        RefusalCase{"NotFound", Store::steam, "/missing", "cdn1.test", IssueCode::downloadFailed,
                    false},
        RefusalCase{"Partial", Store::battlenet, "/partial", "cdn1.test", IssueCode::downloadFailed,
                    false},
        RefusalCase{"Html", Store::steam, "/html", "cdn1.test", IssueCode::downloadNotInstaller,
                    false},
        RefusalCase{"OneByte", Store::steam, "/short", "cdn1.test", IssueCode::downloadNotInstaller,
                    false},
        RefusalCase{"MsiFormatRefusesMZ", Store::epic, "/exe", "cdn1.test",
                    IssueCode::downloadNotInstaller, false},
        // The client refuses the hop itself; the redirect answer fails the status check.
        RefusalCase{"AddOnToOtherHost", Store::gog, "/to-other", "cdn1.test",
                    IssueCode::downloadFailed, false},
        RefusalCase{"AddOnToPlainHttp", Store::gog, "/to-plain", "cdn1.test",
                    IssueCode::downloadFailed, false},
        RefusalCase{"BuiltInToUnknownHost", Store::battlenet, "/to-other", "cdn1.test",
                    IssueCode::downloadFailed, false}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(DownloadFixture, AnMsiStoreTakesACompoundFile) {
  // The case rests on Epic being an MSI store. Were that to change, the test would stop here and
  // not fail later with a confusing error.
  ASSERT_EQ(store::installerFormat(Store::epic), InstallerFormat::msi);
  auto installer = download(Store::epic, {server.url("/msi", "cdn1.test")}, accept());
  EXPECT_EQ(readAll(installer.path), msiBody);
}

TEST_F(DownloadFixture, ARedirectOnTheSameHostIsFollowed) {
  // The counterpart of the refused redirects: a hop that keeps both the host and https is allowed
  // for the same store.
  auto installer = download(Store::gog, {server.url("/to-same", "cdn1.test")}, accept());
  EXPECT_EQ(readAll(installer.path), exeBody);
}

TEST_F(DownloadFixture, AnAnswerFromAnotherHostIsRefusedForAnAddOnStore) {
  // A fetch whose final address lies elsewhere, as a client following redirects would give.
  auto elsewhere = [this](const std::string&, Store store, std::stop_token stop) {
    auto fetched = fetch()(server.url("/exe", "other.test"), store, stop);
    return fetched;
  };
  EXPECT_THROW(StoreClient::downloadInstaller(Store::gog, {server.url("/exe", "cdn1.test")},
                                              Date::now(), elsewhere, accept()),
               OmbrelError);
  // The event names the host that answered, not the one that was asked.
  auto logged = loggedEvents("engine", "installer.other-host");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["host"], "other.test");
  EXPECT_EQ(logged[0]["store"], "gog");
}

TEST_F(DownloadFixture, PlainHttpIsNeverFetched) {
  // nullopt means an error without an issue code. The request count of zero then shows that the
  // address was refused before anything was sent.
  EXPECT_EQ(failure(Store::steam, {"http://cdn1.test:" + std::to_string(server.port()) + "/exe"},
                    accept()),
            std::nullopt);
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(DownloadFixture, TheSignatureFailureWinsOverANetworkFailure) {
  // The unreachable address comes last, yet its error must not replace the signature failure. Both
  // addresses are logged, which makes two events.
  EXPECT_EQ(
      failure(Store::steam, {server.url("/exe", "cdn1.test"), "https://127.0.0.1:1/x"}, refuse()),
      IssueCode::installerUnverified);
  EXPECT_FALSE(std::filesystem::exists(Paths::downloads() / "SteamSetup.exe"));
  EXPECT_EQ(loggedEvents("engine", "installer.download-failed").size(), 2u);
  expectTmpClean();
}

TEST_F(DownloadFixture, TheSignatureFailureWinsWhereverItComes) {
  const std::string unreachable = "https://127.0.0.1:1/x";
  const std::string signedBadly = server.url("/exe", "cdn1.test");
  const std::string notFound = server.url("/missing", "cdn2.test");
  const std::string notAnExe = server.url("/html", "cdn2.test");
  struct Case {
    std::string name;
    std::vector<std::string> urls;
  };
  // The signature failure has to replace an earlier error and withstand a later one. In the last
  // case the connection error is replaced by the signature failure, and the 404 that follows
  // leaves it in place.
  const std::vector<Case> cases{
      {"AfterANetworkFailure", {unreachable, signedBadly}},
      {"AfterAStatusFailure", {notFound, signedBadly}},
      {"AfterAFormatFailure", {notAnExe, signedBadly}},
      {"BetweenOtherFailures", {unreachable, signedBadly, notFound}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    EXPECT_EQ(failure(Store::steam, c.urls, refuse(), &text), IssueCode::installerUnverified);
    EXPECT_EQ(text, "The Steam installer couldn’t be verified.");
    EXPECT_FALSE(std::filesystem::exists(Paths::downloads() / "SteamSetup.exe"));
    expectTmpClean();
  }
}

TEST_F(DownloadFixture, AnInstallerPastTheSizeCapIsRefused) {
  // Far past the cap, yet bounded: a download that ignored the cap would take all of it and
  // go through, failing the test instead of filling the disk.
  constexpr std::size_t unannouncedBytes = 1'000'000;
  server.server().Get("/endless", [](const httplib::Request&, httplib::Response& r) {
    // A chunked answer carries no Content-Length, so the cap can only be applied to the bytes as
    // they arrive.
    r.set_chunked_content_provider("application/octet-stream", [](std::size_t offset,
                                                                  httplib::DataSink& sink) {
      if (offset >= unannouncedBytes) {
        sink.done();
        return true;
      }
      // The first chunk is 2 + 998 bytes, as long as the others, so the offset reaches 1,000,000
      // after exactly 1000 chunks. Starting with MZ lets the body pass the format check, which
      // leaves the cap as the only ground for refusal.
      const std::string chunk = offset == 0 ? "MZ" + std::string(998, 'x') : std::string(1000, 'x');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  struct Case {
    std::string name;
    std::string path;
  };
  // exeBody is 5002 bytes long and says so; the endless body runs far past the cap and says
  // nothing.
  for (const Case& c : {Case{"AnnouncedLength", "/exe"}, Case{"EndlessBody", "/endless"}}) {
    SCOPED_TRACE(c.name);
    // The cap of 4000 lies below the 5002 bytes of exeBody, so the announced length alone is
    // already too much.
    auto capped = StoreClient::httpFetch(
        [this](std::set<std::string> hosts) { return server.client(hosts, 1000); }, 4000);
    std::string text;
    try {
      StoreClient::downloadInstaller(Store::steam, {server.url(c.path, "cdn1.test")}, Date::now(),
                                     capped, accept());
      ADD_FAILURE() << "the download went through";
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.code(), IssueCode::downloadFailed);
      text = error.what();
    }
    // Both cases end in the store's general download failure text, with no separate wording for
    // size.
    EXPECT_EQ(text, StoreClient::downloadFailedText(Store::steam));
    EXPECT_EQ(verified, 0);
    EXPECT_FALSE(std::filesystem::exists(Paths::downloads() / "SteamSetup.exe"));
    expectTmpClean();
  }
  // Within the cap the same answer lands whole.
  auto roomy = StoreClient::httpFetch(
      [this](std::set<std::string> hosts) { return server.client(hosts); }, 5002);
  // The cap here is 5002, exactly the length of the body, which shows that a body equal to the cap
  // is still accepted.
  auto installer = StoreClient::downloadInstaller(Store::steam, {server.url("/exe", "cdn1.test")},
                                                  Date::now(), roomy, accept());
  EXPECT_EQ(readAll(installer.path), exeBody);
  // Pins the constant itself, since the cases above pass small caps of their own.
  EXPECT_EQ(StoreClient::installerMaxBytes, 400'000'000);
}

TEST_F(DownloadFixture, AnUnsignedInstallerFailsTheRealCheck) {
  // The body begins with MZ and so passes the format check. It is the real Authenticode check that
  // turns it away, for want of a signature.
  EXPECT_EQ(
      failure(Store::steam, {server.url("/exe", "cdn1.test")}, StoreClient::authenticodeVerify()),
      IssueCode::installerUnverified);
  expectTmpClean();
}

TEST_F(DownloadFixture, NoAddressIsADownloadFailure) {
  // With no address there is no earlier error to report, so the general download failure is used,
  // with its issue code.
  EXPECT_EQ(failure(Store::steam, {}, accept()), IssueCode::downloadFailed);
}

// The store panel shows the failure's text: it is the app's sentence, never the transfer
// library's ("Failed to connect to 127.0.0.1 port 1…"), which only the log keeps.
TEST_F(DownloadFixture, AnUnreachableServerIsToldInTheAppsWordsAndLoggedInTheLibrarys) {
  std::string text;
  // A connection failure keeps its own exception type, which has no issue code, so only the text
  // can be compared.
  EXPECT_EQ(failure(Store::steam, {"https://127.0.0.1:1/client/installer/SteamSetup.exe"},
                    accept(), &text),
            std::nullopt);
  EXPECT_EQ(text, "Couldn’t connect to the server. Check your internet connection.");
  const auto failed = loggedEvents("engine", "installer.download-failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0]["error"].get<std::string>().find("127.0.0.1"), std::string::npos)
      << failed[0]["error"];
}

TEST(HttpErrorText, EveryTransferFailureReadsAsTheAppsOwnSentence) {
  using Code = HttpError::Code;
  for (const Code code : {Code::unknown, Code::timedOut, Code::cannotFindHost,
                          Code::cannotConnectToHost, Code::networkConnectionLost,
                          Code::notConnectedToInternet, Code::badServerResponse,
                          Code::secureConnectionFailed, Code::serverCertificateUntrusted}) {
    // The library's wording goes in as the detail. It must come back unchanged from detail() and
    // leave no trace in what().
    const HttpError error = HttpError::transfer(code, "Could not resolve host: cdn.test");
    SCOPED_TRACE(error.number());
    EXPECT_EQ(error.code(), code);
    EXPECT_EQ(std::string(error.what()).find("Could not"), std::string::npos) << error.what();
    EXPECT_TRUE(std::string(error.what()).ends_with(".")) << error.what();
    EXPECT_EQ(error.detail(), "Could not resolve host: cdn.test");
  }
  EXPECT_STREQ(HttpError::transfer(Code::cannotFindHost, "x").what(),
               "Couldn’t find the server. Check your internet connection.");
}

TEST_F(DownloadFixture, CancellationStopsAtOnceAndLogsNothing) {
  std::stop_source stop;
  int fetches = 0;
  // Requests the stop and throws, as a fetch interrupted midway would. The second address must
  // then be left alone: cancellation ends the whole download and does not count as the failure of
  // one address.
  auto cancelling = [&](const std::string&, Store, std::stop_token) -> StoreClient::Fetched {
    ++fetches;
    stop.request_stop();
    throw CancellationError();
  };
  EXPECT_THROW(StoreClient::downloadInstaller(Store::steam, {"https://a.test/", "https://b.test/"},
                                              Date::now(), cancelling, accept(), stop.get_token()),
               CancellationError);
  EXPECT_EQ(fetches, 1);
  EXPECT_TRUE(loggedEvents("engine").empty());
}

TEST_F(DownloadFixture, AnOlderInstallerIsReplacedAndASwappedFileIsNoticed) {
  std::filesystem::create_directories(Paths::downloads());
  { std::ofstream(Paths::downloads() / "SteamSetup.exe") << "older"; }
  auto installer = download(Store::steam, {server.url("/exe", "cdn1.test")}, accept());
  EXPECT_EQ(readAll(installer.path), exeBody);
  // The new file has the same bytes and the same length, so content and size cannot give it away.
  // unchanged() has to notice by the file's identity or its modification time.
  std::filesystem::remove(installer.path);
  { std::ofstream(installer.path, std::ios::binary) << exeBody; }
  EXPECT_FALSE(installer.unchanged());
}

TEST_F(DownloadFixture, ADownloadsFolderThatIsALinkIsNeverWrittenThrough) {
  testing::TempDir players;
  { std::ofstream(players.path() / "SteamSetup.exe") << "the player's file"; }
  // The link takes the place of the downloads folder, so that folder must not exist yet. Creating
  // a link over an existing folder would throw here, before the download is tried.
  std::filesystem::create_directory_symlink(players.path(), Paths::downloads());
  EXPECT_THROW(download(Store::steam, {server.url("/exe", "cdn1.test")}, accept()),
               std::exception);
  // The player's file must keep its content, and the folder listing shows that no other file was
  // written beside it.
  EXPECT_EQ(readAll(players.path() / "SteamSetup.exe"), "the player's file");
  EXPECT_EQ(testing::folderNames(players.path()), std::vector<std::string>{"SteamSetup.exe"});
}

}  // namespace
}  // namespace ombrel
