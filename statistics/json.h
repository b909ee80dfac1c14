#pragma once

#include <string>
#include <string_view>

// A small JSON writer for what the page asks of the statistics: strings
// escaped as JSON asks, the rest written by the callers through
// conversion/number_text.
namespace statistics::json {

// `text` as a JSON string, quotes included.
inline void appendString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      constexpr char Hex[] = "0123456789abcdef";
      out += "\\u00";
      out += Hex[byte >> 4];
      out += Hex[byte & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

// "name": (with a comma first unless it is the first member).
inline void appendKey(std::string& out, std::string_view name, bool& first) {
  if (!first) out += ',';
  first = false;
  appendString(out, name);
  out += ':';
}

}  // namespace statistics::json
