// An HTTPS server on 127.0.0.1 inside the test process (cpp-httplib), with a certificate
// authority and a server certificate made when it starts. The certificate carries
// "localhost", 127.0.0.1 and any further names a test asks for; clients made by client()
// trust that authority and reach every one of those names on the loopback address.
//
// Handlers see every Range header untouched: the server never answers ranges by itself, so a
// test decides what a resumed download gets.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/http_client.h"
#include "support/test_certificates.h"
#include "support/test_support.h"

namespace ombrel::testing {

class LoopbackHttpsServer {
 public:
  // Names beside "localhost" that the certificate covers and clients resolve to 127.0.0.1.
  explicit LoopbackHttpsServer(std::vector<std::string> names = {});
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  // Register handlers here before the first request.
  httplib::Server& server() { return *server_; }

  int port() const { return port_; }
  // "https://" host ":" port path.
  std::string url(std::string_view path, std::string_view host = "127.0.0.1") const;
  const std::filesystem::path& authorityFile() const { return authorityFile_; }

  // A client for exactly these hosts that trusts the test authority.
  HttpClient client(std::set<std::string> hosts, std::size_t chunkBytes = 65'536) const;
  // Makes an existing client trust the test authority and resolve the names.
  void trustIn(HttpClient& client) const;

  // Requests that reached a handler (or were refused for want of one).
  int requests() const { return requests_.load(); }

  // For handlers that hold a response back: waits until released (or the server ends).
  void waitForRelease(std::chrono::milliseconds limit = std::chrono::seconds(30));
  void release();

 private:
  TempDir folder_;
  std::filesystem::path authorityFile_;
  std::vector<std::string> names_;
  KeyPtr authorityKey_;
  CertificatePtr authority_;
  KeyPtr serverKey_;
  CertificatePtr certificate_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> requests_{0};

  // Guards released_.
  std::mutex mutex_;
  std::condition_variable releasedChanged_;
  bool released_ = false;
};

// A TLS server on 127.0.0.1 that answers every connection with the same bytes as given, head
// and body, whatever was asked, and then ends the connection as told: with TLS's close
// notice (an orderly close) or by dropping it without one, as a cut connection ends. For
// answers httplib won't write: a body without a length, or one shorter than its length.
class RawTlsServer {
 public:
  enum class Ending { orderly, abrupt };

  RawTlsServer(std::string answer, Ending ending);
  ~RawTlsServer();
  RawTlsServer(const RawTlsServer&) = delete;
  RawTlsServer& operator=(const RawTlsServer&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:" port path.
  std::string url(std::string_view path) const;
  // A client for 127.0.0.1 that trusts the server's authority.
  HttpClient client() const;

 private:
  void serve(int connection) const;

  TempDir folder_;
  std::filesystem::path authorityFile_;
  KeyPtr authorityKey_;
  CertificatePtr authority_;
  KeyPtr serverKey_;
  CertificatePtr certificate_;
  std::shared_ptr<SSL_CTX> context_;
  std::string answer_;
  Ending ending_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace ombrel::testing
