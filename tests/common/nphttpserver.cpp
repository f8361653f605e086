// Local HTTP servers for the network tests.
#include "common/nphttpserver.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "platform/npos.h"

// Runs a python server as a child process, learns its port from the line it prints, and keeps its
// pid, port and base URL until it is stopped. The public starters build an argument list and pass
// it to one shared launcher together with the URL scheme. The launcher first stops the server the
// object still holds, so an object owns at most one child. A failed start leaves the pid and port
// at 0 and the base empty.
extern char** environ;

bool NPtestHttpServer::Start(const char* const* argv, const char* scheme) {
  Stop();
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  int err = posix_spawnp(&pid_, argv[0], &fa, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  // With the parent's write end closed, read returns 0 once the child has ended, so a server that
  // dies early ends the wait at once instead of after 20 seconds.
  close(fds[1]);
  if (err != 0) {
    pid_ = 0;
    close(fds[0]);
    return false;
  }
  // The server prints the port it bound ("... port N ..."); wait for that line, generously.
  std::string out;
  double until = npGetTime() + 20.0;
  while (port_ == 0 && npGetTime() < until) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    size_t at = out.find("port ");
    // Output can arrive in pieces, so the number is taken once a newline follows it: "port 80" may
    // still grow into "port 8000".
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) port_ = atoi(out.c_str() + at + 5);
  }
  close(fds[0]);
  if (port_ <= 0) {
    Stop();
    return false;
  }
  base_ = std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
  return true;
}

bool NPtestHttpServer::StartFiles(const std::string& dir) {
  const char* argv[] = {"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                        dir.c_str(), nullptr};
  return Start(argv, "http");
}

bool NPtestHttpServer::StartIssues(const std::string& dir) {
  std::string script = std::string(TAVU_SOURCE_DIR) + "/tests/common/npissueserver.py";
  const char* argv[] = {"python3", "-u", script.c_str(), dir.c_str(), nullptr};
  return Start(argv, "http");
}

bool NPtestHttpServer::StartTLS(const std::string& dir, const std::string& cert) {
  // Under -c, sys.argv[1] is cert and sys.argv[2] is dir. The chdir comes before the certificate
  // is loaded, so a relative cert path is looked up inside dir.
  std::string code =
      "import http.server,ssl,sys,os\n"
      "os.chdir(sys.argv[2])\n"
      "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),http.server.SimpleHTTPRequestHandler)\n"
      "c=ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
      "c.load_cert_chain(sys.argv[1])\n"
      "s.socket=c.wrap_socket(s.socket,server_side=True)\n"
      "print('port',s.server_address[1],flush=True)\n"
      "s.serve_forever()\n";
  const char* argv[] = {"python3", "-u", "-c", code.c_str(), cert.c_str(), dir.c_str(), nullptr};
  return Start(argv, "https");
}

void NPtestHttpServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
  pid_ = 0;
  port_ = 0;
  base_.clear();
}
