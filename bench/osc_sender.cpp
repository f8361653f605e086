// The OSC burst sender of the OSC benchmark: a second process that sends COUNT copies of one OSC
// message over plain UDP to 127.0.0.1:PORT, paced at RATE messages per second (0: as fast as the
// socket takes them), and prints "sent N in S s". One datagram per message, one system call each,
// as a control surface or another program sends them.
//   osc_sender PORT COUNT RATE [ADDRESS]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// "/npe/scale/x" with the float 0 (scale x times 1): an applied live parameter that changes nothing.
std::string npSenderMessage(const char* address) {
  std::string m(address);
  m.append(4 - m.size() % 4, '\0');
  m.append(",f\0\0", 4);
  m.append(4, '\0');  // 0.0f, big-endian
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: osc_sender PORT COUNT RATE [ADDRESS]\n");
    return 2;
  }
  int port = atoi(argv[1]);
  long count = atol(argv[2]);
  double rate = atof(argv[3]);
  std::string message = npSenderMessage(argc > 4 ? argv[4] : "/npe/scale/x");
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    perror("osc_sender");
    return 1;
  }
  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  long sent = 0;
  for (long k = 0; k < count; k++) {
    if (rate > 0) {
      auto due = start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(k / rate));
      while (clock::now() < due) {}
    }
    // A full send buffer is waited out rather than counted as sent.
    while (send(fd, message.data(), message.size(), 0) < 0) {}
    sent++;
  }
  double s = std::chrono::duration<double>(clock::now() - start).count();
  printf("sent %ld in %.6f s\n", sent, s);
  close(fd);
  return 0;
}
