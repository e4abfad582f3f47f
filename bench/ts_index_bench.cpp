// How long reading a transport stream's frames takes (read_ts_index, one pass
// over the whole file) against `cat FILE > /dev/null`, which reads the file
// and does nothing else, from a cold page cache and from a warm one. The file's
// pages are dropped from the cache with posix_fadvise, so the rest of the
// machine keeps its cache; where that leaves pages behind, the whole cache is
// dropped, and where that is not allowed, only the warm figures are given.
// Usage: ts_index_bench FILE [rounds], default 3; bench/ts_index.sh makes a
// three-hour file and runs it.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarnwick/media/ts_index.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return fmt::format("{} {} {}", one, five, fifteen);
}

/// How many of the file's pages are in the page cache.
std::size_t resident_pages(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return 0;
  const long page = ::sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> pages((static_cast<std::size_t>(size) + page - 1) / page);
  std::size_t resident = 0;
  if (::mincore(map, static_cast<std::size_t>(size), pages.data()) == 0) {
    resident = static_cast<std::size_t>(std::ranges::count_if(pages, [](unsigned char p) { return p & 1; }));
  }
  ::munmap(map, static_cast<std::size_t>(size));
  return resident;
}

/// Takes the file out of the page cache; false when it cannot be done.
bool evict(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  if (resident_pages(file) == 0) return true;
  ::sync();
  std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
  return resident_pages(file) == 0;
}

double seconds_of(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void cat(const std::string& file) {
  if (std::system(fmt::format("cat '{}' > /dev/null", file).c_str()) != 0) {
    std::fprintf(stderr, "cat %s failed\n", file.c_str());
    std::exit(1);
  }
}

/// The number of frames read_ts_index gives.
std::size_t read_index(const std::string& file) {
  auto source = tarnwick::FileSource::open(file);
  if (!source) {
    std::fprintf(stderr, "%s\n", source.error().display().c_str());
    std::exit(1);
  }
  auto read = tarnwick::read_ts_index(*source, file);
  if (!read) {
    std::fprintf(stderr, "%s\n", read.error().display().c_str());
    std::exit(1);
  }
  return read->frames.size();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ts_index_bench FILE [rounds]\n");
    return 2;
  }
  const std::string file = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  fmt::print("{}: {:.0f} MiB; load average at the start {}\n", file,
             static_cast<double>(std::filesystem::file_size(file)) / (1 << 20), load_average());

  std::vector<double> cold_cat, cold_index, warm_cat, warm_index;
  std::size_t frames = 0;
  bool cold = true;
  for (int round = 0; round < rounds; ++round) {
    // The two cold runs in turns, so a slow moment of the disk falls on either.
    if (cold && (cold = evict(file))) cold_cat.push_back(seconds_of([&] { cat(file); }));
    if (cold && (cold = evict(file))) cold_index.push_back(seconds_of([&] { frames = read_index(file); }));
    cat(file);
    warm_cat.push_back(seconds_of([&] { cat(file); }));
    warm_index.push_back(seconds_of([&] { frames = read_index(file); }));
  }
  fmt::print("{} frames; median of {} rounds; load average at the end {}\n", frames, rounds, load_average());
  if (cold) {
    fmt::print("cold: cat {:.3f} s, read_ts_index {:.3f} s, ratio {:.2f}\n", median(cold_cat), median(cold_index),
               median(cold_index) / median(cold_cat));
  } else {
    fmt::print("cold: not measured, the file's pages could not be dropped from the cache\n");
  }
  fmt::print("warm: cat {:.3f} s, read_ts_index {:.3f} s, ratio {:.2f}\n", median(warm_cat), median(warm_index),
             median(warm_index) / median(warm_cat));
  return 0;
}
