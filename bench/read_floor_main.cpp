// tolvex-bench-floor: the plain-read floor of a run's reads. It reads again the byte ranges
// a run read (a trace of the read-trace shim), file by file in the same order, each range
// through one open and one reused buffer, until it has read as many bytes as the run did
// (its rchar); a trace that covers less is read again from its start to make up the rest.
//   tolvex-bench-floor TRACE BYTES REPEATS [--on FROM=TO] [FROM=TO...]
// With --on, a traced path under FROM is read under TO where TO holds it: the floor is
// measured on that tree (a board laid for a timed run), and its pages are left as the
// floor's passes leave them. A traced path that is not found so, or no longer exists (a
// request deleted by the run), is looked for with its leading FROM replaced by the TO of
// each further FROM=TO (the board as laid). A first pass warms the caches (its time is
// first_wall); up to REPEATS passes are then timed, fewer once a second has been timed; it
// prints key=value lines, times in seconds to the microsecond (medians).

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr double kEnoughSeconds = 1.0;

struct Range {
  std::string path;
  std::int64_t offset = 0;
  std::int64_t count = 0;
};

struct Times {
  double wall = 0, user = 0, sys = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

std::int64_t ReadRange(const Range& range, std::int64_t count, std::vector<char>& buffer) {
  int fd = ::open(range.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::int64_t done = 0;
  while (done < count) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(count - done, static_cast<std::int64_t>(buffer.size())));
    ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(range.offset + done));
    if (n <= 0) break;
    done += n;
  }
  ::close(fd);
  return done;
}

// One pass: the ranges in order, round again until `target` bytes are read.
std::int64_t Pass(const std::vector<Range>& ranges, std::int64_t target, std::vector<char>& buffer) {
  std::int64_t total = 0;
  while (total < target) {
    std::int64_t before = total;
    for (const Range& range : ranges) {
      if (total >= target) break;
      total += ReadRange(range, std::min(range.count, target - total), buffer);
    }
    if (total == before) break;  // nothing readable at all
  }
  return total;
}

Times Timed(const std::vector<Range>& ranges, std::int64_t target, std::vector<char>& buffer, std::int64_t* read) {
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  auto start = std::chrono::steady_clock::now();
  *read = Pass(ranges, target, buffer);
  auto stop = std::chrono::steady_clock::now();
  ::getrusage(RUSAGE_SELF, &after);
  return {std::chrono::duration<double>(stop - start).count(), Seconds(after.ru_utime) - Seconds(before.ru_utime),
          Seconds(after.ru_stime) - Seconds(before.ru_stime)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: tolvex-bench-floor TRACE BYTES REPEATS [FROM=TO...]\n";
    return 2;
  }
  std::int64_t target = std::stoll(argv[2]);
  int repeats = std::max(1, std::stoi(argv[3]));
  std::vector<std::pair<std::string, std::string>> moves;
  std::pair<std::string, std::string> on;
  for (int i = 4; i < argc; ++i) {
    const bool is_on = std::string(argv[i]) == "--on" && i + 1 < argc;
    if (is_on) ++i;
    std::string move = argv[i];
    std::size_t eq = move.find('=');
    if (eq == std::string::npos) {
      std::cerr << "tolvex-bench-floor: " << move << " is not FROM=TO\n";
      return 2;
    }
    std::pair<std::string, std::string> pair{move.substr(0, eq), move.substr(eq + 1)};
    if (is_on) {
      on = std::move(pair);
    } else {
      moves.push_back(std::move(pair));
    }
  }

  std::ifstream trace(argv[1]);
  if (!trace) {
    std::cerr << "tolvex-bench-floor: cannot read " << argv[1] << "\n";
    return 2;
  }
  std::vector<Range> ranges;
  std::unordered_map<std::string, std::string> found;  // traced path -> path to read
  std::int64_t traced = 0, missing = 0;
  std::string line;
  while (std::getline(trace, line)) {
    std::istringstream fields(line);
    Range range;
    fields >> range.offset >> range.count;
    std::getline(fields >> std::ws, range.path);
    if (!fields && range.path.empty()) continue;
    traced += range.count;
    auto known = found.find(range.path);
    if (known == found.end()) {
      std::string use;
      if (!on.first.empty() && range.path.rfind(on.first, 0) == 0 &&
          ::access((on.second + range.path.substr(on.first.size())).c_str(), R_OK) == 0) {
        use = on.second + range.path.substr(on.first.size());
      } else if (::access(range.path.c_str(), R_OK) == 0) {
        use = range.path;
      } else {
        for (const auto& [from, to] : moves) {
          if (range.path.rfind(from, 0) != 0) continue;
          std::string moved = to + range.path.substr(from.size());
          if (::access(moved.c_str(), R_OK) == 0) {
            use = moved;
            break;
          }
        }
      }
      known = found.emplace(range.path, use).first;
    }
    if (known->second.empty()) {
      missing += range.count;
      continue;
    }
    range.path = known->second;
    ranges.push_back(std::move(range));
  }

  std::vector<char> buffer(kBufferSize);
  std::int64_t read = 0;
  const Times first = Timed(ranges, target, buffer, &read);  // warms the caches
  std::vector<double> wall, user, sys;
  // Passes of seconds vary little: one is enough, and the bench is spared the rest.
  double timed = 0;
  for (int i = 0; i < repeats && (i == 0 || timed < kEnoughSeconds); ++i) {
    Times t = Timed(ranges, target, buffer, &read);
    timed += t.wall;
    wall.push_back(t.wall);
    user.push_back(t.user);
    sys.push_back(t.sys);
  }
  std::printf("ranges=%zu\ntraced_bytes=%lld\nmissing_bytes=%lld\nfloor_bytes=%lld\nbuffer=%zu\n"
              "first_wall=%.6f\nfloor_wall=%.6f\nfloor_user=%.6f\nfloor_sys=%.6f\nfloor_repeats=%d\n",
              ranges.size(), static_cast<long long>(traced), static_cast<long long>(missing),
              static_cast<long long>(read), kBufferSize, first.wall, Median(wall), Median(user), Median(sys),
              static_cast<int>(wall.size()));
  return read == target ? 0 : 1;
}
