#pragma once
// A TLS face for a plain loopback server of the tests: it accepts TLS connections on 127.0.0.1 (a free
// port) with a self-signed certificate made when it starts (OpenSSL), whose subject and only name is
// `host_name`, and passes each connection's bytes to and from the plain TCP port `backend` on
// 127.0.0.1. A client that trusts certificate() and asks for `host_name` gets through; any other is
// refused by its own checks.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace tcg::test {

class TlsServer {
 public:
  explicit TlsServer(uint16_t backend, std::string host_name = "localhost");
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  uint16_t port() const;
  // While held, a new connection's TLS handshake waits (its client's hello unanswered) until release():
  // a test can act while a client is known to be connecting.
  void hold_handshakes();
  void release_handshakes();
  // The certificate as a PEM file: what a client passes as the one certificate it trusts.
  const std::filesystem::path& certificate() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tcg::test
