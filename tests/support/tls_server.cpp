/*
 * Terminates TLS in front of a plain loopback port and relays the bytes in both directions.
 * Construction makes the certificate and context, then starts an accept thread, which gives each
 * connection its own thread for the handshake and the relay. Those threads share the socket list
 * and two flags under one mutex, and a condition variable lets handshakes be paused. Destruction
 * shuts the sockets down to wake blocked threads, joins them, and only then frees what they used.
 */
#include "support/tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.hpp"

namespace tcg::test {

namespace {

[[noreturn]] void failed(const std::string& what) {
  char text[256] = "";
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  throw std::runtime_error("test TLS server: " + what + ": " + text);
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    // send() may take only part: of 10 bytes it takes 4, and the loop goes on with the remaining
    // 6. MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would end the test
    // process.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int connect_backend(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

struct TlsServer::Impl {
  uint16_t backend;
  TempDir dir;
  std::filesystem::path certificate;
  SSL_CTX* ctx = nullptr;
  int listener = -1;
  uint16_t port = 0;
  std::thread acceptor;
  // Guards stopping, holding and sockets, which the accept thread, the connection threads and the
  // owner's calls share.
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  bool holding = false;
  std::list<std::thread> connections;
  std::list<int> sockets;  // every open socket of a connection, shut down by stop()

  void make_certificate(const std::string& host_name) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) failed("no key");
    X509* cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, which the extensions below require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago until 24 hours ahead, so a small clock difference does not matter.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host_name.c_str()), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    const std::string san = "DNS:" + host_name;
    // Clients match the host name against the alternative name, for example "DNS:localhost";
    // CA:TRUE lets the certificate act as its own trust anchor.
    for (auto [nid, value] :
         {std::pair{NID_subject_alt_name, san.c_str()}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
      if (!ext) failed("no extension");
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    if (X509_sign(cert, key, EVP_sha256()) == 0) failed("cannot sign");
    certificate = dir.path() / "certificate.pem";
    FILE* out = std::fopen(certificate.c_str(), "w");
    if (!out) throw std::runtime_error("test TLS server: cannot write " + certificate.string());
    PEM_write_X509(out, cert);
    std::fclose(out);
    ctx = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to both, so they can be freed below.
    if (!ctx || SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1) failed("no context");
    // A read that met only a handshake record returns, so the other direction is served meanwhile.
    SSL_CTX_clear_mode(ctx, SSL_MODE_AUTO_RETRY);
    X509_free(cert);
    EVP_PKEY_free(key);
  }

  void listen() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port stays 0, so the kernel picks a free port; getsockname() then writes it back into
    // the same struct.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      throw std::runtime_error("test TLS server: cannot listen");
    }
    port = ntohs(a.sin_port);
    acceptor = std::thread([this] { accept_loop(); });
  }

  void accept_loop() {
    while (true) {
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0 && errno == EINTR) continue;
      std::lock_guard lock(mutex);
      // Tested under the lock that stop() takes: a socket accepted after stop() walked the list
      // would never be shut down, so it is closed here.
      if (fd < 0 || stopping) {
        if (fd >= 0) ::close(fd);
        return;
      }
      sockets.push_back(fd);
      connections.emplace_back([this, fd] { serve(fd); });
    }
  }

  // One connection: the TLS handshake, then bytes both ways until either side ends.
  void serve(int client) {
    {
      std::unique_lock lock(mutex);
      // stopping also ends the wait, otherwise stop() would hang joining a held connection.
      changed.wait(lock, [&] { return stopping || !holding; });
    }
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, client);
    int backend_fd = -1;
    if (SSL_accept(ssl) == 1) {
      backend_fd = connect_backend(backend);
      {
        std::lock_guard lock(mutex);
        if (backend_fd >= 0) sockets.push_back(backend_fd);
      }
    }
    char buffer[16384];
    while (backend_fd >= 0) {
      pollfd fds[2] = {{client, POLLIN, 0}, {backend_fd, POLLIN, 0}};
      // Bytes already decrypted inside the SSL object do not make the socket readable, so polling
      // while some are pending could block with data in hand.
      if (SSL_pending(ssl) == 0 && ::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (SSL_pending(ssl) > 0 || fds[0].revents) {
        int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) {
          if (SSL_get_error(ssl, n) == SSL_ERROR_WANT_READ) continue;
          break;
        }
        if (!write_all(backend_fd, buffer, static_cast<size_t>(n))) break;
      }
      if (fds[1].revents) {
        ssize_t n = ::read(backend_fd, buffer, sizeof buffer);
        if (n <= 0 || SSL_write(ssl, buffer, static_cast<int>(n)) <= 0) break;
      }
    }
    SSL_free(ssl);
    std::lock_guard lock(mutex);
    for (int fd : {client, backend_fd}) {
      if (fd < 0) continue;
      // Delisted and closed under one lock, so stop() cannot shut down a descriptor number that
      // has since been reused.
      sockets.remove(fd);
      ::close(fd);
    }
  }

  void stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      for (int fd : sockets) ::shutdown(fd, SHUT_RDWR);
    }
    changed.notify_all();
    if (listener >= 0) ::shutdown(listener, SHUT_RDWR);
    if (acceptor.joinable()) acceptor.join();
    // Only the accept thread adds to this list and it has been joined, so no lock is needed;
    // holding it would deadlock with connections that need it to finish.
    for (auto& t : connections) t.join();
    if (listener >= 0) ::close(listener);
    if (ctx) SSL_CTX_free(ctx);
  }
};

TlsServer::TlsServer(uint16_t backend, std::string host_name) : impl_(std::make_unique<Impl>()) {
  impl_->backend = backend;
  // Must precede listen(), whose threads use the context at once.
  impl_->make_certificate(host_name);
  impl_->listen();
}

TlsServer::~TlsServer() { impl_->stop(); }

uint16_t TlsServer::port() const { return impl_->port; }

void TlsServer::hold_handshakes() {
  std::lock_guard lock(impl_->mutex);
  // Affects only connections that have not yet passed the wait in serve(); handshakes under way
  // continue.
  impl_->holding = true;
}

void TlsServer::release_handshakes() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->holding = false;
  }
  impl_->changed.notify_all();
}
const std::filesystem::path& TlsServer::certificate() const { return impl_->certificate; }

}  // namespace tcg::test
