// SPDX-License-Identifier: MIT
#pragma once
// What the terminal sends, as one state machine over its bytes: the keys
// (code page 437 characters from ASCII and the locale's character set, the
// controls, and the escape sequences of the key table, key_table.hpp, as
// the PC keys they stand for) and, while they are due, the answers to the
// queries of the start (the table of answer forms, answers.hpp), as events
// in the order they came. One reading of each sequence: its frame is known
// from its introducer (CSI, SS3, and while answers are due OSC and DCS),
// and only its end says whether it was an answer or a key. Sequences that
// are neither (mouse reports, unknown keys, answers cut short) are
// consumed and give nothing. Esc starts a key's sequence only when [ or O
// follows; before any other byte it is an Esc the key carries
// (Key::escaped: Alt to INKEY, the Esc key and then the key to the line
// input).
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <vantwin/platform/machine/keys.hpp>
#include <vantwin/platform/terminal/answers.hpp>
#include <vantwin/platform/terminal/charset.hpp>
#include <vantwin/platform/terminal/key_table.hpp>

namespace vantwin::platform {

// The keys among some events.
class EventKeys {
 public:
  void push(Key key) {
    if (count_ < keys_.size()) keys_[count_++] = key;
  }
  const Key* begin() const { return keys_.data(); }
  const Key* end() const { return keys_.data() + count_; }
  std::size_t size() const { return count_; }

 private:
  std::array<Key, 3> keys_{};
  std::size_t count_ = 0;
};

// A key typed, or an answer taken in (recorded in answers() unless it came
// after recording stopped).
struct InputEvent {
  enum class Type : std::uint8_t { key, answer } type = Type::key;
  Key key{KeyKind::character};
  AnswerKind answer = AnswerKind::fence;
  bool recorded = false;
};

// The events one byte (or a wait run out) completes, in order: at most
// three (an Esc, a key, and one more where a control cut a sequence).
class InputEvents {
 public:
  void push(const InputEvent& event) {
    if (count_ < events_.size()) events_[count_++] = event;
  }
  const InputEvent* begin() const { return events_.data(); }
  const InputEvent* end() const { return events_.data() + count_; }
  std::size_t size() const { return count_; }
  // The keys alone, for readers that have no answers to take.
  EventKeys keys() const;

 private:
  std::array<InputEvent, 3> events_{};
  std::size_t count_ = 0;
};

class InputDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // Typed in UTF-8.
  InputDecoder() = default;
  // Typed in `codeset` (a locale's CODESET), sequences read in `dialect`.
  explicit InputDecoder(std::string_view codeset, KeyDialect dialect = KeyDialect::common);

  // ---- The answers --------------------------------------------------------
  // Answers are due from now on: the queries' replies up to the fence's,
  // `cursor_reports` cursor reports among them, until `until` at the latest
  // (the reader stops expecting then: stop_expecting).
  void expect(int cursor_reports, Clock::time_point until = Clock::time_point::max());
  // Until the fence's answer comes (or stop_expecting: the window is over).
  // Only meanwhile is a cursor report's form an answer (after, CSI 1;2 R is
  // xterm's Shift-F3), and is an unfinished sequence waited for as long as
  // the answers are.
  bool expecting() const { return expecting_; }
  // Past the window, with the fence still missing, an OSC or DCS that comes
  // whole is an answer come late (no key begins so), taken out and dropped;
  // only its wait is a key's, ESCDELAY, so a lone Alt-] or Alt-P stays one.
  bool owed() const { return owed_; }
  Clock::time_point expecting_until() const { return until_; }
  void stop_expecting();
  // Answers are still taken out, but no more recorded: they came after the
  // deadline.
  void stop_recording() { recording_ = false; }
  bool recording() const { return recording_; }
  // What came, as far as it came, while recording.
  const TerminalAnswers& answers() const { return answers_; }

  // ---- The bytes ----------------------------------------------------------
  // One byte of input; the events it completes.
  InputEvents feed(std::uint8_t byte);
  // Nothing followed within the wait: a lone Esc is the Esc key (Esc and ]
  // or P, held as an answer's start, Alt-] or Alt-P), and a sequence, an
  // answer or a character cut short is dropped.
  InputEvents timeout();
  // What is held unfinished, which says how long to wait for the rest:
  // a string is an answer's text begun (no key types one), a sequence a
  // key's or an answer's, a character a multibyte one.
  enum class Pending : std::uint8_t { none, sequence, string, character };
  Pending pending() const;
  // Keys are typed in `codeset` from now on (the terminal turned out to
  // decode another set than the locale's); the answers stay.
  void decode_in(std::string_view codeset);

 private:
  enum class State : std::uint8_t { ground, escape, csi, ss3, linux_fn, mouse, text, string, string_escape };
  void ground(InputEvents& out, std::uint8_t byte, bool escaped);
  void escape(InputEvents& out, std::uint8_t byte);
  void csi(InputEvents& out, std::uint8_t byte);
  void ss3(InputEvents& out, std::uint8_t byte);
  void linux_fn(InputEvents& out, std::uint8_t byte);
  void text(InputEvents& out, std::uint8_t byte);
  void string(InputEvents& out, std::uint8_t byte);
  void string_escape(InputEvents& out, std::uint8_t byte);
  void cut(InputEvents& out, std::uint8_t byte);
  void complete(InputEvents& out);
  void end_string(InputEvents& out, bool terminated);
  void drop(InputEvents& out);
  void collect(std::uint8_t byte);
  void key(InputEvents& out, Key key);
  bool answer(InputEvents& out, char introducer, std::string_view body, char final);

  State state_ = State::ground;
  std::string sequence_;       // after the Esc: introducer, parameters, final; or a string's text
  bool overlong_ = false;      // more came than any sequence or answer holds: it is dropped
  bool intermediate_ = false;  // of a CSI sequence
  bool prefix_ = false;        // an Esc came before the sequence's own
  bool text_escaped_ = false;  // an Esc came before the character
  int remaining_ = 0;          // of a mouse report
  bool meta_8bit_ = false;     // ASCII: a byte from 128 up is Alt and its low 7 bits
  KeyDialect dialect_ = KeyDialect::common;
  charset::Decoder text_;
  bool expecting_ = false, recording_ = true, owed_ = false;
  int cursor_reports_ = 0;
  Clock::time_point until_ = Clock::time_point::max();
  TerminalAnswers answers_;
};

// How long to wait after an Esc for the rest of a sequence, in
// milliseconds: ESCDELAY as ncurses reads it (a whole number, 0 to 10000),
// else our short default, 30.
int esc_delay_ms(const char* escdelay);

}  // namespace vantwin::platform
