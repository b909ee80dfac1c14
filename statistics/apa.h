#pragma once

#include <cstdint>
#include <string>

// Numbers as a paper prints them (APA style): two decimals, no zero before
// the full stop for what cannot exceed 1 (correlations, p), p with three
// decimals and "< .001" below, the minus sign U+2212.
namespace statistics::apa {

// ".50", "\u2212.30": a correlation, two decimals, no leading zero.
std::string bounded(double value);
// "1.75", "\u22120.89", "0.20": any other statistic, two decimals.
std::string statistic(double value);
// "p = .081", "p < .001", "p > .999".
std::string p(double value);
// The percentage of a level or probability as its shortest decimal shows
// it: 0.95 gives "95", 0.999 gives "99.9".
std::string percent(double fraction);
std::string integer(std::int64_t value);
// A level as given, without the zero before the full stop: 0.05 gives ".05".
std::string shortest(double value);

}  // namespace statistics::apa
