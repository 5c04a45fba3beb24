// SPDX-License-Identifier: MIT
// show-keys: puts the terminal in the program's own mode, says what the
// program makes of it (the entry, the measured rules that apply, the ways
// of writing a run), then prints each key the decoder reads, with the bytes
// that made it and the Esc wait in force, until Ctrl-C: for seeing what a
// terminal sends, and what of it the program takes.
#include <errno.h>  // program_invocation_short_name
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/terminal/asking.hpp>
#include <vantwin/platform/terminal/caps_report.hpp>
#include <vantwin/platform/terminal/carrier.hpp>
#include <vantwin/platform/terminal/charset.hpp>
#include <vantwin/platform/terminal/console_keyboard.hpp>
#include <vantwin/platform/terminal/input_decoder.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/terminal_input.hpp>
#include <vantwin/platform/terminal/tty.hpp>

namespace platform = vantwin::platform;

namespace {

// Output processing is off, as in the program: lines end in CR LF.
void say(const std::string& line) { platform::tty::write_all(STDOUT_FILENO, line + "\r\n"); }

std::string hex(const std::string& bytes) {
  std::string out;
  char two[4];
  for (char b : bytes) {
    std::snprintf(two, sizeof two, "%02x ", static_cast<unsigned char>(b));
    out += two;
  }
  return out;
}

std::string name_of(platform::Key key, bool utf8) {
  const std::string inkey = platform::inkey_for(key);
  std::string codes = "  INKEY";
  for (char c : inkey) codes += " " + std::to_string(static_cast<unsigned char>(c));
  if (key.kind != platform::KeyKind::character || key.escaped || key.mods != 0)
    return (key.kind == platform::KeyKind::left && key.mods == 0 && !key.escaped ? "Left" : platform::key_name(inkey)) +
           codes;
  char code[48];
  std::snprintf(code, sizeof code, "character %u (U+%04X)", key.code,
                static_cast<unsigned>(platform::cp437_to_unicode(key.code)));
  return std::string(code) + (utf8 ? " " + std::string(platform::cp437_utf8(key.code)) : "") + codes;
}

// The bytes read since the last key, and what became of them (the keys
// taken off the queue).
void report(std::string& bytes, std::deque<platform::Key>& keys, bool waiting, bool utf8) {
  // Two keys from one byte: the Esc before it, then the byte's own.
  while (!keys.empty()) {
    const bool last = keys.size() == 1;
    const std::string these = last ? bytes : bytes.substr(0, bytes.size() - 1);
    say("  " + hex(these) + "-> " + name_of(keys.front(), utf8));
    keys.pop_front();
    bytes.erase(0, these.size());
  }
  if (!waiting && !bytes.empty()) {
    say("  " + hex(bytes) + "-> no key (dropped)");
    bytes.clear();
  }
}

// Asks the terminal as the program does, then says what it answered, the
// entry chosen and the measured rules that apply.
platform::TerminalCaps asked_and_described(int esc_wait) {
  platform::Surroundings where = platform::surroundings_from_environment();
  platform::ChosenEntry chosen = platform::chosen_entry(where);
  platform::Asking asking(std::move(where), std::move(chosen), platform::tty::keys_from_terminal(), false);
  platform::TerminalInput input(STDIN_FILENO, "UTF-8", platform::KeyDialect::common, esc_wait);
  platform::tty::write_all(STDOUT_FILENO, asking.plan().bytes);
  asking.sent(input.decoder());
  while (!asking.due(input.decoder())) input.step(asking.wait_ms());
  // None where the answers change nothing: the start's description stands.
  const std::shared_ptr<const platform::TerminalCaps> settled = asking.settle(input.decoder());
  const platform::TerminalCaps caps = settled ? *settled : platform::caps_for(asking.where());
  const platform::Reported& r = asking.reported();
  std::string palette;
  char entry[40];
  for (std::size_t i = 0; i < r.palette.size(); ++i)
    if (const auto& rgb = r.palette[i])
      palette += (std::snprintf(entry, sizeof entry, " %zu=#%02X%02X%02X", i, rgb->r, rgb->g, rgb->b), entry);
  say("Entry: " + caps.source + ". Answered" + (r.answered ? "" : " nothing in time") +
      (r.primary.empty() ? "" : ": DA1 ?" + r.primary) + (r.secondary.empty() ? "" : ", DA2 >" + r.secondary) +
      (r.version.empty() ? "" : ", version " + r.version) + (palette.empty() ? "" : ", palette" + palette) +
      (r.cursor ? ", cursor at " + std::to_string(r.cursor->row) + "," + std::to_string(r.cursor->column) : "") +
      (r.decodes_utf8 ? std::string(", decodes ") + (*r.decodes_utf8 ? "UTF-8" : "bytes") : "") + ".");
  for (const auto& query : asking.plan().asked) say("Asked: " + std::string(query.name) + ": " + query.reason + ".");
  return caps;
}

}  // namespace

int main() {
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
    std::fprintf(stderr, "%s: needs a terminal on standard input and output\n", program_invocation_short_name);
    return 2;
  }
  const char* escdelay = std::getenv("ESCDELAY");
  const int esc_wait = platform::esc_delay_ms(escdelay);
  platform::TerminalCaps caps = platform::caps_for(platform::surroundings_from_environment());
  platform::tty::prepare_restore(platform::attributes_reset(caps), caps.cnorm);
  if (auto problem = platform::tty::enter()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem->c_str());
    return 2;
  }
  // On the Linux console: its key codes, before the queries, whose answers
  // come as bytes among them.
  const platform::console_keyboard::Reading reading = platform::tty::keys_from_terminal()
                                                          ? platform::console_keyboard::enter(STDIN_FILENO)
                                                          : platform::console_keyboard::Reading{};
  caps = asked_and_described(esc_wait);
  // What a library module would take over here (the program handed on by
  // one, or a variable set by hand): taken, or why not.
  std::string handed;
  const auto machine = platform::carrier::take(&handed);
  say(std::string("Machine handed on (") + platform::carrier::variable + "): " + handed +
      (machine ? ", " + std::to_string(machine->keys.size()) + " keys typed ahead" : "") + ".");
  const std::string& codeset = caps.codeset;
  const bool utf8 = platform::charset::is_utf8(codeset);
  for (const std::string& line : platform::caps_report(caps)) say(line);
  say("Keys as vantstart reads them. Esc wait " + std::to_string(esc_wait) + " ms (ESCDELAY " +
      (escdelay != nullptr ? "=" + std::string(escdelay) : "unset") + "), typed in " + codeset + ". Ctrl-C ends.");
  if (!reading.how.empty()) say("Keyboard: " + reading.how + ".");
  platform::TerminalInput input(STDIN_FILENO, codeset, caps.keys, esc_wait);
  input.read_key_codes(reading.keys);
  using Step = platform::TerminalInput::Step;
  std::string bytes;
  for (;;) {
    const Step step = input.step(-1);
    if (step == Step::ended) break;
    if (step == Step::interrupted) continue;  // a signal: a resize, say
    if (step == Step::byte) {
      bytes += static_cast<char>(input.last_byte());
    } else if (input.keys().empty()) {
      if (!bytes.empty()) say("  " + hex(bytes) + "-> cut short by the wait (dropped)");
      bytes.clear();
    }
    // Key codes: a release makes no key, and is not shown.
    if (reading.keys != nullptr && !bytes.empty() && (static_cast<unsigned char>(bytes.back()) & 0x80) != 0 &&
        input.keys().empty())
      bytes.pop_back();
    // Ctrl-C that comes as a key (where the terminal's mode makes no
    // signal of it) ends it too.
    const bool ctrl_c = !input.keys().empty() && input.keys().back() == platform::Key{platform::KeyKind::control, 3};
    report(bytes, input.keys(), input.waiting() || reading.keys != nullptr, utf8);
    if (ctrl_c) break;
  }
  platform::tty::leave();
  return 0;
}
