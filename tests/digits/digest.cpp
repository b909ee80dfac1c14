// Prints the digest of every text the sweep writes. Built for each platform
// (natively, for Windows, for WebAssembly); their lines must be identical.
#include <cstdio>
#include <string>

#include "tests/digits/sweep.h"

int main() {
  digits::Digest digest;
  digits::sweep(digest);
  const std::string line = digits::digestLine(digest) + "\n";
  return std::fputs(line.c_str(), stdout) < 0 ? 1 : 0;
}
