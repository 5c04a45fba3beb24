// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdlib>
#include <string>

#include <vantwin/platform/terminal/asking.hpp>
#include <vantwin/platform/terminal/terminfo.hpp>

namespace vantwin::platform {
namespace {

// Passed to outer_terminal as its way of looking up an entry's colours. A missing entry and a
// hardcopy one both give none.
std::optional<EntryColours> entry_colours(const std::string& name) {
  const auto entry = terminfo_source(name);
  if (!entry || entry->hardcopy) return std::nullopt;
  return EntryColours{entry->colors, entry->rgb};
}

// As long as the longest answer the decoder keeps: answers copied into
// strings this long allocate nothing.
constexpr std::size_t longest_answer = 512;

// Done for both where_ and described_, since settle() copies one into the other and each needs the
// space beforehand.
void make_room(Surroundings& s) {
  for (std::string* answer : {&s.reported.primary, &s.reported.secondary, &s.reported.version})
    answer->reserve(std::max(answer->capacity(), longest_answer));
}

// An unset variable reads as an empty one, because a string_view must not be built from a null
// pointer.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

Asking::Asking(Surroundings where, ChosenEntry chosen, bool answers_readable, bool want_cursor,
               const TerminalCaps* first)
    : where_(std::move(where)), described_(where_), chosen_(std::move(chosen)) {
  if (answers_readable) plan_ = plan_queries(chosen_, where_, want_cursor);
  if (where_.multiplexer == Multiplexer::tmux)
    tmux_ = TmuxClientQuery::start(environment("TMUX"), environment("TMUX_PANE"));
  // describer_ and rooms_ stay empty here, which settle() checks before using them.
  if (plan_.bytes.empty() && !tmux_) return;  // nothing will describe it again
  make_room(where_);
  make_room(described_);
  describer_.emplace(chosen_, where_, first);
  for (auto& room : rooms_) room = std::make_shared<TerminalCaps>(describer_->room());
}

// With both flags set from the start, sent() does nothing, due() stays false and wait_ms() gives
// -1.
Asking::Asking(Surroundings where, ChosenEntry chosen, const Reported& known)
    : where_(std::move(where)), chosen_(std::move(chosen)), settled_(true), final_(true) {
  where_.reported = known;
  described_ = where_;
}

void Asking::sent(InputDecoder& parser) {
  if (settled_) return;
  // Taken even when no query went out: the wait for tmux's answer is measured from it too.
  sent_at_ = Clock::now();
  sent_ = !plan_.bytes.empty();
  if (sent_) parser.expect(plan_.cursor_reports, sent_at_ + answer_expiry);
}

bool Asking::due(const InputDecoder& parser) const {
  if (final_) return false;
  // Once more when the fence's answer comes, or when the decoder stops
  // looking for answers (the expiry): nothing will change after.
  if (settled_) return parser.answers().fenced || !parser.expecting();
  // What was never asked counts as answered, so with neither queries nor tmux this is due at once.
  const bool answered = !sent_ || parser.answers().fenced, tmux_answered = !tmux_ || tmux_->ready();
  return (answered && tmux_answered) || Clock::now() >= sent_at_ + answer_deadline;
}

int Asking::wait_ms() const {
  if (settled_) return -1;
  // Rounded up: with 0.4 ms left this gives 1, not 0, so the caller does not wake just short of
  // the deadline and spin.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(sent_at_ + answer_deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::shared_ptr<const TerminalCaps> Asking::settle(InputDecoder& parser) {
  settled_ = true;
  // Stays false when the deadline passed without the fence while the parser still expects it;
  // due() can then ask for one more settling.
  final_ = !sent_ || parser.answers().fenced || !parser.expecting();
  if (final_) parser.stop_recording();
  report_into(where_.reported, parser.answers(), plan_);
  if (tmux_) {
    if (auto answer = tmux_->answer(sent_at_ + answer_deadline))
      where_.outside = outer_terminal(*answer, entry_colours);
    // tmux is asked only at the first settling; a later one keeps the where_.outside found then.
    tmux_.reset();
  }
  if (same_description(where_, described_)) return nullptr;
  described_ = where_;
  if (!describer_ || rooms_used_ == rooms_.size())
    return std::make_shared<const TerminalCaps>(caps_for(where_, chosen_));
  // Each description gets its own room, handed over to the caller, so a second settling never
  // writes into the one the page may still be drawn from.
  std::shared_ptr<TerminalCaps> room = std::move(rooms_[rooms_used_++]);
  describer_->describe_into(where_, *room);
  return room;
}

void Asking::expire(InputDecoder& parser) {
  if (parser.expecting() && Clock::now() >= sent_at_ + answer_expiry) {
    parser.stop_expecting();
    // If not settled yet, final_ is left to settle(), which works it out from the parser.
    if (settled_) final_ = true;
  }
}

int Asking::end_wait_ms(const InputDecoder& parser) const {
  if (!sent_ || !parser.expecting()) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(bound() - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool same_look(const TerminalCaps& a, const TerminalCaps& b) {
  if (a.colour_mode != b.colour_mode || a.bold.raw != b.bold.raw || a.limits.bold_lines != b.limits.bold_lines ||
      a.glyphs.uses_alternate() != b.glyphs.uses_alternate())
    return false;
  for (std::size_t c = 0; c < a.foreground.size(); ++c)
    if (a.foreground[c].raw != b.foreground[c].raw) return false;
  for (std::size_t c = 0; c < a.background.size(); ++c)
    if (a.background[c].raw != b.background[c].raw) return false;
  // The counter is wider than the code it stands for: a std::uint8_t would wrap from 255 to 0 and
  // the loop would never end.
  for (unsigned code = 0; code < 256; ++code)
    if (a.glyphs[static_cast<std::uint8_t>(code)].view() != b.glyphs[static_cast<std::uint8_t>(code)].view())
      return false;
  return true;
}

}  // namespace vantwin::platform
