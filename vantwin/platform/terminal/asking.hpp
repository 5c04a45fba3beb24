// SPDX-License-Identifier: MIT
#pragma once
// The queries of the start from their sending to the moment their answers
// are settled: the fence's answer or the deadline, whichever comes first.
// Then the capabilities are described again with what came (and, inside
// tmux, what tmux says of its client), for the page to be redrawn where
// they look otherwise. Answers the deadline left out are settled once more
// when the fence's answer comes, however late: a long link costs a second
// redraw, never the look.
#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

#include <vantwin/platform/terminal/describer.hpp>
#include <vantwin/platform/terminal/entry_choice.hpp>
#include <vantwin/platform/terminal/input_decoder.hpp>
#include <vantwin/platform/terminal/inquiry.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/tmux_client.hpp>

namespace vantwin::platform {

class Asking {
 public:
  using Clock = std::chrono::steady_clock;

  // The queries for where the program runs (none when the keys do not come
  // from the terminal the page goes to: its answers would stay for the
  // shell); with `want_cursor`, the cursor's place among them. Inside tmux
  // its client is asked about at once. `chosen` is the entry read for
  // `where` (chosen_entry), read once for both the start and the answers;
  // `first` the description made of it at the start, where there is one
  // (what the answers describe then shares its expansions).
  Asking(Surroundings where, ChosenEntry chosen, bool answers_readable, bool want_cursor,
         const TerminalCaps* first = nullptr);
  // Nothing asked: the terminal's answers are known already (the module
  // before asked, and handed them on), and settled from the start.
  Asking(Surroundings where, ChosenEntry chosen, const Reported& known);

  const QueryPlan& plan() const { return plan_; }
  // The queries went out now: `parser` expects their answers, until the
  // expiry at the latest.
  void sent(InputDecoder& parser);

  // Settled once: what came by the deadline stands.
  bool settled() const { return settled_; }
  // Settled for good: every answer came (or none will be waited for).
  bool final() const { return final_; }
  // Whether to settle now: the fence's answer came, or the deadline passed;
  // once more when the fence's answer comes after the deadline.
  bool due(const InputDecoder& parser) const;
  // How long until the deadline (-1 once settled).
  int wait_ms() const;
  // The capabilities as the answers so far and tmux make them; none where
  // they describe the terminal as it was last described (at the start, or
  // at the last settling that made a description): the current one stands.
  // Described into room made at the start: nothing is allocated but what
  // tmux's answer takes.
  std::shared_ptr<const TerminalCaps> settle(InputDecoder& parser);
  // After the expiry the input is no longer searched for answers, and
  // nothing is settled again.
  void expire(InputDecoder& parser);
  // How long the fence's answer is still waited for before the terminal is
  // given up (0 once it came, or past answer_bound): no answer may
  // be left to reach the next module or the shell.
  int end_wait_ms(const InputDecoder& parser) const;
  // When that wait ends, as it stands.
  Clock::time_point bound() const { return sent_at_ + answer_bound; }

  const Surroundings& where() const { return where_; }
  const Reported& reported() const { return where_.reported; }

 private:
  Surroundings where_;
  Surroundings described_;  // what the description in use was made from
  ChosenEntry chosen_;  // read once, at the start: terminfo is not read again
  // Whatever the answers can choose, made at the start, and room for the
  // descriptions they make: at the deadline, and at the fence's late answer.
  std::optional<Describer> describer_;
  std::array<std::shared_ptr<TerminalCaps>, 2> rooms_;
  std::size_t rooms_used_ = 0;
  QueryPlan plan_;
  std::optional<TmuxClientQuery> tmux_;
  Clock::time_point sent_at_{};
  bool sent_ = false, settled_ = false, final_ = false;
};

// Whether two descriptions draw the page alike: the same colours, bold,
// and glyph bytes.
bool same_look(const TerminalCaps& a, const TerminalCaps& b);

}  // namespace vantwin::platform
