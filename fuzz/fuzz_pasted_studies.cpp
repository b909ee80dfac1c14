// libFuzzer target for the reader of a table of studies pasted into the
// statistics view: the input bytes are the pasted text. The rows must be one
// well-formed JSON array of {"label", "r", "n"} objects, no more of them
// than the text has lines. Every invariant that fails prints what it saw
// and aborts, which the fuzzer reports as a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/json_check.h"
#include "statistics/request.h"

namespace {

void require(bool holds, const char* what, std::string_view detail) {
  if (holds) return;
  std::fprintf(stderr, "invariant failed: %s [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// How many times `part` occurs in `text`. Inside a JSON string every quote
// follows a backslash, so a part with a quote after another character is
// found only where the reader wrote it.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view pasted(reinterpret_cast<const char*>(data), size);
  const std::string rows = statistics::pastedStudiesJson(pasted);
  require(fuzzing::wellFormedJson(rows), "the rows are well-formed JSON", rows);
  require(rows.front() == '[' && rows.back() == ']', "the rows are an array", rows);
  const std::size_t made = occurrences(rows, "{\"label\":");
  require(made == occurrences(rows, ",\"r\":") && made == occurrences(rows, ",\"n\":"),
          "each row has its label, r and N", rows);
  const auto lines = static_cast<std::size_t>(std::count(pasted.begin(), pasted.end(), '\n')) + 1;
  require(made <= lines, "no more rows than lines", rows);
  return 0;
}
