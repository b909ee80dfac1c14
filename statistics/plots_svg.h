#pragma once

#include <string>
#include <string_view>

// The pieces of plots.cpp's SVG that the other pictures share (plots_bias.cpp).
namespace statistics::plots::svg {

// A coordinate or a length, to a hundredth of a pixel.
void appendNumber(std::string& out, double value);
// A value a mark stands for, as the data forms write it.
void appendValue(std::string& out, double value);
// Text inside an element or an attribute, as XML asks.
void appendEscaped(std::string& out, std::string_view text);
// At most how wide a text is at font size f in the pictures' font.
double textWidth(std::string_view text, double f, bool bold = false);
// A step of 1, 2, 2.5 or 5 times a power of ten, near range / count.
double niceStep(double range, int count);
// The number of decimals that show every tick of a step.
int stepDecimals(double step);
// A tick's label with that many decimals, the minus sign U+2212.
std::string tickLabel(double value, int decimals);

}  // namespace statistics::plots::svg
