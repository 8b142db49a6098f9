/*
 * Two loopback servers are set up here, each running its accept loop on a thread of its own and
 * presenting certificates made afresh by one shared helper. The authority's certificate goes to a
 * file in the server's temporary folder, and clients learn to trust it through that file. The
 * first server leaves answering to httplib handlers, which can block on a flag the test sets; the
 * second does its own accept, handshake, read and write, one connection at a time. Constructors
 * throw when set-up fails, and destructors join the thread before the members it uses go.
 */
#include "support/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <stdexcept>

#include "support/http_testing.h"

namespace ombrel::testing {

namespace {

// A throwaway authority and the server certificate it issues for localhost, 127.0.0.1 and
// the names given; the authority's certificate is written to authorityFile.
void issueLoopbackCertificates(const std::vector<std::string>& names,
                               const std::filesystem::path& authorityFile, KeyPtr& authorityKey,
                               CertificatePtr& authority, KeyPtr& serverKey,
                               CertificatePtr& certificate) {
  const std::time_t now = std::time(nullptr);
  authorityKey = makeECKey();
  // Valid from an hour before now to a day after, so a small difference between clocks doesn't
  // matter. No issuer is passed, only the authority's own key.
  authority = issueCertificate({.subject = {{"CN", "Ombrel Loopback Test Authority"}},
                                .notBefore = now - 3600,
                                .notAfter = now + 86400,
                                .serial = 1,
                                .authority = true},
                               authorityKey);
  // "localhost" comes first whatever the caller gives: names {"a.test"} yield {"localhost",
  // "a.test"}, and an empty list still yields a usable certificate.
  std::vector<std::string> dns = {"localhost"};
  dns.insert(dns.end(), names.begin(), names.end());
  serverKey = makeECKey();
  // Issued with the authority's certificate and key, so both must exist by now. The serial differs
  // from the authority's, as serials of one issuer have to.
  certificate = issueCertificate({.subject = {{"CN", "localhost"}},
                                  .notBefore = now - 3600,
                                  .notAfter = now + 86400,
                                  .serial = 2,
                                  .dnsNames = dns,
                                  .ipAddresses = {"127.0.0.1"}},
                                 serverKey, authority, authorityKey);
  writeFile(authorityFile, pemText(authority.get()));
}

}  // namespace

LoopbackHttpsServer::LoopbackHttpsServer(std::vector<std::string> names)
    : names_(std::move(names)) {
  authorityFile_ = folder_ / "authority.pem";
  issueLoopbackCertificates(names_, authorityFile_, authorityKey_, authority_, serverKey_,
                            certificate_);

  server_ = std::make_unique<httplib::SSLServer>(certificate_.get(), serverKey_.get());
  if (!server_->is_valid()) throw std::runtime_error("The loopback HTTPS server did not start.");
  // Runs before httplib looks for a handler. Returning Unhandled lets the normal routing go on
  // with the changed request.
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    ++requests_;
    // The handlers answer ranges themselves; httplib would otherwise cut every body to the
    // asked range, whatever status the handler chose.
    const_cast<httplib::Request&>(request).ranges.clear();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Binding before the thread starts means port_ is written once, before another thread could read
  // it, and url() has its value as soon as the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("The loopback HTTPS server found no port.");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A listen that failed never runs; a generous bound for a busy machine.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > limit) {
      server_->stop();
      // A constructor that throws gets no destructor call, and destroying a std::thread that is
      // still joinable terminates the process, so the join has to happen here.
      thread_.join();
      throw std::runtime_error("The loopback HTTPS server did not start listening within 30 s.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Handlers blocked in waitForRelease() are let go first; otherwise the join would have to sit out
// their time limit, as the listening thread waits for its workers.
LoopbackHttpsServer::~LoopbackHttpsServer() {
  release();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackHttpsServer::url(std::string_view path, std::string_view host) const {
  return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

void LoopbackHttpsServer::trustIn(HttpClient& client) const {
  std::vector<std::string> resolve;
  resolve.push_back("localhost:" + std::to_string(port_) + ":127.0.0.1");
  for (const std::string& name : names_) {
    resolve.push_back(name + ":" + std::to_string(port_) + ":127.0.0.1");
  }
  HttpClientTesting::trust(client, authorityFile_, std::move(resolve));
}

// The hosts passed here aren't added to the resolve list: a name other than localhost must also
// have been given to the constructor to be mapped to the loopback address.
HttpClient LoopbackHttpsServer::client(std::set<std::string> hosts, std::size_t chunkBytes) const {
  HttpClient client({.hosts = std::move(hosts), .chunkBytes = chunkBytes});
  trustIn(client);
  return client;
}

void LoopbackHttpsServer::waitForRelease(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate is checked before sleeping and after each wake-up, so a release that came
  // earlier returns at once and a spurious wake-up doesn't. Reaching the limit also returns,
  // without telling the caller. Nothing resets the flag, so one release serves later waits too.
  releasedChanged_.wait_for(lock, limit, [this] { return released_; });
}

void LoopbackHttpsServer::release() {
  {
    // Set under the mutex, so the change can't fall between a waiter's check of the flag and its
    // going to sleep, where the notification would be lost.
    std::scoped_lock lock(mutex_);
    released_ = true;
  }
  releasedChanged_.notify_all();
}

RawTlsServer::RawTlsServer(std::string answer, Ending ending)
    : answer_(std::move(answer)), ending_(ending) {
  authorityFile_ = folder_ / "authority.pem";
  issueLoopbackCertificates({}, authorityFile_, authorityKey_, authority_, serverKey_,
                            certificate_);
  context_.reset(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  // The certificate goes in before the key, which lets OpenSSL check that the two belong together.
  if (!context_ || SSL_CTX_use_certificate(context_.get(), certificate_.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context_.get(), serverKey_.get()) != 1) {
    throw std::runtime_error("The raw TLS server has no certificate.");
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, which asks the system for a free one; getsockname() then overwrites
  // address with the port chosen.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("The raw TLS server found no port.");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The 50 ms timeout bounds how long an idle server takes to notice stopping_. A connection
      // being served is finished first, since serve() runs on this same thread.
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      serve(connection);
    }
  });
}

// The thread polls and accepts on listener_, so it must have ended before the descriptor is
// closed.
RawTlsServer::~RawTlsServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

void RawTlsServer::serve(int connection) const {
  // A client that never finishes its request doesn't hold the server for ever.
  timeval limit{10, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  SSL* tls = SSL_new(context_.get());
  SSL_set_fd(tls, connection);
  if (SSL_accept(tls) == 1) {
    std::string request;
    char buffer[4096];
    // Reads up to the blank line that ends the request's head, which may arrive over several
    // reads. What was read isn't looked at further, and a failed or timed-out read still leads on
    // to the answer.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int count = SSL_read(tls, buffer, sizeof buffer);
      if (count <= 0) break;
      request.append(buffer, static_cast<std::size_t>(count));
    }
    std::size_t sent = 0;
    // Carries on from where the last write stopped. An empty answer skips the loop and goes
    // straight to the ending.
    while (sent < answer_.size()) {
      const int count = SSL_write(tls, answer_.data() + sent, static_cast<int>(answer_.size() - sent));
      if (count <= 0) break;
      sent += static_cast<std::size_t>(count);
    }
    // One call sends the close notice and doesn't wait for the peer's own.
    if (ending_ == Ending::orderly) SSL_shutdown(tls);
  }
  // Without the close notice the peer sees the connection end in the middle of the stream.
  if (ending_ == Ending::abrupt) SSL_set_quiet_shutdown(tls, 1);
  // SSL_set_fd() leaves the descriptor with the caller, so freeing the session doesn't close the
  // connection; that is done separately afterwards.
  SSL_free(tls);
  ::close(connection);
}

std::string RawTlsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

HttpClient RawTlsServer::client() const {
  HttpClient client({.hosts = {"127.0.0.1"}});
  HttpClientTesting::trust(client, authorityFile_);
  return client;
}

}  // namespace ombrel::testing
