// OSC links and receivers.
// Sections: the packet listener; receivers and their threads; start-up and shutdown; counts.
#include "osc/nposc.h"
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <oscpack/ip/IpEndpointName.h>
#include <oscpack/osc/OscPacketListener.h>
#include <oscpack/osc/OscReceivedElements.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>
#include "core/npdata.h"
#include "osc/nposccheck.h"
#include "osc/nposcqueue.h"
#include "osc/nposcstate.h"

namespace {

constexpr int kNPoscBatchMax = 32;             // datagrams taken by one system call
constexpr size_t kNPoscDatagramMax = 65536;    // every UDP payload fits
constexpr int kNPoscRcvBuf = 4 << 20;          // socket receive buffer asked for: bursts wait there
constexpr double kNPoscStopWait = 3.0;         // seconds a stopping receiver may take

}  // namespace

NPoscState* npOscState(NPdata* data) {
  NPdata* d = npData(data);
  if (!d->osc.state) d->osc.state = new NPoscState;
  return d->osc.state;
}

// ---- The packet listener ----------------------------------------------------------------------

// The program's packet listener: oscpack hands it every message, those inside bundles too, and it
// writes each one as a record into its batch. A packet oscpack cannot decode becomes a record of
// its own, so that no decoder exception leaves the receive loop.
class OscTavuPacketListener : public osc::OscPacketListener {
 public:
  explicit OscTavuPacketListener(int rx_port) : port_(rx_port) {}
  ~OscTavuPacketListener() override = default;

  void ProcessPacket(const char* bytes, int size, const IpEndpointName& from) override {
    size_t start = batch.bytes.size();
    const char* why = nullptr;
    if (size < 0 || !npOscPacketCheck(bytes, static_cast<size_t>(size), &why)) return Malformed(why, size, start);
    try {
      osc::OscPacketListener::ProcessPacket(bytes, size, from);
    } catch (const std::exception& e) {
      Malformed(e.what(), size, start);
    }
  }

  NPoscBatch batch;      // records decoded since the receiver last queued them

 protected:
  void ProcessMessage(const osc::ReceivedMessage& m, const IpEndpointName&) override {
    npOscBatchBegin(&batch, kNPoscRecMessage, port_);
    npOscBatchPutStr(&batch, m.AddressPattern());
    const char* tags = m.TypeTags();
    uint8_t has_tags = tags != nullptr;
    npOscBatchPut(&batch, &has_tags, 1);
    if (tags) {
      npOscBatchPutStr(&batch, tags);
      // oscpack checked every argument against the message size when it was received, so the
      // unchecked reads stay inside it; other tags are passed over with their data.
      int k = 0;
      for (auto it = m.ArgumentsBegin(); it != m.ArgumentsEnd() && k < kNPoscArgMax; ++it, ++k) {
        switch (it->TypeTag()) {
          case 'f': {
            float f = it->AsFloatUnchecked();
            npOscBatchPut(&batch, &f, sizeof f);
            break;
          }
          case 'i': {
            int32_t i = it->AsInt32Unchecked();
            npOscBatchPut(&batch, &i, sizeof i);
            break;
          }
          case 's': npOscBatchPutStr(&batch, it->AsStringUnchecked()); break;
          default: break;
        }
      }
    }
    npOscBatchEnd(&batch);
  }

 private:
  // Replaces what the packet had written from `start` on with one malformed-packet record, so that
  // a packet is queued whole or not at all.
  void Malformed(const char* why, int size, size_t start) {
    batch.bytes.resize(start);
    batch.open = start;
    npOscBatchBegin(&batch, kNPoscRecMalformed, port_);
    npOscBatchPutStr(&batch, why ? why : "malformed packet");
    int32_t n = size;
    npOscBatchPut(&batch, &n, sizeof n);
    npOscBatchEnd(&batch);
  }

  int port_;             // the port the receiver is bound to
};

// ---- Receivers and their threads --------------------------------------------------------------

struct NPoscReceiver {
  NPdata* data = nullptr;
  int fd = -1;                       // the bound UDP socket
  int wake = -1;                     // eventfd that ends the thread's wait
  int port = 0;                      // port bound
  int rx_port = 0;                   // port the link asked for (0: any)
  int tx_port = 0;                   // the link's transmit port, kept
  OscTavuPacketListener* listener = nullptr;
  std::vector<char> buffers;         // kNPoscBatchMax datagrams of kNPoscDatagramMax bytes
  std::atomic<bool> stop{false};
  std::atomic<bool> running{false};  // the thread was started and has not ended
};

namespace {

// Receives until stopped: waits for datagrams or the wake-up, takes what is there in batches,
// decodes them and queues the batch's messages with one lock.
void npOscReceiveLoop(NPoscReceiver* r) {
  NPoscQueue* queue = &r->data->osc.state->queue;
  mmsghdr msgs[kNPoscBatchMax];
  iovec iov[kNPoscBatchMax];
  sockaddr_in from[kNPoscBatchMax];
  for (int k = 0; k < kNPoscBatchMax; k++) {
    iov[k] = {r->buffers.data() + static_cast<size_t>(k) * kNPoscDatagramMax, kNPoscDatagramMax};
    msgs[k] = {};
    msgs[k].msg_hdr.msg_iov = &iov[k];
    msgs[k].msg_hdr.msg_iovlen = 1;
    msgs[k].msg_hdr.msg_name = &from[k];
  }
  pollfd fds[2] = {{r->fd, POLLIN, 0}, {r->wake, POLLIN, 0}};
  bool reported = false;
  while (!r->stop.load(std::memory_order_acquire)) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      npPostMsgF(kNPmsgErr, r->data, "err 3238 - OSC receive on port %d failed: %s", r->port, strerror(errno));
      return;
    }
    if (fds[1].revents) return;
    for (;;) {
      for (int k = 0; k < kNPoscBatchMax; k++) msgs[k].msg_hdr.msg_namelen = sizeof from[k];
      int got = recvmmsg(r->fd, msgs, kNPoscBatchMax, MSG_DONTWAIT, nullptr);
      if (got < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && !reported) {
          npPostMsgF(kNPmsgErr, r->data, "err 3238 - OSC receive on port %d failed: %s", r->port, strerror(errno));
          reported = true;
        }
        break;
      }
      for (int k = 0; k < got; k++) {
        IpEndpointName sender(ntohl(from[k].sin_addr.s_addr), ntohs(from[k].sin_port));
        r->listener->ProcessPacket(static_cast<const char*>(iov[k].iov_base), static_cast<int>(msgs[k].msg_len),
                                   sender);
      }
      npOscQueuePush(queue, &r->listener->batch);
      if (got < kNPoscBatchMax) break;
    }
  }
}

// The thread's last step. It lowers the running-thread count itself and then clears `running`:
// once that is seen the receiver, and maybe the context, may be freed, so nothing may follow it.
[[noreturn]] void npOscThreadEnd(NPoscReceiver* r) {
  r->data->os.thread_count--;
  r->running.store(false, std::memory_order_release);
  pthread_exit(nullptr);
}

// Fills addr with the IPv4 address named by text (dotted or a host name) and port.
bool npOscAddress(const char* text, int port, sockaddr_in* addr) {
  *addr = {};
  addr->sin_family = AF_INET;
  addr->sin_port = htons(static_cast<uint16_t>(port));
  if (!text || !text[0]) return false;
  if (inet_pton(AF_INET, text, &addr->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(text, nullptr, &hints, &found) != 0 || !found) return false;
  addr->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

void npOscReceiverFree(NPoscReceiver* r) {
  if (r->fd >= 0) close(r->fd);
  if (r->wake >= 0) close(r->wake);
  delete r->listener;
  delete r;
}

// A bound socket for the link, or -1 after posting why not.
int npOscBind(const NPoscLink* link, int port, NPdata* d) {
  sockaddr_in addr;
  if (!npOscAddress(link->rx_ip, port, &addr)) {
    npPostMsgF(kNPmsgErr, d, "err 3230 - OSC RX address not valid: %.23s", link->rx_ip);
    return -1;
  }
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    npPostMsgF(kNPmsgErr, d, "err 3235 - OSC socket: %s", strerror(errno));
    return -1;
  }
  int size = kNPoscRcvBuf;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);  // the system may grant less
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int e = errno;
    npPostMsgF(kNPmsgErr, d, "err 3233 - unable to bind udp socket %.23s port: %d (%s)", link->rx_ip, port,
               strerror(e));
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void npOscReceiverThread(void* receiver) {
  auto* r = static_cast<NPoscReceiver*>(receiver);
  try {
    npOscReceiveLoop(r);
  } catch (const std::exception& e) {  // out of memory while decoding: this receiver ends
    npPostMsgF(kNPmsgErr, r->data, "err 3238 - OSC receiver on port %d stopped: %s", r->port, e.what());
  }
  npOscThreadEnd(r);
}

// ---- Start-up and shutdown --------------------------------------------------------------------

void npOscInitDefaults(NPdata* data) {
  NPdata* d = npData(data);
  NPoscData& o = d->osc;
  o.link_count = 1;
  o.detect_keep = kNPoscDetectKeep;
  for (NPoscLink& l : o.link) {
    l.receiver = -1;
    snprintf(l.tx_ip, sizeof l.tx_ip, "127.0.0.1");
    snprintf(l.rx_ip, sizeof l.rx_ip, "127.0.0.1");
    l.tx_port = 0;
    l.rx_port = 0;
  }
  npOscState(d);
}

int npOscListen(NPoscLink* link, NPdata* data) {
  NPdata* d = npData(data);
  if (!d || !link) return -1;
  NPoscState* s = npOscState(d);
  link->receiver = -1;
  if (link->rx_port < -1 || link->rx_port > 65535) {
    npPostErrValue(3232, "OSC RX port out of range", link->rx_port);
    return -1;
  }
  int want = link->rx_port < 0 ? 0 : link->rx_port;  // -1, like 0, lets the system choose
  for (int i = 0; want > 0 && i < kNPoscReceiverMax; i++) {
    NPoscReceiver* r = s->receiver[i];
    if (r && r->rx_port == want) {
      npPrintF("err 3231 - OSC redundant RX port: %d\n", want);
      link->receiver = i;
      return i;
    }
  }
  int index = 0;
  while (index < kNPoscReceiverMax && s->receiver[index]) index++;
  if (index == kNPoscReceiverMax) {
    npPostErrValue(3235, "OSC receivers all in use", kNPoscReceiverMax);
    return -1;
  }
  int fd = npOscBind(link, want, d);
  if (fd < 0) return -1;
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);

  auto* r = new NPoscReceiver;
  r->data = d;
  r->fd = fd;
  r->port = ntohs(bound.sin_port);
  r->rx_port = want;
  r->tx_port = link->tx_port;
  r->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  r->listener = new OscTavuPacketListener(r->port);
  r->buffers.resize(static_cast<size_t>(kNPoscBatchMax) * kNPoscDatagramMax);
  r->running.store(true);
  if (r->wake < 0 || npBeginThread(npOscReceiverThread, r, d) != 0) {
    npPostMsgF(kNPmsgErr, d, "err 3235 - OSC receiver thread for port %d could not start", r->port);
    npOscReceiverFree(r);
    return -1;
  }
  s->receiver[index] = r;
  s->receiver_count++;
  link->receiver = index;
  npPostMsgF(kNPmsgOSC, d, "init OSC\n RX port: %d\n TX IP: %s  port: %d\n", r->port, link->tx_ip, link->tx_port);
  return index;
}

void npOscStartAll(NPdata* data) {
  NPdata* d = npData(data);
  int n = d->osc.link_count < kNPoscLinkMax ? d->osc.link_count : kNPoscLinkMax;
  for (int i = 0; i < n; i++) npOscListen(&d->osc.link[i], d);
}

void npOscStopAll(NPdata* data) {
  NPdata* d = npData(data);
  if (!d || !d->osc.state) return;
  NPoscState* s = d->osc.state;
  for (NPoscReceiver* r : s->receiver) {
    if (!r) continue;
    r->stop.store(true, std::memory_order_release);
    uint64_t one = 1;
    if (write(r->wake, &one, sizeof one) < 0) {}  // a full counter still wakes the thread
  }
  for (NPoscReceiver*& r : s->receiver) {
    if (!r) continue;
    double until = npGetTime() + kNPoscStopWait;
    while (r->running.load(std::memory_order_acquire) && npGetTime() < until) npSleep(0.001);
    if (r->running.load(std::memory_order_acquire)) {
      // Still inside its loop: its memory stays, so that it never reads freed memory.
      npPostErrValue(3239, "OSC receiver did not stop, port", r->port);
    } else {
      npOscReceiverFree(r);
    }
    r = nullptr;
  }
  s->receiver_count = 0;
  for (NPoscLink& l : d->osc.link) l.receiver = -1;
}

void npOscFree(NPdata* data) {
  NPdata* d = npData(data);
  if (!d || !d->osc.state) return;
  npOscStopAll(d);
  delete d->osc.state;
  d->osc.state = nullptr;
}

// ---- Counts -------------------------------------------------------------------------------------

int npOscBoundPort(int index, NPdata* data) {
  NPdata* d = npData(data);
  if (!d || !d->osc.state || index < 0 || index >= kNPoscReceiverMax) return 0;
  NPoscReceiver* r = d->osc.state->receiver[index];
  return r ? r->port : 0;
}

void npOscReceivePacket(const char* bytes, int size, int port, NPdata* data) {
  NPdata* d = npData(data);
  if (!d || !bytes || size < 0) return;
  OscTavuPacketListener listener(port);
  listener.ProcessPacket(bytes, size, IpEndpointName());
  npOscQueuePush(&npOscState(d)->queue, &listener.batch);
}

NPoscStats npOscStats(NPdata* data) {
  NPdata* d = npData(data);
  NPoscStats out{};
  if (!d || !d->osc.state) return out;
  NPoscState* s = d->osc.state;
  {
    std::lock_guard<std::mutex> hold(s->queue.lock);
    out.queued = s->queue.queued;
    out.dropped = s->queue.dropped;
  }
  out.applied = s->applied;
  out.malformed = s->malformed;
  return out;
}
