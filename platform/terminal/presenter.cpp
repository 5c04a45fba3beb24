#include "platform/terminal/presenter.hpp"

#include <algorithm>
#include <thread>

namespace platform {

Presenter::Presenter(MemoryAdapter& adapter, Console& console, ByteSink& sink, TerminalCaps caps, bool paced)
    : adapter_(adapter), console_(console), sink_(sink), encoder_(caps), paced_(paced), drawable_(fits_page(caps)) {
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

void Presenter::repaint(TerminalCaps caps) {
  encoder_.set_caps(caps);
  encoder_.invalidate();
  drawable_ = fits_page(caps);
}

void Presenter::assume_shown() { encoder_.assume_shown(current_page(adapter_, console_)); }

void Presenter::finish() {
  present_now();
  if (!drawable_) return;
  out_.clear();
  encoder_.leave(console_.attribute(), console_.row(), console_.column(), out_);
  bytes_ += out_.size();
  sink_.write(out_);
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

void Presenter::present() {
  if (resize_check_) {
    if (auto caps = resize_check_()) repaint(*caps);
  }
  if (!drawable_) return;
  out_.clear();
  encoder_.update(current_page(adapter_, console_), out_);
  if (out_.empty()) return;
  bytes_ += out_.size();
  sink_.write(out_);
}

}  // namespace platform
