/*
 * Runs the pre-update echo check as repeated echo requests, with the clock, the sleeps, event
 * processing and the echo client all reached through TPing_Env so callers can replace them.
 * Real_Ping_Env supplies the steady clock, real sleeps and a given client.
 */
#include "update/send_ping.h"

#include <chrono>
#include <thread>

namespace cfq {

// Each round sends one request with a 400 ms wait. The loop stops after two replies in total,
// which need not be consecutive, or once more than 5000 ms have passed since the start, and the
// result is whether the last round got a reply. Exceptions from the client end the check with
// false.
bool Send_Ping(const std::string& target, const TPing_Env& env, int& ping_res) {
  ping_res = Ping_No_Answer;
  // An empty stopped function means the check is never ended early.
  auto stopped = [&env] { return env.stopped && env.stopped(); };
  try {
    const std::int64_t t0 = env.now_ms();
    int successes = 0;
    for (;;) {
      if (stopped()) return false;
      const std::int64_t t = env.now_ms();
      const std::size_t data = env.client->Echo(target, 400, env.process_messages);
      if (stopped()) return false;
      ping_res = data > 0 ? Ping_Reply : Ping_Timeout;
      // The answer may come later from a client that reports it asynchronously.
      while (ping_res == Ping_No_Answer && env.now_ms() - t <= 400) {
        env.sleep_ms(10);
        if (env.process_messages) env.process_messages();
        if (stopped()) return false;
      }
      if (ping_res == Ping_Reply) ++successes;
      if (successes >= 2 || env.now_ms() - t0 > 5000) break;
    }
    return ping_res == Ping_Reply;
  } catch (const std::exception&) {
    return false;
  }
}

TPing_Env Real_Ping_Env(TEcho_Client& client, std::function<void()> process_messages) {
  TPing_Env env;
  env.client = &client;
  env.now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  env.process_messages = std::move(process_messages);
  env.sleep_ms = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  return env;
}

}  // namespace cfq
