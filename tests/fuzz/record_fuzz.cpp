// SPDX-License-Identifier: MIT
// Fuzzes the record reader with arbitrary file contents against a model of
// its rules: the same field, or error 62 exactly where the model has none.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <vantwin/platform/error.hpp>
#include <vantwin/platform/files/files.hpp>

namespace {

std::string path;

// The rules, written the plain way: the first field or none.
std::optional<std::string> model(std::string bytes) {
  const auto eof = bytes.find('\x1a');
  if (eof != std::string::npos) bytes.resize(eof);
  std::size_t i = bytes.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  std::size_t end;
  if (bytes[i] == '"') {
    ++i;
    end = bytes.find('"', i);
  } else {
    end = bytes.find_first_of(",\r\n", i);
  }
  if (end == std::string::npos) return std::nullopt;
  return bytes.substr(i, std::min<std::size_t>(end - i, 255));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string name = (std::filesystem::temp_directory_path() / "vant-record-fuzz-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  ::close(fd);
  path = name;
  std::atexit([] { ::unlink(path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace files = vantwin::platform::files;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::optional<std::string> field;
  try {
    files::open_for_reading(1, path);
    field = files::read_field(1);
  } catch (const vantwin::platform::Error& e) {
    if (e.number() != 62) std::abort();
  }
  files::close_all();
  if (field != model(bytes)) std::abort();
  return 0;
}
