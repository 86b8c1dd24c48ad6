#pragma once
// The echo check run before an update: the device must answer twice within five seconds.

#include <cstdint>
#include <functional>
#include <string>

#include "update/echo_client.h"

namespace cfq {

// Results of the last echo, as kept in the dialog's ping_res.
enum TPing_Result : int { Ping_No_Answer = 0, Ping_Reply = 1, Ping_Timeout = 2 };

struct TPing_Env {
  TEcho_Client* client = nullptr;
  std::function<std::int64_t()> now_ms;        // a millisecond tick count
  std::function<void()> process_messages;      // lets the user interface breathe
  std::function<void(int ms)> sleep_ms;
  std::function<bool()> stopped;               // may be empty; true ends the check at once
};

// Sends echo requests to `target` until two replies were counted or 5000 ms passed; returns
// true when the last answer was a reply. `ping_res` is overwritten by each answer. Any error
// (a target that cannot be used) returns false with `ping_res` as it was. When `stopped`
// turns true (the user closed the window) the check ends after the request in flight and
// returns false.
bool Send_Ping(const std::string& target, const TPing_Env& env, int& ping_res);

// The environment with the real echo client, the steady clock and real sleeps.
TPing_Env Real_Ping_Env(TEcho_Client& client, std::function<void()> process_messages);

}  // namespace cfq
