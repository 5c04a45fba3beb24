// SPDX-License-Identifier: MIT
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>

#include <vantwin/platform/call_error.hpp>
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/hand_over.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/machine/machine_parts.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/memory_reserve.hpp>
#include <vantwin/platform/runtime/report.hpp>
#include <vantwin/platform/signals.hpp>
#include <vantwin/platform/terminal/asking.hpp>
#include <vantwin/platform/terminal/carrier.hpp>
#include <vantwin/platform/terminal/console_keyboard.hpp>
#include <vantwin/platform/terminal/input_decoder.hpp>
#include <vantwin/platform/terminal/pace.hpp>
#include <vantwin/platform/terminal/presenter.hpp>
#include <vantwin/platform/terminal/session.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/terminal_input.hpp>
#include <vantwin/platform/terminal/tty.hpp>

namespace vantwin::platform {
namespace {

using Clock = std::chrono::steady_clock;

class TerminalSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { tty::write_all(STDOUT_FILENO, bytes); }
};

TerminalSize current_size() { return tty::size(STDOUT_FILENO).value_or(TerminalSize{0, 0}); }

// Nothing is left to draw on or to read from: the program ends as SIGHUP
// would end it, even where SIGHUP is ignored (nohup, a pane killed).
[[noreturn]] void hang_up() { signals::end_as(SIGHUP); }

// The report with nothing but writes, the terminal given back first.
void report_plainly_on_terminal(const Error& error) {
  tty::swallow_answers();
  tty::leave();
  tty::write_restore();
  report_plainly(error);
}

// ---- Repaints --------------------------------------------------------------

// Resizes and resumes, coalesced: the page is repainted whole at most once
// per frame of the beam, and only when the terminal may show something else
// than the page as presented.
class Repaints {
 public:
  Repaints() { tty::presented_at(current_size()); }

  // The size to repaint at, when a repaint is due now.
  std::optional<TerminalSize> due() {
    if (tty::take_lost()) pending_ = true;
    if (!pending_ || Clock::now() < last_ + frame) return std::nullopt;
    pending_ = false;
    last_ = Clock::now();
    const TerminalSize size = current_size();
    tty::presented_at(size);
    return size;
  }

  // How long a wait for a key may last before a pending repaint is due
  // (-1: as long as it takes).
  int wait_ms() const {
    if (!pending_) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(last_ + frame - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
  }

 private:
  static constexpr auto frame = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(MemoryAdapter::retraces_per_frame / horizontal_retrace_hz));
  bool pending_ = false;
  Clock::time_point last_{};
};

// ---- Keys ------------------------------------------------------------------

// The shorter of two waits (-1: none).
int shorter(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

// The bell for keys dropped from a full keyboard buffer, at most once in
// this long, so that a flood does not become one of bells.
constexpr auto bell_interval = std::chrono::milliseconds(250);

// Keys from standard input (the terminal's answers taken out), one byte
// read at a time so that whatever the user typed after Enter stays for the
// main module. Before every wait the session has a frame, as at one of the
// beam's: the page is shown as it stands.
class TerminalKeySource final : public WaitingKeySource {
 public:
  TerminalKeySource(FrameListener& session, AdapterPace& pace, Repaints& repaints, TerminalInput& input, Asking& asking,
               ByteSink& sink, const CapsSnapshot& caps)
      : session_(session), pace_(pace), repaints_(repaints), input_(input), asking_(asking), sink_(sink), caps_(caps) {}

  std::optional<Key> next_key() override { return next_key_within(std::chrono::milliseconds(-1)); }

  // A negative wait is for as long as it takes; a key begun goes on to its
  // end (the Esc wait) whatever the wait.
  std::optional<Key> next_key_within(std::chrono::milliseconds wait) override {
    const bool forever = wait.count() < 0;
    const auto deadline = Clock::now() + (forever ? Clock::duration::zero() : Clock::duration(wait));
    // Keys read ahead with the answers are taken as if read now: the page
    // is presented first, at the adapter's pace, as before every read.
    if (!input_.keys().empty() && !input_.waiting()) session_.on_frame();
    while (input_.keys().empty()) {
      // Not inside a key's sequence, unless one runs away: a flood of it
      // must not starve a resize's redraw.
      if (!input_.waiting() || input_.bytes_read() - presented_at_ >= TerminalInput::chunk) {
        presented_at_ = input_.bytes_read();
        session_.on_frame();
      }
      if (!read_some(forever ? -1 : ms_until(deadline))) return end_of_input();
      if (input_.keys().empty() && !forever && !input_.waiting() && Clock::now() >= deadline) return std::nullopt;
    }
    pace_.restart();
    return take();
  }

  // Reads what comes within `ms` (less when a repaint or the answers' deadline
  // is due sooner, or a signal comes), keeping the keys for later.
  void read_for(int ms) {
    if (!read_some(ms)) signals::nap(std::chrono::milliseconds(std::max(ms, 0)));
  }

  bool ended() const override { return ended_ && input_.keys().empty(); }

  // The page shown while the time goes by. Answers still due are read (and
  // taken out, the keys among them kept); otherwise what is typed stays in
  // the terminal's queue, for whatever module reads it next.
  void pass(std::chrono::milliseconds wait) override {
    const auto deadline = Clock::now() + Clock::duration(wait);
    session_.on_frame();
    while (input_.decoder().expecting() && Clock::now() < deadline)
      if (!read_some(ms_until(deadline))) break;
    if (tty::gone()) hang_up();
    signals::nap(std::chrono::milliseconds(ms_until(deadline)));
  }

  // Keys past the full keyboard buffer were dropped: the bell, where the
  // terminal has one, as the PC beeped.
  void bell_if_dropped() {
    if (!input_.take_dropped() || caps_->bel.empty() || Clock::now() < last_bell_ + bell_interval) return;
    last_bell_ = Clock::now();
    sink_.write(caps_->bel);
  }

  bool take_resize() override {
    const TerminalSize now = current_size();
    const bool changed = now != seen_;
    seen_ = now;
    return changed;
  }

 private:
  static int ms_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
  }

  // Waits for a byte (up to `idle_ms`, -1 for ever) and takes it; false at
  // the end of input. A signal (a resize), a repaint due or the answers'
  // deadline ends the wait too.
  bool read_some(int idle_ms) {
    asking_.expire(input_.decoder());
    const int wait = shorter(idle_ms, shorter(repaints_.wait_ms(), asking_.wait_ms()));
    const bool more = input_.step(wait) != TerminalInput::Step::ended;
    bell_if_dropped();
    return more;
  }

  // The end of the keys (a pipe, /dev/null), unless the terminal went with it.
  std::optional<Key> end_of_input() {
    if (tty::gone()) hang_up();
    input_.end();
    ended_ = true;
    return take();
  }

  std::optional<Key> take() {
    if (input_.keys().empty()) return std::nullopt;
    const Key key = input_.keys().front();
    input_.keys().pop_front();
    return key;
  }

  FrameListener& session_;
  AdapterPace& pace_;
  Repaints& repaints_;
  TerminalInput& input_;
  Asking& asking_;
  ByteSink& sink_;
  const CapsSnapshot& caps_;  // the session's, as the answers leave it
  Clock::time_point last_bell_{};
  std::uint64_t presented_at_ = 0;  // the bytes read when the page was last presented
  TerminalSize seen_ = current_size();
  bool ended_ = false;  // the input ended: what is left of it is all there will be
};

// What the signal handlers send: a sequence cut off mid-way cancelled, an
// update ended where the terminal has them, its own attributes and
// character set, its cursor shown.
void prepare_restore(const TerminalCaps& caps) {
  signals::Held held;
  tty::prepare_restore({"\x18", caps.sync_end, attributes_reset(caps), caps.cnorm, caps.alt_escape_off}, caps.cnorm);
}

// ---- The session -----------------------------------------------------------

Asking asking_for(Surroundings where, ChosenEntry chosen, bool keep_screen, const carrier::Machine* carried,
                  const TerminalCaps& first) {
  if (carried != nullptr) return Asking(std::move(where), std::move(chosen), carried->answers);
  return Asking(std::move(where), std::move(chosen), tty::keys_from_terminal(), keep_screen, &first);
}

// The program's pieces wired to the terminal, on a machine of its own made
// current, for as long as the main line runs: the queries sent at once,
// their answers read with the keys and settled (before the first drawing on
// a kept screen, else while the windows grow, redrawing the page where they
// change its look; once more when late ones complete them). A machine
// handed on by the module before brings the answers (nothing is asked),
// the keys typed ahead and, on a kept screen, the page and the console.
// The adapter's clock tells it of each frame of the beam (on_frame).
class Session final : public FrameListener {
 public:
  Session(const TerminalCaps& caps, Surroundings where, ChosenEntry chosen, bool keep_screen, KeyCodeInput* key_codes,
          const carrier::Machine* carried)
      : current_(machine_),
        caps_(caps),
        keep_screen_(keep_screen),
        page_handed_(keep_screen && carried != nullptr),
        asking_(asking_for(std::move(where), std::move(chosen), keep_screen, carried, *caps_)),
        input_(STDIN_FILENO, caps_->codeset, caps_->keys, esc_delay_ms(std::getenv("ESCDELAY"))),
        presenter_(machine_.adapter(), machine_.console(), sink_, caps_, current_size()),
        pace_(machine_.adapter()),
        keys_(*this, pace_, repaints_, input_, asking_, sink_, caps_) {
    input_.read_key_codes(key_codes);
    // Owed before they are asked for: a signal that comes as the queries
    // go out still reads their answers away.
    asking_.sent(input_.decoder());
    if (!asking_.plan().bytes.empty()) tty::answers_owed_until(asking_.bound());
    sink_.write(asking_.plan().bytes + caps_->alt_escape_on);
    if (carried != nullptr) input_.keys().insert(input_.keys().end(), carried->keys.begin(), carried->keys.end());
    if (page_handed_) {
      take_over(*carried);
      presenter_.assume_showing_page();
    } else if (keep_screen) {
      // The adapter holds what it holds at power-on, and the terminal's own
      // screen stays until the program writes over it.
      presenter_.assume_shown();
    }
    machine_.adapter().set_frame_listener(this);
    machine_.use_keyboard(&keys_);
    HandOver& hand_over = MachineParts::hand_over(machine_);
    hand_over.on_leave = [this] { leave(Presenter::Leave::console_colours); };
    hand_over.on_carry = [this] { return carry_fd_ = carrier::put(handed_on()); };
    hand_over.on_resume = [this] {
      carrier::withdraw(carry_fd_);
      carry_fd_ = -1;
      tty::resume();
      sink_.write(caps_->alt_escape_again);
    };
  }
  ~Session() override { machine_.adapter().set_frame_listener(nullptr); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The exit status: 0, or the number of the error the main line left.
  int run(const std::function<void()>& main_line) {
    try {
      if (keep_screen_) settle_before_drawing();
      wait_until_the_page_fits();
      main_line();
      leave(Presenter::Leave::terminal_colours);
      return 0;
    } catch (const Error& error) {
      return report(error);
    } catch (const std::bad_alloc&) {
      return report(Error(error_number::out_of_memory));
    } catch (...) {
      // Not the system's to report: the terminal given back, then on to the caller.
      leave(Presenter::Leave::terminal_colours);
      throw;
    }
  }

  // A frame: each of the beam's (the adapter's clock calls this from inside
  // the primitive that drew), and one before every wait for a key and at
  // the end. The program held to the adapter's pace, what the terminal sent
  // taken in, the page repainted whole where that (or a resize) calls for
  // it, then shown in one write.
  void on_frame() override {
    pace_.keep_up();
    if (auto size = taken_in()) presenter_.repaint(*size);
    presenter_.present();
  }

 private:
  // What the terminal sent taken in: the answers, read ahead only up to
  // their deadline (a chunk at most; later ones come with the keys, read
  // where a key is waited for, which a key read here would leave waiting),
  // and settled once due. The size to repaint at when they changed the
  // look, or when the terminal was resized or resumed.
  std::optional<TerminalSize> taken_in() {
    bool new_look = false;
    if (!asking_.final()) {
      if (!asking_.settled()) input_.drain();
      keys_.bell_if_dropped();
      new_look = asking_.due(input_.decoder()) && settle();
    }
    // A repaint may follow a stop, whose restore put the terminal's Alt back.
    const std::optional<TerminalSize> size = repaints_.due();
    if (size) sink_.write(caps_->alt_escape_again);
    return new_look ? current_size() : size;
  }

  // The page and the console as the module before left them.
  void take_over(const carrier::Machine& carried) {
    auto page = machine_.adapter().segment(0xB800);
    std::copy(carried.page.begin(), carried.page.end(), page.begin());
    Console& console = machine_.console();
    console.set_foreground(carried.console.foreground);
    console.set_background(carried.console.background);
    console.locate(carried.console.row, carried.console.column);
    console.set_cursor_visible(carried.console.cursor_visible);
  }

  // The machine as the next module is to find it (after leave()).
  carrier::Machine handed_on() {
    carrier::Machine m;
    const auto page = machine_.adapter().visible_page();
    std::copy(page.begin(), page.end(), m.page.begin());
    const Console& console = machine_.console();
    // The hand-over leaves the cursor shown, where the console has it.
    m.console = {console.foreground(), console.background(), console.row(), console.column(), true};
    m.keys.assign(input_.keys().begin(), input_.keys().end());
    m.answers = asking_.reported();
    m.answers.cursor.reset();  // where it stood before this program drew: of no use after
    m.outside = asking_.where().outside;
    return m;
  }

  // Before any way out: the fence's answer, if still due, waited for (up to
  // answer_bound after the queries) with whatever comes before it, answers
  // taken out and keys kept in order; a key begun ended as a timeout ends
  // it. Late answers are settled, and drawn, by the last present.
  void end_conversation() {
    for (;;) {
      const int wait = asking_.end_wait_ms(input_.decoder());
      if (wait <= 0 && !input_.waiting()) break;
      const auto step = input_.step(wait);
      if (step == TerminalInput::Step::ended) break;
      if (step == TerminalInput::Step::timed_out && wait <= 0) break;
    }
    input_.end();
    tty::answers_settled();
  }

  // The capabilities as the answers make them; whether the page looks
  // otherwise now. A kept screen's console starts where the cursor was.
  // The new description is a snapshot of its own, on the heap: this runs
  // deep in the main line, where the stack may not grow when memory is short.
  bool settle() {
    const bool first = !asking_.settled();
    std::shared_ptr<const TerminalCaps> described = asking_.settle(input_.decoder());
    if (asking_.final()) tty::answers_settled();
    // Answers that change nothing the description reads keep the snapshot.
    const bool changed = described && redescribe(caps_.next(std::move(described)));
    if (const auto& cursor = asking_.reported().cursor; first && keep_screen_ && cursor) {
      machine_.console().locate(cursor->row, cursor->column);
      erase_probe();
    }
    // A kept screen not handed on is the terminal's own: a repaint would
    // wipe it, so late answers change only what is drawn from now on.
    return changed && (first || !keep_screen_ || page_handed_);
  }

  // The answers described the terminal anew: drawn by `next` from now on.
  // Whether it looks otherwise.
  bool redescribe(const CapsSnapshot& next) {
    const bool changed = !same_look(*caps_, *next);
    // Out of the line-drawing set the old glyphs may have left it in: a
    // UTF-8 terminal that honours it (xterm) would draw letters as lines.
    if (changed && caps_->glyphs.uses_alternate()) sink_.write(caps_->glyphs.rmacs());
    if (next->codeset != caps_->codeset) input_.decode_in(next->codeset);
    if (next->alt_escape_on != caps_->alt_escape_on) write_joined({caps_->alt_escape_off, next->alt_escape_on});
    caps_ = next;
    presenter_.redescribe(caps_);
    prepare_restore(*caps_);
    return changed;
  }

  // Strings in one write, joined on the stack (Alt's modes, a cursor move
  // and a row's blanks): settling allocates nothing.
  void write_joined(std::initializer_list<std::string_view> pieces) {
    std::array<char, 256> joined;
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    if (size > joined.size()) {
      std::string whole;
      for (std::string_view piece : pieces) whole += piece;
      return sink_.write(whole);
    }
    char* at = joined.data();
    for (std::string_view piece : pieces) at = std::copy(piece.begin(), piece.end(), at);
    sink_.write(std::string_view(joined.data(), size));
  }

  // On a kept screen the answers come before anything is drawn.
  void settle_before_drawing() {
    while (!asking_.settled()) {
      if (asking_.due(input_.decoder())) {
        settle();
        return;
      }
      keys_.read_for(asking_.wait_ms());
    }
  }

  // The probe's glyph, where it stands on a kept screen, overwritten by
  // blanks in the colours the last module left.
  void erase_probe() {
    const auto& reports = input_.decoder().answers().cursor;
    if (!asking_.plan().probe || reports.size() < 2) return;
    const CursorPosition from = reports[0], to = reports[1];
    const bool on_page = from.row >= 1 && from.row <= page_rows && from.column >= 1 && to.column <= page_columns;
    if (from.row != to.row || to.column <= from.column || !on_page) return;
    const std::string& there = caps_->cup[static_cast<std::size_t>((from.row - 1) * page_columns + from.column - 1)];
    static constexpr std::string_view blanks(
        "                                                                                ");
    static_assert(blanks.size() == static_cast<std::size_t>(page_columns));
    write_joined({there, blanks.substr(0, static_cast<std::size_t>(to.column - from.column)), there});
  }

  // A terminal smaller than the page at the start gets a moment to grow
  // (some emulators start the program before their window has its size),
  // then the notice until it is large enough; keys are read meanwhile, and
  // a hang-up or a signal ends the run.
  void wait_until_the_page_fits() {
    constexpr auto grace = std::chrono::milliseconds(200);
    constexpr int step_ms = static_cast<int>(signals::check_interval.count());
    const auto since = Clock::now();
    while (!presenter_.page_fits()) {
      signals::end_if_due();
      if (Clock::now() >= since + grace) {
        on_frame();
      } else if (auto size = taken_in()) {
        presenter_.repaint(*size);
      }
      keys_.read_for(step_ms);
    }
  }

  // The page shown whole, then the terminal given back.
  void leave(Presenter::Leave how) {
    end_conversation();
    while (!presenter_.page_fits()) {
      if (tty::gone()) hang_up();
      signals::nap(std::chrono::milliseconds(50));  // ends the run where it is due to end
      on_frame();
    }
    on_frame();
    presenter_.finish(how);
    sink_.write(caps_->alt_escape_off);
    tty::leave(true);
  }

  // The platform's report on the page if memory allows, plainly if not.
  // A checked routine's fault is said in words too, below the report.
  int report(const Error& error) {
    try {
      report_on_page(error);
      leave(Presenter::Leave::terminal_colours);
    } catch (const std::bad_alloc&) {
      report_plainly_on_terminal(error);
    }
    if (const auto* call = dynamic_cast<const CallError*>(&error))
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, call->message().c_str());
    return error.number();
  }

  Machine machine_;
  CurrentMachine current_;
  CapsSnapshot caps_;  // the presenter draws by it, as the answers leave it
  bool keep_screen_;
  bool page_handed_;  // the terminal shows the page the module before handed on
  int carry_fd_ = -1;
  Asking asking_;
  TerminalInput input_;
  TerminalSink sink_;
  Presenter presenter_;
  AdapterPace pace_;
  Repaints repaints_;
  TerminalKeySource keys_;
  // Whatever waits (a record's lock, the hand-over) ends when the terminal
  // hangs up, as SIGHUP would, even where SIGHUP is ignored.
  signals::EndCheck hang_up_{[] { return tty::gone() ? SIGHUP : 0; }};
};

// Why this program cannot draw here, or nothing when it can.
// The terminal named is the entry used (a multiplexer's, inside one), not TERM.
std::optional<std::string> refusal(const TerminalCaps& caps) {
  if (!caps.addressable())
    return tty::page_needed() + " with cursor addressing, found the terminal " + caps.source +
           ", which has none usable";
  return tty::refusal();
}

int refuse(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem.c_str());
  return 2;
}

int run(const std::function<void()>& main_line, bool keep_screen, bool& refused) {
  // Taken at once, whatever follows: no program this one starts finds it.
  const std::optional<carrier::Machine> carried = carrier::take();
  Surroundings where = surroundings_from_environment();
  if (carried) where.reported = carried->answers, where.outside = carried->outside;
  ChosenEntry chosen = chosen_entry(where);  // terminfo read once, for the start and the answers
  const TerminalCaps caps = caps_for(where, chosen);
  refused = true;
  if (auto problem = refusal(caps)) return refuse(*problem);
  prepare_restore(caps);
  if (auto problem = tty::enter()) return refuse(*problem);
  refused = false;
  KeyCodeInput* key_codes = tty::keys_from_terminal() ? console_keyboard::enter(STDIN_FILENO).keys : nullptr;
  Session session(caps, std::move(where), std::move(chosen), keep_screen, key_codes, carried ? &*carried : nullptr);
  return session.run(main_line);
}

}  // namespace

bool machine_handed_on() { return std::getenv(carrier::variable) != nullptr; }

void leave_terminal() { MachineParts::hand_over(machine()).leave(); }

void resume_terminal() { MachineParts::hand_over(machine()).resume(); }

int run_on_terminal(void (*main_line)(), bool keep_screen) {
  return run_session(main_line != nullptr ? std::function<void()>(main_line) : std::function<void()>([] {}),
                     keep_screen);
}

SessionResult run_session(const std::function<void()>& main_line, bool keep_screen) {
  // Before anything that may fail to allocate: room to say that it did.
  if (!keep_memory_reserve()) {
    report_plainly(Error(error_number::out_of_memory));
    return {error_number::out_of_memory, error_number::out_of_memory};
  }
  bool refused = false;
  try {
    const int status = run(main_line, keep_screen, refused);
    return {status, refused ? 0 : status, refused};
  } catch (const std::bad_alloc&) {
    report_plainly_on_terminal(Error(error_number::out_of_memory));
    return {error_number::out_of_memory, error_number::out_of_memory};
  }
}

}  // namespace vantwin::platform
