// The span summary line of the all-sources betweenness kernel.

#include <cerrno>
#include <charconv>
#include <cstring>
#include <unistd.h>

#include "algorithms/centrality/betweenness.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Milliseconds with three digits after the point, in the C locale's form whatever the locale.
void append_ms(std::string& out, unsigned __int128 ns) {
  // Even the largest 128-bit count needs 33 digits, a point and three decimals, so the conversion
  // always fits. 1234567 ns prints as 1.235.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(ns) / 1000000.0, std::chars_format::fixed, 3);
  out.append(buf, r.ptr);
}

}  // namespace

// Only fixed keys and numbers go in, so nothing needs escaping; the newline ends the record.
std::string betweenness_span_line(const BetweennessSpans& s) {
  std::string out = "{\"perf.profile.span_summary\":true,\"algo\":\"brandes_betweenness\",\"n\":";
  out += std::to_string(s.n);
  out += ",\"edges_scanned\":";
  out += std::to_string(s.edges_scanned);
  out += ",\"bfs_phase_ms\":";
  append_ms(out, s.bfs_ns);
  out += ",\"accum_phase_ms\":";
  append_ms(out, s.accum_ns);
  out += ",\"alloc_phase_ms\":";
  append_ms(out, s.alloc_ns);
  out += "}\n";
  return out;
}

void write_span_line(int fd, std::string_view line) {
  std::size_t done = 0;
  while (done < line.size()) {
    // A write may take only part of the line, so each round resumes at done.
    const ssize_t w = ::write(fd, line.data() + done, line.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A zero-byte write sets no errno and could repeat forever, so it is reported as EIO. errno
      // is saved before the message is built, since later calls may change it.
      const int e = w < 0 ? errno : EIO;
      qvx::throw_error(ErrorKind::OS, std::string("[Errno ") + std::to_string(e) + "] " + std::strerror(e) +
                                          ": writing the span summary to standard error");
    }
    done += static_cast<std::size_t>(w);
  }
}

}  // namespace qvx::algo
