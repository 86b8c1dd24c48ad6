#pragma once
// ICMP echo towards the converter, used to check it answers before the updater starts.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace cfq {

class TEcho_Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 89 data characters of every request.
inline constexpr const char* Echo_Payload =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890123456789";

class TEcho_Client {
 public:
  virtual ~TEcho_Client() = default;
  // Sends one echo request with sequence number 0 to `target` (dotted IPv4) and waits up to
  // `timeout_ms` for the matching reply, calling `idle` about every 10 ms while it waits.
  // Returns the number of data bytes of the reply, 0 when none came in time. Throws
  // TEcho_Error when the target cannot be used at all.
  virtual std::size_t Echo(const std::string& target, int timeout_ms, const std::function<void()>& idle) = 0;
};

// The real client: an unprivileged datagram ICMP socket where the system allows it, else a
// raw socket.
class TIcmp_Echo_Client : public TEcho_Client {
 public:
  std::size_t Echo(const std::string& target, int timeout_ms, const std::function<void()>& idle) override;
};

// Reads "a.b.c.d" with four decimal octets 0..255 (leading zeros allowed and decimal);
// throws TEcho_Error for anything else.
std::uint32_t Parse_Echo_Target(const std::string& target);

}  // namespace cfq
