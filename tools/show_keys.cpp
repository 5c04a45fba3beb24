// SPDX-License-Identifier: MIT
// show-keys: puts the terminal in the program's own mode and prints each
// key the decoder reads, with the bytes that made it and the Esc wait in
// force, until Ctrl-C: for seeing what a terminal sends, and what of it the
// program takes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/runtime/inkey.hpp>
#include <vantwin/platform/terminal/charset.hpp>
#include <vantwin/platform/terminal/keyboard.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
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

// The bytes read since the last key, and what became of them.
void report(std::string& bytes, const platform::Keys& keys, bool waiting, bool utf8) {
  // Two keys from one byte: the Esc before it, then the byte's own.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const bool last = i + 1 == keys.size();
    const std::string these = last ? bytes : bytes.substr(0, bytes.size() - 1);
    say("  " + hex(these) + "-> " + name_of(keys.begin()[i], utf8));
    bytes.erase(0, these.size());
  }
  if (!waiting && !bytes.empty()) {
    say("  " + hex(bytes) + "-> no key (dropped)");
    bytes.clear();
  }
}

}  // namespace

int main() {
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
    std::fprintf(stderr, "show-keys: needs a terminal on standard input and output\n");
    return 2;
  }
  const char* escdelay = std::getenv("ESCDELAY");
  const int esc_wait = platform::esc_delay_ms(escdelay);
  const platform::TerminalCaps caps = platform::caps_from_environment();
  const std::string& codeset = caps.codeset;
  const bool utf8 = platform::charset::is_utf8(codeset);
  platform::tty::prepare_restore(platform::attributes_reset(caps), caps.cnorm);
  if (auto problem = platform::tty::enter()) {
    std::fprintf(stderr, "show-keys: %s\n", problem->c_str());
    return 2;
  }
  say("Keys as vantstart reads them. Esc wait " + std::to_string(esc_wait) + " ms (ESCDELAY " +
      (escdelay != nullptr ? "=" + std::string(escdelay) : "unset") + "), typed in " + codeset + ". Ctrl-C ends.");
  platform::KeyDecoder decoder(codeset, caps.keys);
  std::string bytes;
  for (;;) {
    const platform::KeyStep step = platform::read_key_step(STDIN_FILENO, decoder, esc_wait, -1);
    if (step.what == platform::KeyStep::What::ended) break;
    if (step.what == platform::KeyStep::What::interrupted) continue;  // a signal: a resize, say
    if (step.what == platform::KeyStep::What::byte) {
      bytes += static_cast<char>(step.byte);
    } else if (step.keys.size() == 0) {
      if (!bytes.empty()) say("  " + hex(bytes) + "-> cut short by the wait (dropped)");
      bytes.clear();
    }
    report(bytes, step.keys, decoder.waiting(), utf8);
  }
  platform::tty::leave();
  return 0;
}
