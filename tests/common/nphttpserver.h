// Local HTTP servers for the network tests: the stock python file server, or the fixture issue
// service (tests/common/npissueserver.py), each started on a free loopback port that it reports
// itself, and stopped by its pid.
#pragma once
#include <sys/types.h>
#include <string>

class NPtestHttpServer {
 public:
  // python3 -m http.server serving dir.
  bool StartFiles(const std::string& dir);
  // The fixture issue service serving dir.
  bool StartIssues(const std::string& dir);
  // The stock server speaking TLS with the certificate and key at cert (a self-signed pair).
  bool StartTLS(const std::string& dir, const std::string& cert);
  // "http://127.0.0.1:PORT" (https for the TLS server).
  std::string Base() const { return base_; }
  int Port() const { return port_; }
  void Stop();
  ~NPtestHttpServer() { Stop(); }

 private:
  bool Start(const char* const* argv, const char* scheme);
  pid_t pid_ = 0;
  int port_ = 0;
  std::string base_;
};
