/*
 * Sends one ICMP echo request to a dotted IPv4 address and waits, up to a deadline, for the
 * matching echo reply. Parse_Echo_Target turns the text into a host-order address. Echo opens a
 * datagram ICMP socket, or a raw one when that is refused, builds the 8-byte header followed by
 * Echo_Payload, fills in the checksum and sends it. The reply loop polls in slices of at most 10
 * ms so the caller's idle callback runs between them, and it skips anything that is not an echo
 * reply with sequence 0 from the target. TSocket closes the descriptor on every exit, the throws
 * included.
 */
#include "update/echo_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace cfq {

namespace {

// Size of the ICMP echo header: type, code, checksum, identifier and sequence, which Echo writes
// at offsets 0, 1, 2-3, 4-5 and 6-7.
constexpr std::size_t kHeader = 8;

// Ones'-complement sum of big-endian 16-bit words; an odd last byte counts as the high half of a
// word padded with zero. The checksum field must be zero while the sum is taken, and it is because
// the packet vector starts zero-filled. Example: bytes 08 00 00 00 give words 0x0800 and 0x0000,
// sum 0x0800, result 0xF7FF.
std::uint16_t Checksum(const unsigned char* data, std::size_t len) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < len; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
  if (len & 1) sum += static_cast<std::uint32_t>(data[len - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // The carries have been folded back into the low 16 bits before this, so 0x1FFFE becomes 0xFFFE
  // + 1 = 0xFFFF, and the complement then turns 0x0800 into 0xF7FF.
  return static_cast<std::uint16_t>(~sum);
}

// Owns one socket descriptor and closes it when it leaves scope; copying is deleted so two owners
// never close the same descriptor, and a negative descriptor is left alone.
class TSocket {
 public:
  explicit TSocket(int fd) : fd_(fd) {}
  ~TSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::uint32_t Parse_Echo_Target(const std::string& target) {
  std::uint32_t address = 0;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    // The first three groups end at the next dot and the fourth at the end of the string; a
    // missing dot, an empty group or one longer than three characters is rejected.
    std::size_t end = part < 3 ? target.find('.', pos) : target.size();
    if (end == std::string::npos || end == pos || end - pos > 3)
      throw TEcho_Error("not an IPv4 address: " + target);
    unsigned value = 0;
    for (std::size_t i = pos; i < end; ++i) {
      if (target[i] < '0' || target[i] > '9') throw TEcho_Error("not an IPv4 address: " + target);
      value = value * 10 + static_cast<unsigned>(target[i] - '0');
    }
    if (value > 255) throw TEcho_Error("not an IPv4 address: " + target);
    // Shifting the earlier octets up one byte each time leaves the first group in the top byte
    // after four passes.
    address = address << 8 | value;
    pos = end + 1;
  }
  return address;
}

// Sends first and then waits, returning the data length of the first matching reply, or 0 once
// timeout_ms has passed; a timeout of zero or less returns 0 right after sending. Parse, socket,
// send and poll failures throw TEcho_Error.
std::size_t TIcmp_Echo_Client::Echo(const std::string& target, int timeout_ms, const std::function<void()>& idle) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // Parse_Echo_Target gives host order; htonl turns it into the network order sockaddr_in holds,
  // which is also what the reply's source address is compared with below.
  to.sin_addr.s_addr = htonl(Parse_Echo_Target(target));

  bool raw = false;
  // The datagram ICMP socket is tried first; only when it cannot be opened is a raw socket tried,
  // and the raw flag then changes how replies are parsed and matched.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw = true;
  }
  if (fd < 0) throw TEcho_Error(std::string("cannot open an ICMP socket: ") + std::strerror(errno));
  TSocket sock(fd);

  const std::size_t payload_len = std::strlen(Echo_Payload);
  std::vector<unsigned char> packet(kHeader + payload_len);
  // The low 16 bits of the process id go into the identifier, which is the value raw-socket
  // replies are matched against.
  const std::uint16_t id = static_cast<std::uint16_t>(::getpid() & 0xFFFF);
  packet[0] = ICMP_ECHO;
  packet[1] = 0;
  packet[4] = static_cast<unsigned char>(id >> 8);
  packet[5] = static_cast<unsigned char>(id & 0xFF);
  packet[6] = packet[7] = 0;  // sequence number 0
  std::memcpy(packet.data() + kHeader, Echo_Payload, payload_len);
  // The sum covers the whole packet while bytes 2 and 3 are still zero; it is then stored
  // big-endian in them.
  const std::uint16_t sum = Checksum(packet.data(), packet.size());
  packet[2] = static_cast<unsigned char>(sum >> 8);
  packet[3] = static_cast<unsigned char>(sum & 0xFF);

  if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
    throw TEcho_Error("cannot send to " + target + ": " + std::strerror(errno));

  // The datagram socket's identifier is set by the system; take it from the bound name.
  std::uint16_t expect_id = id;
  // When getsockname fails, expect_id keeps the process-based identifier.
  if (!raw) {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) expect_id = ntohs(local.sin_port);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // 65536 bytes hold any IPv4 datagram, so a reply is never truncated by the buffer.
  std::vector<unsigned char> buf(65536);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    pollfd p{fd, POLLIN, 0};
    // Each wait lasts at most 10 ms so idle runs about that often; with 3 ms left it waits only 3
    // ms. An interrupted wait (EINTR) is treated like an empty slice.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 10)));
    if (ready < 0 && errno != EINTR) throw TEcho_Error(std::string("waiting for the answer: ") + std::strerror(errno));
    // Empty and interrupted waits both call idle, which may run user-interface events, before the
    // deadline is checked again.
    if (ready <= 0) {
      if (idle) idle();
      continue;
    }
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    const ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n <= 0) continue;
    std::size_t offset = 0;
    // A raw socket delivers the IP header as well; its length is the low nibble of the first byte
    // in 32-bit words, so 0x45 gives 20 bytes. A datagram ICMP socket delivers the ICMP message
    // alone and the offset stays 0.
    if (raw) {
      if (static_cast<std::size_t>(n) < sizeof(ip)) continue;
      offset = static_cast<std::size_t>((buf[0] & 0x0F) * 4);
    }
    // Datagrams too short to hold an ICMP header after the offset are skipped before any header
    // byte is read.
    if (static_cast<std::size_t>(n) < offset + kHeader) continue;
    const unsigned char* icmp = buf.data() + offset;
    const std::uint16_t rid = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
    const std::uint16_t rseq = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
    // Only the echo reply to this request counts; a raw socket also sees our own request and
    // every other ICMP message of the machine.
    if (icmp[0] != ICMP_ECHOREPLY || rseq != 0 || (raw && rid != expect_id)) continue;
    // A reply from any other address is ignored and the wait goes on until the deadline.
    if (from.sin_addr.s_addr != to.sin_addr.s_addr) continue;
    // Only the bytes after the ICMP header are counted, so a full reply to this request gives the
    // length of Echo_Payload.
    return static_cast<std::size_t>(n) - offset - kHeader;
  }
}

}  // namespace cfq
