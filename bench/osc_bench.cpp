// OSC receiving under bursts. A second process (osc_sender, plain UDP) sends 10k or 100k messages
// on loopback, paced at 20k or 100k per second or unpaced, to the program's receiver while this
// process runs the frame loop's update steps (service step with the OSC queue, selection list,
// node update, HUD text) at the 60 fps limit. Reported: messages applied per second, messages
// lost, and the frame rate while receiving. The same bursts go to liblo's oscdump, which prints
// every message it receives; its lines are counted.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "interact/npcommand.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "osc/nposc.h"
#include "platform/npos.h"
#include "render/npframe.h"
#include "node/nppalette.h"
#include "types/npmap.h"

extern char** environ;

namespace {

// A child process with its standard output on a pipe.
struct NPchild {
  pid_t pid = -1;
  int out = -1;
};

NPchild Spawn(std::vector<std::string> args) {
  NPchild c;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return c;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  if (posix_spawnp(&c.pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  c.out = fds[0];
  fcntl(c.out, F_SETFL, O_NONBLOCK);
  return c;
}

// Reads what the child printed so far into text; false once it closed its output.
bool Drain(NPchild& c, std::string* text, long* lines) {
  char buf[65536];
  ssize_t n;
  while ((n = read(c.out, buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; i++) *lines += buf[i] == '\n';
    if (text) text->append(buf, static_cast<size_t>(n));
  }
  return n != 0;
}

bool Ended(NPchild& c) { return c.pid > 0 && waitpid(c.pid, nullptr, WNOHANG) == c.pid; }

// Waits for a sender that is still running and reads the rest of its output.
void Finish(NPchild& c, bool ended, std::string* text) {
  long lines = 0;
  if (!ended && c.pid > 0) waitpid(c.pid, nullptr, 0);
  while (Drain(c, text, &lines)) npSleep(0.001);
  close(c.out);
}

std::vector<std::string> SenderArgs(int port, long count, long rate) {
  return {OSC_SENDER, std::to_string(port), std::to_string(count), std::to_string(rate)};
}

// The rate the sender reached ("sent N in S s").
double SentRate(const std::string& text) {
  long n = 0;
  double s = 0;
  if (sscanf(text.c_str(), "sent %ld in %lf s", &n, &s) == 2 && s > 0) return n / s;
  return 0;
}

void BM_OscReceive(benchmark::State& state) {
  const long count = state.range(0), rate = state.range(1);
  NPdata* d = npQuietContext();
  NPquietStdout quiet;  // every message prints its line, as in the program
  npMapInit(d);
  d->start.commands_accepted = true;
  d->osc.command = npCommandDispatch;
  npSelectNode(npNodeNew(kNPnodeGlyph, d->node.grid, d), d);
  int r = npOscListen(&d->osc.link[0], d);
  int port = npOscBoundPort(r, d);
  for (auto _ : state) {
    uint64_t base = npOscStats(d).applied;
    NPchild sender = Spawn(SenderArgs(port, count, rate));
    std::string said;
    long lines = 0;
    double start = npGetTime(), last = start, quiet_since = 0;
    long frames = 0, frames_receiving = 0;
    bool sender_done = false;
    // Frames as the frame loop runs them, until everything arrived or nothing came for half a second
    // after the sender finished.
    for (;;) {
      double t0 = npGetTime();
      uint64_t before = npOscStats(d).applied;
      npFrameUpdate(d);
      frames++;
      uint64_t now = npOscStats(d).applied;
      if (now > before) {
        last = npGetTime();
        frames_receiving = frames;
      }
      if (!sender_done) {
        Drain(sender, &said, &lines);
        sender_done = Ended(sender);
        if (sender_done) Drain(sender, &said, &lines), quiet_since = npGetTime();
      }
      if (now - base >= static_cast<uint64_t>(count)) break;
      if (sender_done && npGetTime() - std::max(last, quiet_since) > 0.5) break;
      double elapsed = npGetTime() - t0;
      if (elapsed < 1.0 / 60.0) npSleep(1.0 / 60.0 - elapsed);
    }
    Finish(sender, sender_done, &said);
    double seconds = last - start;
    long applied = static_cast<long>(npOscStats(d).applied - base);
    state.SetIterationTime(seconds > 0 ? seconds : 1e-9);
    state.counters["applied_per_s"] = seconds > 0 ? applied / seconds : 0;
    state.counters["lost"] = static_cast<double>(count - applied);
    state.counters["sent_per_s"] = SentRate(said);
    state.counters["fps_receiving"] = seconds > 0 ? frames_receiving / seconds : 0;
  }
  state.counters["queue_dropped"] = static_cast<double>(npOscStats(d).dropped);
  npOscFree(d);
  npMapFree(d);
  npContextFree(d);
}

// A port free on 127.0.0.1 right now.
int FreePort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// True once something listens on UDP port (binding it on every address fails).
bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool taken = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
  close(fd);
  return taken;
}

void BM_OscdumpReceive(benchmark::State& state) {
  const long count = state.range(0), rate = state.range(1);
  int port = FreePort();
  NPchild dump = Spawn({"oscdump", "-L", std::to_string(port)});
  for (int i = 0; i < 400 && !Listening(port); i++) npSleep(0.005);
  long lines = 0;
  for (auto _ : state) {
    Drain(dump, nullptr, &lines);
    long base = lines;
    NPchild sender = Spawn(SenderArgs(port, count, rate));
    std::string said;
    long said_lines = 0;
    double start = npGetTime(), last = start, done_at = 0;
    for (;;) {
      long before = lines;
      Drain(dump, nullptr, &lines);
      if (lines > before) last = npGetTime();
      if (!done_at) {
        Drain(sender, &said, &said_lines);
        if (Ended(sender)) Drain(sender, &said, &said_lines), done_at = npGetTime();
      }
      if (lines - base >= count) break;
      if (done_at && npGetTime() - std::max(last, done_at) > 0.5) break;
      pollfd p{dump.out, POLLIN, 0};
      poll(&p, 1, 5);
    }
    Finish(sender, done_at != 0, &said);
    double seconds = last - start;
    long got = lines - base;
    state.SetIterationTime(seconds > 0 ? seconds : 1e-9);
    state.counters["applied_per_s"] = seconds > 0 ? got / seconds : 0;
    state.counters["lost"] = static_cast<double>(count - got);
    state.counters["sent_per_s"] = SentRate(said);
  }
  kill(dump.pid, SIGTERM);
  waitpid(dump.pid, nullptr, 0);
  close(dump.out);
}

// Bursts: count and rate (0: unpaced).
void Bursts(benchmark::internal::Benchmark* b) {
  for (long count : {10000L, 100000L})
    for (long rate : {20000L, 100000L, 0L}) b->Args({count, rate});
  b->ArgNames({"count", "rate"})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_OscReceive)->Apply(Bursts);
BENCHMARK(BM_OscdumpReceive)->Apply(Bursts);

BENCHMARK_MAIN();
