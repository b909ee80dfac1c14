#pragma once

#include <cstddef>
#include <string>

// Reference implementations the conversion tests compare against. They share
// no code with the conversion library.
namespace conversion::testing {

// The largest magnitude ReferenceFormat handles.
inline constexpr double ReferenceFormatLimit = 1e12;

// `value` written with six decimals from its exact binary value, rounded half
// away from zero by integer arithmetic on the mantissa and exponent; "+" for
// a zero result, integer part omitted for a zero integer with the r mask.
// Only for |value| < ReferenceFormatLimit.
std::string ReferenceFormat(double value, bool rMask);

// The C library's reading of `text` in the "C" locale, whatever the process
// locale; `consumed` receives the number of characters read.
double CLocaleStrtod(const std::string& text, std::size_t* consumed = nullptr);

// "0x1.8p-1 (0.75)": exact bits and a readable decimal for failure messages.
std::string Describe(double value);

}  // namespace conversion::testing
