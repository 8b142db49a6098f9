#include "support/https_server.h"

#include <ctime>
#include <stdexcept>

#include "support/http_testing.h"

namespace ombrel::testing {

LoopbackHttpsServer::LoopbackHttpsServer(std::vector<std::string> names)
    : names_(std::move(names)) {
  const std::time_t now = std::time(nullptr);
  authorityKey_ = makeECKey();
  authority_ = issueCertificate({.subject = {{"CN", "Ombrel Loopback Test Authority"}},
                                 .notBefore = now - 3600,
                                 .notAfter = now + 86400,
                                 .serial = 1,
                                 .authority = true},
                                authorityKey_);
  std::vector<std::string> dns = {"localhost"};
  dns.insert(dns.end(), names_.begin(), names_.end());
  serverKey_ = makeECKey();
  certificate_ = issueCertificate({.subject = {{"CN", "localhost"}},
                                   .notBefore = now - 3600,
                                   .notAfter = now + 86400,
                                   .serial = 2,
                                   .dnsNames = dns,
                                   .ipAddresses = {"127.0.0.1"}},
                                  serverKey_, authority_, authorityKey_);
  authorityFile_ = folder_ / "authority.pem";
  writeFile(authorityFile_, pemText(authority_.get()));

  server_ = std::make_unique<httplib::SSLServer>(certificate_.get(), serverKey_.get());
  if (!server_->is_valid()) throw std::runtime_error("The loopback HTTPS server did not start.");
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    ++requests_;
    // The handlers answer ranges themselves; httplib would otherwise cut every body to the
    // asked range, whatever status the handler chose.
    const_cast<httplib::Request&>(request).ranges.clear();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("The loopback HTTPS server found no port.");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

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

HttpClient LoopbackHttpsServer::client(std::set<std::string> hosts, std::size_t chunkBytes) const {
  HttpClient client({.hosts = std::move(hosts), .chunkBytes = chunkBytes});
  trustIn(client);
  return client;
}

void LoopbackHttpsServer::waitForRelease(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  releasedChanged_.wait_for(lock, limit, [this] { return released_; });
}

void LoopbackHttpsServer::release() {
  {
    std::scoped_lock lock(mutex_);
    released_ = true;
  }
  releasedChanged_.notify_all();
}

}  // namespace ombrel::testing
