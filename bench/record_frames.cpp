// SPDX-License-Identifier: MIT
// record-frames DIR: writes the project's own frame files into DIR, from
// the program's run on the memory adapter and from a generated workload:
//
//   startup.frames       the normal run (record 02-15-1993, 12/31/92 typed,
//                        then Enter): a frame after every primitive call
//                        (with the console output before it) that changed
//                        the page, and before every key wait
//   startup-beam.frames  the same run as the program presents it: a frame
//                        every 262 retraces of the virtual beam and before
//                        every key wait
//   churn.frames         windows of every style, size and shadow opened,
//                        captioned, written into, cleared and closed, the
//                        stack 0 to 8 deep, from a fixed seed: a frame after
//                        each operation
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/frames.hpp"
#include "flow/revision_dialog.hpp"
#include "flow/title_screen.hpp"
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/keys.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/terminal/input_decoder.hpp>
#include <vantwin/platform/terminal/presenter.hpp>
#include <vantwin/windows/windows.hpp>

namespace {

using vantwin::platform::Page;

class Frames {
 public:
  // Keeps the page as it stands, unless it shows what the last frame shows.
  void take() {
    Page page = vantwin::platform::current_page(vantwin::platform::adapter(), vantwin::platform::console());
    if (!frames_.empty() && same(frames_.back(), page)) return;
    frames_.push_back(page);
  }
  std::vector<Page>& all() { return frames_; }

 private:
  static bool same(const Page& a, const Page& b) {
    return a.cells == b.cells && a.cursor_visible == b.cursor_visible &&
           (!a.cursor_visible || (a.cursor_row == b.cursor_row && a.cursor_column == b.cursor_column));
  }
  std::vector<Page> frames_;
};

// A machine powered on for each recording, current until the next.
// The machine before the guard, so that the guard goes first at exit.
std::optional<vantwin::platform::Machine> machine;
std::optional<vantwin::platform::CurrentMachine> current;
void fresh_machine() {
  current.reset();
  machine.emplace();
  current.emplace(*machine);
  vantwin::windows::discard_window_stack();
}

// The run's today, so that the file is the same whenever it is recorded:
// noon of 1 March 1993, local time.
std::time_t march_1_1993() {
  std::tm noon{};
  noon.tm_year = 93;
  noon.tm_mon = 2;
  noon.tm_mday = 1;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  return std::mktime(&noon);
}

// Every primitive call asks the display for its mode before its first run
// of cells: the page then shows what the calls and console output before it
// did. (The console asks too, for every glyph, but runs no cells.)
class CallByCall final : public vantwin::platform::TextDisplay {
 public:
  explicit CallByCall(Frames& frames) : frames_(frames) {}
  vantwin::platform::VideoMode video_mode() const override {
    asked_ = true;
    return vantwin::platform::adapter().video_mode();
  }
  std::span<std::uint8_t> segment(std::uint16_t segment) override {
    return vantwin::platform::adapter().segment(segment);
  }
  std::uint8_t in_port(std::uint16_t port) override { return vantwin::platform::adapter().in_port(port); }
  void hold_interrupts() override {
    if (asked_) frames_.take();
    asked_ = false;
    vantwin::platform::adapter().hold_interrupts();
  }
  void allow_interrupts() override { vantwin::platform::adapter().allow_interrupts(); }

 private:
  Frames& frames_;
  mutable bool asked_ = false;
};

class EveryFrameOfTheBeam final : public vantwin::platform::FrameListener {
 public:
  explicit EveryFrameOfTheBeam(Frames& frames) : frames_(frames) {}
  void on_frame() override { frames_.take(); }

 private:
  Frames& frames_;
};

// The keys of the run, typed as the user types them; a frame before each wait.
class TypedKeys final : public vantwin::platform::KeySource {
 public:
  TypedKeys(Frames& frames, std::string_view bytes) : frames_(frames) {
    vantwin::platform::InputDecoder decoder;
    for (char b : bytes)
      for (vantwin::platform::Key key : decoder.feed(static_cast<std::uint8_t>(b)).keys()) keys_.push_back(key);
  }
  std::optional<vantwin::platform::Key> next_key() override {
    frames_.take();
    if (next_ == keys_.size()) return std::nullopt;
    return keys_[next_++];
  }

 private:
  Frames& frames_;
  std::vector<vantwin::platform::Key> keys_;
  std::size_t next_ = 0;
};

// The start-up's normal run in a directory of its own.
void run_startup(Frames& frames) {
  const auto home = std::filesystem::current_path();
  std::string dir = (std::filesystem::temp_directory_path() / "record-frames-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("cannot make a directory to run in");
  std::filesystem::current_path(dir);
  std::ofstream("LSTMPTS.TXT", std::ios::binary) << "02-15-1993\r\n";
  TypedKeys keys(frames, "12/31/92\r");
  vantwin::platform::machine().use_keyboard(&keys);
  vantwin::platform::machine().use_clock(march_1_1993);
  flow::title_screen();
  flow::revision_dialog();
  vantwin::platform::machine().use_keyboard(nullptr);
  frames.take();
  std::filesystem::current_path(home);
  std::filesystem::remove_all(dir);
}

std::vector<Page> startup_call_by_call() {
  fresh_machine();
  Frames frames;
  CallByCall display(frames);
  vantwin::platform::machine().use_display(&display);
  run_startup(frames);
  vantwin::platform::machine().use_display(nullptr);
  return std::move(frames.all());
}

std::vector<Page> startup_as_presented() {
  fresh_machine();
  Frames frames;
  EveryFrameOfTheBeam beam(frames);
  vantwin::platform::adapter().set_frame_listener(&beam);
  run_startup(frames);
  vantwin::platform::adapter().set_frame_listener(nullptr);
  return std::move(frames.all());
}

// The window library at work, all over the screen.
class Churn {
 public:
  std::vector<Page> run(int operations) {
    fresh_machine();
    vantwin::windows::create_window_stack();
    auto& console = vantwin::platform::console();
    console.set_background(1);
    console.clear();
    console.print("    ORBANDEL  93.02.15", true);
    frames_.take();
    for (int i = 0; i < operations; ++i) {
      step();
      frames_.take();
    }
    return std::move(frames_.all());
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::int16_t i16(int v) { return static_cast<std::int16_t>(v); }
  int depth() const { return static_cast<int>(vantwin::windows::WCOUNT); }

  std::string text(int max_length) {
    static constexpr std::string_view words[] = {"DATE",     "REVISION",  "MARKET",    "INDEX",
                                                 "12/31/92", "VANTRELLO", "03-01-1993"};
    std::string t;
    while (static_cast<int>(t.size()) < max_length && pick(0, 3) != 0) {
      if (!t.empty()) t += ' ';
      t += words[static_cast<std::size_t>(pick(0, 6))];
    }
    return t.substr(0, static_cast<std::size_t>(std::max(0, max_length)));
  }

  void open() {
    const int shadow = pick(0, 2);
    const int high = pick(3, 12), wide = pick(5, 50);
    const int row = pick(1, 25 - high - (shadow != 0 ? 1 : 0));
    const int col = shadow == 1 ? pick(3, 81 - wide) : pick(1, 80 - wide - (shadow == 2 ? 1 : 0));
    int attr = vantwin::windows::FNATTR(i16(pick(0, 15)), i16(pick(0, 7)));
    if (pick(0, 7) == 0) attr |= 0x80;  // one in eight blinks
    vantwin::windows::OPENWIN(i16(row), i16(col), i16(high), i16(wide), i16(attr), i16(pick(0, 6)), i16(shadow),
                              i16(pick(0, 1)));
  }

  // Text is kept inside the top window, as the library's callers keep it.
  void step() {
    const int n = depth();
    const int op = n == 0 ? 0 : n >= 8 ? 1 : pick(0, 7);
    const auto k = static_cast<std::size_t>(n);
    const int inside = n == 0 ? 0 : vantwin::windows::WWIDE[k] - 2, rows = n == 0 ? 0 : vantwin::windows::WHIGH[k] - 2;
    switch (op) {
      case 0:
      case 7: open(); break;
      case 1: vantwin::windows::CLOSEWIN(); break;
      case 2: vantwin::windows::WINPRINT(i16(pick(1, 6)), text(inside - 4)); break;
      case 3: vantwin::windows::CLEARWIN(); break;
      case 4: vantwin::windows::WINPRINTAT(i16(pick(1, rows)), 1, text(inside)); break;
      default: vantwin::windows::WINCENTER(i16(pick(1, rows)), text(inside)); break;
    }
  }

  std::mt19937 rng_{1993};
  Frames frames_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: record-frames DIR\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    bench::write_frames((dir / "startup.frames").string(), startup_call_by_call());
    bench::write_frames((dir / "startup-beam.frames").string(), startup_as_presented());
    bench::write_frames((dir / "churn.frames").string(), Churn().run(300));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "record-frames: %s\n", e.what());
    return 1;
  }
  return 0;
}
