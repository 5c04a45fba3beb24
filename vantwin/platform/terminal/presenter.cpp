// SPDX-License-Identifier: MIT
#include <algorithm>

#include <vantwin/platform/terminal/presenter.hpp>
#include <vantwin/platform/terminal/tty.hpp>

namespace vantwin::platform {

// Turns the adapter's visible page into terminal output. present() has the encoder fill out_, a
// buffer reused from call to call, and hands it to the sink in one write. repaint() and the two
// assume methods send nothing themselves: they change what the next present() starts from.
Presenter::Presenter(MemoryAdapter& adapter, const Console& console, ByteSink& sink, CapsSnapshot caps,
                     TerminalSize size)
    : adapter_(adapter), console_(console), sink_(sink), encoder_(std::move(caps), size), size_(size) {
  out_.reserve(64 * 1024);
}

void Presenter::repaint(TerminalSize size) {
  size_ = size;
  encoder_.resize(size);
  // A terminal still too small gets the notice again, now with its new size.
  notice_shown_ = false;
}

void Presenter::assume_shown() {
  const auto visible = adapter_.visible_page();
  // The baseline for changed_since_seen(): without it, cells the program never touched could count
  // as written.
  std::copy(visible.begin(), visible.end(), seen_.begin());
  keeping_ = true;
  encoder_.keep_shown();
}

void Presenter::assume_showing_page() {
  keeping_ = false;
  encoder_.shown(current_page(adapter_, console_));
}

// The cells of the page that changed since the last present: the program
// wrote them, and a kept one is now the program's.
Encoder::Cells Presenter::changed_since_seen() {
  Encoder::Cells changed;
  const auto visible = adapter_.visible_page();
  // Each cell is two bytes, so cell 81 is bytes 162 and 163; a difference in either marks it.
  for (std::size_t i = 0; i < page_cells; ++i)
    if (visible[2 * i] != seen_[2 * i] || visible[2 * i + 1] != seen_[2 * i + 1]) changed.set(i);
  std::copy(visible.begin(), visible.end(), seen_.begin());
  return changed;
}

void Presenter::finish(Leave leave) {
  present();
  // present() has already sent what out_ held; left in, it would go out twice.
  out_.clear();
  encoder_.leave(console_.attribute(), console_.row(), console_.column(), out_);
  if (leave == Leave::terminal_colours) encoder_.reset_attributes(out_);
  if (!out_.empty()) sink_.write(out_);
}

Page current_page(const MemoryAdapter& adapter, const Console& console) {
  Page page;
  const auto visible = adapter.visible_page();
  std::copy(visible.begin(), visible.end(), page.cells.begin());
  page.cursor_row = console.row();
  page.cursor_column = console.column();
  page.cursor_visible = console.cursor_visible();
  return page;
}

std::string too_small_notice(TerminalSize size) {
  const std::string needed = std::to_string(page_columns) + "x" + std::to_string(page_rows);
  const std::string now = std::to_string(size.columns) + "x" + std::to_string(size.rows);
  // The longest that fits on one line, never wrapping into a second.
  const std::string forms[] = {
      "This " + tty::page_needed() + ", not " + now + ". Ctrl-C quits.",
      "Needs " + needed + ", is " + now + "; Ctrl-C quits",
  };
  // One column stays free: 40 columns leave room for 39 characters. A width of 0 gives no limit,
  // and the long form is returned.
  const auto room = static_cast<std::size_t>(std::max(size.columns - 1, 0));
  for (const std::string& text : forms)
    if (size.columns <= 0 || text.size() <= room) return text;
  return forms[1].substr(0, room);
}

void Presenter::present() {
  out_.clear();
  if (!size_.fits_page()) {
    // The notice stays as it is until repaint() clears the flag.
    if (notice_shown_) return;
    encoder_.notice(too_small_notice(size_), out_);
    notice_shown_ = true;
  } else {
    // Runs before update(), so that the encoder knows which kept cells are now the program's.
    // Changes made while the notice was up are found here too, since seen_ was not touched
    // meanwhile.
    if (keeping_) encoder_.written(changed_since_seen());
    encoder_.update(current_page(adapter_, console_), out_);
  }
  if (!out_.empty()) sink_.write(out_);
}

}  // namespace vantwin::platform
