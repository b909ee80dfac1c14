// libFuzzer target for the statistics view's request reader: the input
// bytes are the address's fragment ("test?R=0.5&N=50"), answered as the page
// asks, at a width and text size chosen by the input's length. The answer
// must be one well-formed JSON object with its problems, and a picture's
// pixel attributes must be plain numbers of a sensible length. Every
// invariant that fails prints what it saw and aborts, which the fuzzer
// reports as a finding.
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

// The picture's attributes of pixels: digits, one full stop, a minus sign,
// the commas and spaces of a list, and no number longer than a coordinate
// on any screen has (a non-finite value would come out as a page of
// digits).
void checkPixels(std::string_view svg) {
  static constexpr std::string_view Names[] = {" x=\"", " y=\"", " x1=\"", " y1=\"", " x2=\"", " y2=\"", " width=\"",
                                               " height=\"", " cx=\"", " cy=\"", " r=\"", " points=\"", " viewBox=\"",
                                               " font-size=\""};
  for (const std::string_view name : Names) {
    for (std::size_t at = svg.find(name); at != std::string_view::npos; at = svg.find(name, at + 1)) {
      const std::size_t first = at + name.size();
      const std::size_t end = svg.find('"', first);
      require(end != std::string_view::npos, "an attribute ends", svg.substr(at, 80));
      std::size_t run = 0;
      for (std::size_t i = first; i < end; ++i) {
        const char c = svg[i];
        if (c == ',' || c == ' ') {
          run = 0;
          continue;
        }
        require((c >= '0' && c <= '9') || c == '.' || c == '-', "a pixel attribute holds only numbers",
                svg.substr(at, end - at + 1));
        require(++run <= 12, "a coordinate of sensible length", svg.substr(at, end - at + 1));
      }
    }
  }
}

// The "picture" member's text, still escaped as JSON: enough for the checks
// above, which look at no character JSON escapes.
std::string_view pictureIn(std::string_view answer) {
  constexpr std::string_view Key = "\"picture\":\"";
  const std::size_t at = answer.find(Key);
  if (at == std::string_view::npos) return {};
  const std::size_t first = at + Key.size();
  std::size_t end = first;
  while (end < answer.size() && answer[end] != '"') end += answer[end] == '\\' ? 2 : 1;
  return answer.substr(first, end - first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view request(reinterpret_cast<const char*>(data), size);
  // The page asks at its width (at least 200) and the reader's text size.
  static constexpr double Widths[] = {200, 320, 360, 800, 1400};
  static constexpr double Fonts[] = {16, 12, 32};
  const statistics::plots::Size at{Widths[size % 5], Fonts[size / 5 % 3]};
  const std::string answer = statistics::answerJson(request, at);
  require(fuzzing::wellFormedJson(answer), "the answer is well-formed JSON", answer);
  require(answer.rfind("{\"command\":", 0) == 0, "the answer is an object, the command first", answer);
  require(answer.find(",\"problems\":[") != std::string::npos && answer.size() >= 2 &&
              answer.compare(answer.size() - 2, 2, "]}") == 0,
          "the answer ends with its problems", answer);
  const std::string_view picture = pictureIn(answer);
  if (!picture.empty()) {
    require(picture.rfind("<svg ", 0) == 0 && picture.size() >= 6 && picture.substr(picture.size() - 6) == "</svg>",
            "the picture is one SVG element", picture.substr(0, 200));
    checkPixels(picture);
  }
  return 0;
}
