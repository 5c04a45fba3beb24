// SPDX-License-Identifier: MIT
#include "bench/frames.hpp"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace bench {
namespace {

// Eight bytes of signature, two each for columns and rows, four for the frame count.
constexpr std::size_t header_size = 16;
// 80 * 25 cells of two bytes make 4000; cursor row, column, visibility and a zero byte follow.
constexpr std::size_t frame_size = 4004;

unsigned little(const unsigned char* p, int bytes) {
  unsigned v = 0;
  // Goes from the last byte down, so the first ends up lowest: 0x50 0x00 reads as 80.
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void put_little(std::vector<unsigned char>& out, unsigned value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

std::vector<vantwin::platform::Page> read_frames(const std::string& path) {
  // Opened at the end so that tellg gives the size; the seek back to 0 must come before the read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<unsigned char> data(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // The size is tested first, so neither the signature comparison nor the header fields below read
  // past a short file.
  if (data.size() < header_size || std::memcmp(data.data(), "CELLFRM1", 8) != 0)
    throw std::runtime_error(path + " is not a frame file");
  const unsigned count = little(&data[12], 4);
  // The size must match exactly, for example 16 + 2 * 4004 = 8024 bytes for two frames. This keeps
  // each offset in the loop below inside the data.
  if (little(&data[8], 2) != 80 || little(&data[10], 2) != 25 || data.size() != header_size + frame_size * count)
    throw std::runtime_error(path + " has the wrong size");
  std::vector<vantwin::platform::Page> frames(count);
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char* f = &data[header_size + frame_size * i];
    std::memcpy(frames[i].cells.data(), f, frames[i].cells.size());
    frames[i].cursor_row = f[4000];
    frames[i].cursor_column = f[4001];
    frames[i].cursor_visible = f[4002] != 0;
  }
  return frames;
}

void write_frames(const std::string& path, const std::vector<vantwin::platform::Page>& frames) {
  // The order of these pushes is the file layout: read_frames finds the fields by fixed offsets,
  // so a change here needs the same change there.
  std::vector<unsigned char> data = {'C', 'E', 'L', 'L', 'F', 'R', 'M', '1'};
  put_little(data, vantwin::platform::page_columns, 2);
  put_little(data, vantwin::platform::page_rows, 2);
  put_little(data, static_cast<unsigned>(frames.size()), 4);
  for (const vantwin::platform::Page& page : frames) {
    data.insert(data.end(), page.cells.begin(), page.cells.end());
    data.push_back(static_cast<unsigned char>(page.cursor_row));
    data.push_back(static_cast<unsigned char>(page.cursor_column));
    data.push_back(page.cursor_visible ? 1 : 0);
    // Fills the frame to 4004 bytes; the reader skips it.
    data.push_back(0);
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Flushing brings out buffered write errors before the check; a file that failed to open is
  // caught here too.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace bench
