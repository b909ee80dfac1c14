// The floor of r2z: what any program must do to turn a column of r into a
// column of z with six decimals, and nothing more. Reads standard input in
// large blocks, reads each line as a decimal, takes atanh, writes six
// decimals from the rounded millionths, and writes in large blocks. No rule
// of the window, no message, no check beyond what reading needs, no exact
// rounding: quenmar-cli r2z is measured against it (bench/cli/r2z_speed.sh).
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <string>

#include "conversion/number_text.h"

int main() {
  std::string in(1 << 20, '\0');
  // Room for a full block of output and one more line.
  std::string out((1 << 20) + 64, '\0');
  char* o = out.data();
  std::string partial;
  const auto answer = [&](const char* first, const char* last) {
    double r = 0;
    conversion::readDecimal(first + (first < last && *first == '-'), last, r);
    if (first < last && *first == '-') r = -r;
    // atanh as one logarithm: glibc's own atanh takes twice as long.
    const double z = 0.5 * std::log((1 + r) / (1 - r));
    // Six decimals from the rounded millionths, digits by hand: quick, and
    // right but for the rare product that rounds the other way.
    const auto units = static_cast<std::uint64_t>(std::fabs(z) * 1e6 + 0.5);
    auto whole = units / 1000000;
    auto decimals = static_cast<std::uint32_t>(units % 1000000);
    if (z < 0) *o++ = '-';
    char digits[20];
    char* d = std::end(digits);
    do {
      *--d = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    o = std::copy(d, std::end(digits), o);
    *o++ = '.';
    for (int i = 5; i >= 0; --i, decimals /= 10) o[i] = static_cast<char>('0' + decimals % 10);
    o[6] = '\n';
    o += 7;
  };
  const auto flush = [&] {
    const auto size = static_cast<std::size_t>(o - out.data());
    o = out.data();
    return write(1, out.data(), size) == static_cast<ssize_t>(size);
  };
  ssize_t got = 0;
  while ((got = read(0, in.data(), in.size())) > 0) {
    const char* p = in.data();
    const char* const end = p + got;
    while (p < end) {
      const char* const line = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (line == nullptr) {
        partial.append(p, end);
        break;
      }
      if (!partial.empty()) {
        partial.append(p, line);
        answer(partial.data(), partial.data() + partial.size());
        partial.clear();
      } else {
        answer(p, line);
      }
      p = line + 1;
      if (o - out.data() >= (1 << 20) && !flush()) return 1;
    }
  }
  if (!partial.empty()) answer(partial.data(), partial.data() + partial.size());
  return flush() ? 0 : 1;
}
