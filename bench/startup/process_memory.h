#pragma once

#include <sys/types.h>

#include <string>

// Memory of a running process as the kernel reports it, in KiB; -1 when the
// figure cannot be read (the process is gone, or the kernel lacks the file).
struct ProcessMemory {
  long rssKiB = -1;  // VmRSS from /proc/<pid>/status
  long pssKiB = -1;  // Pss from /proc/<pid>/smaps_rollup: shared pages split between their users

  static ProcessMemory of(pid_t pid);
};
