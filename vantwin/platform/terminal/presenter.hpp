// SPDX-License-Identifier: MIT
#pragma once
// Shows the adapter's first page on a terminal, as the difference from what
// the terminal shows already. A terminal too small for the page is told so,
// in a line of its own, until it is large enough again. When to present,
// and when to repaint whole, is the caller's: the session's at each frame.
#include <array>
#include <cstdint>
#include <string>

#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/terminal/byte_sink.hpp>
#include <vantwin/platform/terminal/encoder.hpp>

namespace vantwin::platform {

class Presenter {
 public:
  Presenter(MemoryAdapter& adapter, const Console& console, ByteSink& sink, CapsSnapshot caps, TerminalSize size);
  Presenter(MemoryAdapter& adapter, const Console& console, ByteSink& sink, const TerminalCaps& caps, TerminalSize size)
      : Presenter(adapter, console, sink, CapsSnapshot(caps), size) {}
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Shows the page as it stands now, in one write (none if nothing changed).
  void present();
  // Draws by `caps` from now on; a change of the page's look is repainted
  // by the caller.
  void redescribe(CapsSnapshot caps) { encoder_.redescribe(std::move(caps)); }
  // The terminal's screen is unknown (resized, resumed): repaint it whole.
  // A terminal smaller than the page gets the notice instead.
  void repaint(TerminalSize size);
  // The terminal's own screen is kept: only the cells of the page that
  // change from now on are sent (keep-screen mode). A cell written with the
  // value it holds (the adapter's power-on zero, a NUL on black) is not seen.
  void assume_shown();
  // The terminal shows the adapter's page as it stands (handed on with the
  // machine by the module before): only what the program changes is sent,
  // and a repaint draws that page again.
  void assume_showing_page();
  // How the terminal is left at the end.
  enum class Leave {
    console_colours,   // the hand-over: the next module writes on in them
    terminal_colours,  // the program ends: the shell's prompt in its own
  };
  // Whether the terminal can show the page whole: what the next module (or
  // the shell, after a report) must start on.
  bool page_fits() const { return size_.fits_page(); }
  // Presents the page, then leaves the cursor shown where the console has it.
  void finish(Leave leave);

 private:
  Encoder::Cells changed_since_seen();

  MemoryAdapter& adapter_;
  const Console& console_;
  ByteSink& sink_;
  Encoder encoder_;
  TerminalSize size_;
  bool notice_shown_ = false;
  std::string out_;
  // Keep-screen mode: the page as it was at the last present.
  bool keeping_ = false;
  std::array<std::uint8_t, page_bytes> seen_{};
};

// The page the adapter shows, with the console's cursor: what a present sends.
Page current_page(const MemoryAdapter& adapter, const Console& console);

// The one line shown while the terminal is smaller than the page.
std::string too_small_notice(TerminalSize size);

}  // namespace vantwin::platform
