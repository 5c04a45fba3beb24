// SPDX-License-Identifier: MIT
// slow-link MS HOST PORT: a link of MS each way, as an SSH client's proxy
// command: what comes on standard input goes to HOST:PORT, and what comes
// back to standard output, each chunk held MS after it was read, in order.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Direction {
  int from, to;
  bool open = true;
  std::deque<std::pair<Clock::time_point, std::string>> held;
};

bool write_all(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: slow-link MS HOST PORT\n");
    return 2;
  }
  const auto delay = std::chrono::milliseconds(std::atoi(argv[1]));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[3])));
  const int link = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::inet_pton(AF_INET, argv[2], &address.sin_addr) != 1 ||
      ::connect(link, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::perror("slow-link: connect");
    return 1;
  }
  Direction directions[] = {{STDIN_FILENO, link, true, {}}, {link, STDOUT_FILENO, true, {}}};
  for (;;) {
    const auto now = Clock::now();
    int wait = -1;
    pollfd p[2];
    for (int i = 0; i < 2; ++i) {
      Direction& d = directions[i];
      while (!d.held.empty() && d.held.front().first <= now) {
        if (!write_all(d.to, d.held.front().second)) return 0;
        d.held.pop_front();
      }
      if (!d.held.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(d.held.front().first - now).count();
        wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
      }
      if (!d.open && d.held.empty()) return 0;  // one side ended, and all it sent has gone on
      p[i] = {d.open ? d.from : -1, POLLIN, 0};
    }
    if (::poll(p, 2, wait) < 0 && errno != EINTR) return 1;
    for (int i = 0; i < 2; ++i) {
      if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        directions[i].open = false;
        continue;
      }
      directions[i].held.emplace_back(Clock::now() + delay, std::string(buffer, static_cast<std::size_t>(n)));
    }
  }
}
