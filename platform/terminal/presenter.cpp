// SPDX-License-Identifier: MIT
#include <algorithm>
#include <thread>

#include <vantwin/platform/terminal/presenter.hpp>

namespace vantwin::platform {

// Carries the adapter's page to the terminal as bytes. Frames, explicit requests and the end of
// the program all pass through pace(), which sleeps until real time matches the beam, and then
// present(), which has the encoder fill out_ and send() pass it to the sink. That one buffer is
// reused, so each producer clears it first. The adapter holds a pointer to this object from
// construction to destruction and so must outlive it.
Presenter::Presenter(MemoryAdapter& adapter, Console& console, ByteSink& sink, const TerminalCaps& caps,
                     TerminalSize size, bool paced)
    : adapter_(adapter), console_(console), sink_(sink), encoder_(caps, size), size_(size), paced_(paced) {
  out_.reserve(64 * 1024);
  restart_clock();
  adapter_.set_frame_listener(this);
}

Presenter::~Presenter() { adapter_.set_frame_listener(nullptr); }

void Presenter::restart_clock() {
  clock_start_ = std::chrono::steady_clock::now();
  clock_retraces_ = adapter_.retraces();
}

// Sleeps until real time has caught up with the beam.
void Presenter::pace() {
  if (!paced_) return;
  // Counted from the clock's start, not the previous frame, so oversleeping does not add up: 262
  // retraces are due about 16.65 ms after the start, 524 about 33.3 ms. A due time already past
  // means no sleep.
  const double seconds = static_cast<double>(adapter_.retraces() - clock_retraces_) / horizontal_retrace_hz;
  const auto due = clock_start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(seconds));
  std::this_thread::sleep_until(due);
}

void Presenter::on_frame() {
  pace();
  present();
}

void Presenter::present_now() {
  pace();
  present();
}

void Presenter::repaint(TerminalSize size) {
  size_ = size;
  encoder_.resize(size);
  // Otherwise present() would return early and leave a notice naming the old size.
  notice_shown_ = false;
}

void Presenter::assume_shown() {
  adapter_.take_written();
  encoder_.keep_shown();
}

void Presenter::finish() {
  present_now();
  // The next module (or the shell, after a report) must start on the whole
  // page: wait for the terminal to be large enough to show it.
  while (!size_.fits_page()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Within this loop size_ changes only through the resize check that present() runs.
    present();
  }
  out_.clear();
  encoder_.leave(console_.attribute(), console_.row(), console_.column(), out_);
  send();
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

// At 40 columns the text is cut to 39 characters; a width of 0 leaves it whole.
std::string too_small_notice(TerminalSize size) {
  std::string text = "This needs a terminal of at least " + std::to_string(page_columns) + "x" +
                     std::to_string(page_rows) + "; this one is " + std::to_string(size.columns) + "x" +
                     std::to_string(size.rows) + ".";
  // One line, never wrapping into a second.
  if (size.columns > 0 && text.size() >= static_cast<std::size_t>(size.columns))
    text.resize(static_cast<std::size_t>(size.columns - 1));
  return text;
}

void Presenter::present() {
  if (resize_check_) {
    if (auto size = resize_check_()) repaint(*size);
  }
  out_.clear();
  if (!size_.fits_page()) {
    if (notice_shown_) return;
    encoder_.notice(too_small_notice(size_), out_);
    notice_shown_ = true;
  } else {
    encoder_.written(adapter_.take_written());
    encoder_.update(current_page(adapter_, console_), out_);
  }
  send();
}

void Presenter::send() {
  // An unchanged page causes no write.
  if (out_.empty()) return;
  bytes_ += out_.size();
  sink_.write(out_);
}

}  // namespace vantwin::platform
