#pragma once
// A download client facing the loopback server, and the response texts the
// tests serve.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "http/custom_http.h"
#include "tests/fixtures/loopback_server.h"

class HttpTest : public testing::Test {
 protected:
  void Serve(std::vector<TServerScript> scripts) {
    server_ = std::make_unique<TLoopbackServer>(std::move(scripts));
  }
  std::string Url(const std::string& path) const { return LoopbackUrl(server_->Port(), path); }
  std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(server_->Port()); }

  std::unique_ptr<TLoopbackServer> server_;
  TKvHTTP client_;
};

// A script that answers each of `responses` after reading a request, then
// leaves the connection to the client.
inline TServerScript Answer(const std::vector<std::string>& responses) {
  TServerScript script;
  for (const std::string& response : responses) {
    script.push_back(TServerStep::ReadRequest());
    script.push_back(TServerStep::Send(response));
  }
  return script;
}

// "HTTP/1.1 <status>", the header lines, "Content-Length" of the body
// unless `counted` is false, and the body.
inline std::string Reply(const std::string& status, const std::string& headers, const std::string& body,
                         bool counted = true) {
  return "HTTP/1.1 " + status + "\r\n" + headers +
         (counted ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") + "\r\n" + body;
}
