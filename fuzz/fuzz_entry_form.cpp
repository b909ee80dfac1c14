// libFuzzer target for the conversion core. Input layout: two length bytes
// (each taken modulo 10), then the r text and the z text of those lengths
// (any bytes), then doubles, 8 bytes each, for Format. Every invariant that
// fails prints what it saw and aborts, which the fuzzer reports as a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/conversion_rules.h"
#include "conversion/entry_form.h"
#include "tests/conversion/recording_port.h"

namespace {

using namespace conversion;
using conversion::testing::RecordingPort;

// Prints with a precision of the detail's size, because a string_view need not end in a null
// character, and then aborts.
void require(bool holds, const char* what, std::string_view detail) {
  if (holds) return;
  std::fprintf(stderr, "invariant failed: %s [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Checks only the ASCII digits '0' to '9', with no locale involved.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "+12.345678", "-.500000": sign, integer digits without a leading zero (the
// z mask writes a lone "0", the r mask nothing), full stop, six digits.
bool hasMaskShape(const std::string& text, bool rMask) {
  // Eight characters is the shortest shape: a sign, a full stop and six digits. The full stop must
  // then sit seven from the end, so "-.500000" has it at index 1 and "+12.345678" at index 3.
  if (text.size() < 8 || (text[0] != '+' && text[0] != '-')) return false;
  const std::size_t point = text.size() - 7;
  if (text[point] != '.') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (i != point && !isDigit(text[i])) return false;
  }
  const std::string_view integer(text.data() + 1, point - 1);
  // An empty integer part is allowed only for the r mask, and a lone "0" only for the z mask. Any
  // other integer part must not start with a zero.
  if (integer.empty()) return rMask;
  if (integer == "0") return !rMask;
  return integer[0] != '0';
}

// True when every digit is '0', as in "-.000000"; characters that are not digits are ignored.
bool allZeroDigits(const std::string& text) {
  for (char c : text) {
    if (isDigit(c) && c != '0') return false;
  }
  return true;
}

void checkFormat(double value) {
  for (bool rMask : {false, true}) {
    const std::string text = Format(value, rMask ? RMask : ZMask);
    if (!std::isfinite(value)) {
      require(text == (std::isnan(value) ? "nan" : value > 0 ? "+inf" : "-inf"), "non-finite text", text);
      continue;
    }
    require(hasMaskShape(text, rMask), "mask shape", text);
    // A leading "-" is allowed only for a negative value whose text keeps some non-zero digit, so
    // a negative value that rounds to all zeros must show "+".
    require(text[0] == '+' || (value < 0 && !allZeroDigits(text)), "sign", text);
    require(value <= 0 || text[0] == '+', "positive sign", text);
    // A size below 9.9999995 rounds to at most 9.999999, which is one integer digit: a sign, that
    // digit, a full stop and six digits make at most 9 characters.
    if (!rMask && std::fabs(value) < 9.9999995) require(text.size() <= 9, "z text length", text);
    // Only sizes below 1e6 are checked. Reading the text back must land within half the sixth
    // decimal (plus a little slack), and formatting that read-back value again must give the same
    // text.
    if (std::fabs(value) < 1e6) {
      const double readBack = Val(text);
      require(std::fabs(readBack - value) <= 5e-7 + 1e-9, "read back", text);
      require(Format(readBack, rMask ? RMask : ZMask) == text, "fixed point", text);
    }
  }
}

void checkKeyFilter(const std::string& key) {
  RecordingPort port;
  port.rText = "r";
  port.zText = "z";
  EntryForm form(port);
  // A true result means the key was refused. An empty key gets code -1, which is refused. The
  // codes 45 to 57 are '-' through '9' in ASCII, and 8 and 9 are backspace and tab.
  const bool refused = form.rEdit_KeyDown(key);
  const int code = key.empty() ? -1 : static_cast<unsigned char>(key[0]);
  const bool accepted = (code >= 45 && code <= 57) || code == 8 || code == 9;
  require(refused != accepted, "key filter answer", key);
  // Exactly one step is logged: an accepted key empties the z field, and a refused one beeps.
  require(port.log.size() == 1 && port.log[0] == (accepted ? "set z:" : "beep"), "key filter effect", key);
}

void checkCalculate(const std::string& rBefore, const std::string& zBefore) {
  RecordingPort port;
  port.rText = rBefore;
  port.zText = zBefore;
  port.descriptionVisible = true;
  EntryForm form(port);
  form.CalcBtn_Action();

  require(!port.descriptionVisible && !port.log.empty() && port.log[0] == "describe:hidden", "description hidden",
          rBefore);
  const std::string message = "message:" + std::string(RangeMessage);
  if (rBefore.empty() && zBefore.empty()) {
    require(port.log.size() == 2 && port.log[1] == "beep", "both empty: beep only", "");
    return;
  }

  // When the message appears, from the rules step by step.
  double r = Val(rBefore);
  const std::string zRead = RConvertible(r) ? Format(ZFromR(r), ZMask) : zBefore;
  const double z = Val(zRead);
  if (ZConvertible(z)) r = RFromZ(z);
  const bool messageExpected = ROutOfRange(r);

  int messages = 0, zWrites = 0, rWrites = 0;
  for (const std::string& entry : port.log) {
    require(entry != "beep", "no beep with text", rBefore + "|" + zBefore);
    messages += entry == message;
    if (entry.rfind("set z:", 0) == 0) {
      ++zWrites;
      const std::string text = entry.substr(6);
      const double written = Val(text);
      if (std::fabs(written) < 9.9999995) require(text.size() <= 9, "z text longer than 9", text);
      // A z text is checked against the z converted from the typed r.
      require(std::fabs(written - ZFromR(Val(rBefore))) <= 5e-7 + 1e-12, "z text reads back", text);
    } else if (entry.rfind("set r:", 0) == 0) {
      ++rWrites;
      const std::string text = entry.substr(6);
      require(text.size() <= 8, "r text longer than 8", text);
      // An r text is checked against the z field as it stands after Calculate.
      require(std::fabs(Val(text) - RFromZ(Val(port.zText))) <= 5e-7 + 1e-12, "r text reads back", text);
    }
  }
  require(zWrites <= 1 && rWrites <= 1, "each field written at most once", rBefore + "|" + zBefore);
  require(messages == (messageExpected ? 1 : 0), "message when out of range", rBefore + "|" + zBefore);
  if (messageExpected) require(port.log.back() == message, "message is the last step", rBefore + "|" + zBefore);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Example: bytes {13, 4, a, b, c} give r "abc" and an empty z text, because take never reads
  // past the end of the input.
  const std::size_t rLength = size > 0 ? data[0] % 10 : 0;
  const std::size_t zLength = size > 1 ? data[1] % 10 : 0;
  std::size_t offset = size > 2 ? 2 : size;
  auto take = [&](std::size_t length) {
    length = length < size - offset ? length : size - offset;
    std::string text(reinterpret_cast<const char*>(data + offset), length);
    offset += length;
    return text;
  };
  const std::string rText = take(rLength);
  const std::string zText = take(zLength);

  checkKeyFilter(rText);
  checkCalculate(rText, zText);
  // Only whole 8-byte doubles are read; fewer than 8 bytes left over are ignored.
  for (; size - offset >= sizeof(double); offset += sizeof(double)) {
    double value;
    std::memcpy(&value, data + offset, sizeof value);
    checkFormat(value);
  }
  return 0;
}
