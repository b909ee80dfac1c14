// The floor of r2z: what any program must do to turn a column of r into a
// column of z with six decimals, and nothing more. Reads standard input in
// large blocks, reads each line as a decimal, takes atanh, writes six
// decimals, and writes in large blocks. No rule of the window, no message,
// no check beyond what reading needs: quenmar-cli r2z is measured against
// it (bench/cli/r2z_speed.sh).
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "conversion/number_text.h"

int main() {
  std::string in(1 << 20, '\0');
  std::string out;
  out.reserve(1 << 21);
  std::string partial;
  const auto answer = [&](const char* first, const char* last) {
    double r = 0;
    conversion::readDecimal(first + (first < last && *first == '-'), last, r);
    if (first < last && *first == '-') r = -r;
    const double z = std::atanh(r);
    if (z < 0) out += '-';
    char digits[32];
    out.append(digits, conversion::writeFixed(digits, std::end(digits), std::fabs(z), 6).ptr);
    out += '\n';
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
    }
    if (out.size() >= (1 << 20)) {
      if (write(1, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return 1;
      out.clear();
    }
  }
  if (!partial.empty()) answer(partial.data(), partial.data() + partial.size());
  return write(1, out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
}
