#include "process_memory.h"

#include <charconv>
#include <fstream>
#include <string_view>

namespace {

// The number after "<key>:" in a /proc file of "Key:   1234 kB" lines.
long readKiB(const std::string& path, std::string_view key) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ':') {
      const char* first = line.data() + key.size() + 1;
      const char* last = line.data() + line.size();
      while (first != last && (*first == ' ' || *first == '\t')) ++first;
      long value = -1;
      std::from_chars(first, last, value);
      return value;
    }
  }
  return -1;
}

}  // namespace

ProcessMemory ProcessMemory::of(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/";
  ProcessMemory memory;
  memory.rssKiB = readKiB(folder + "status", "VmRSS");
  memory.pssKiB = readKiB(folder + "smaps_rollup", "Pss");
  return memory;
}
