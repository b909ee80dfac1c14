#pragma once

// A walk over JSON text that says whether it is well formed (RFC 8259: one
// value, strings with escapes and without control characters, numbers in
// JSON's shape), for the fuzz targets of the page's JSON answers: the page
// hands every answer to JSON.parse, which refuses the whole answer over one
// stray byte. Kept apart from statistics/json.h, the writer it checks.
#include <cstddef>
#include <string_view>

namespace fuzzing {

class JsonWalk {
 public:
  explicit JsonWalk(std::string_view text) : m_text(text) {}

  // Whether the text is one JSON value, with blanks around it at most.
  bool wellFormed() {
    skipBlanks();
    if (!value(0)) return false;
    skipBlanks();
    return m_at == m_text.size();
  }

 private:
  // Far deeper than any answer; only guards the walk's own stack.
  static constexpr int Deepest = 64;

  bool more() const { return m_at < m_text.size(); }
  char peek() const { return m_text[m_at]; }

  void skipBlanks() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++m_at;
  }

  bool word(std::string_view expected) {
    if (m_text.substr(m_at, expected.size()) != expected) return false;
    m_at += expected.size();
    return true;
  }

  bool digits() {
    const std::size_t first = m_at;
    while (more() && peek() >= '0' && peek() <= '9') ++m_at;
    return m_at > first;
  }

  bool number() {
    if (more() && peek() == '-') ++m_at;
    if (more() && peek() == '0') {
      ++m_at;
    } else if (!digits()) {
      return false;
    }
    if (more() && peek() == '.') {
      ++m_at;
      if (!digits()) return false;
    }
    if (more() && (peek() == 'e' || peek() == 'E')) {
      ++m_at;
      if (more() && (peek() == '+' || peek() == '-')) ++m_at;
      if (!digits()) return false;
    }
    return true;
  }

  bool string() {
    if (!more() || peek() != '"') return false;
    ++m_at;
    while (more()) {
      const auto c = static_cast<unsigned char>(m_text[m_at++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (!more()) return false;
      const char escaped = m_text[m_at++];
      if (escaped == 'u') {
        for (int i = 0; i < 4; ++i) {
          if (!more()) return false;
          const char h = m_text[m_at++];
          if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'))) return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }

  // `[` or `{` already seen: members or elements up to `close`.
  bool members(char close, bool named, int depth) {
    ++m_at;
    skipBlanks();
    if (more() && peek() == close) {
      ++m_at;
      return true;
    }
    while (true) {
      skipBlanks();
      if (named) {
        if (!string()) return false;
        skipBlanks();
        if (!more() || peek() != ':') return false;
        ++m_at;
        skipBlanks();
      }
      if (!value(depth + 1)) return false;
      skipBlanks();
      if (!more()) return false;
      const char next = m_text[m_at++];
      if (next == close) return true;
      if (next != ',') return false;
    }
  }

  bool value(int depth) {
    if (depth > Deepest || !more()) return false;
    switch (peek()) {
      case '{':
        return members('}', true, depth);
      case '[':
        return members(']', false, depth);
      case '"':
        return string();
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }

  std::string_view m_text;
  std::size_t m_at = 0;
};

inline bool wellFormedJson(std::string_view text) { return JsonWalk(text).wellFormed(); }

}  // namespace fuzzing
