#pragma once

#include <cstdint>
#include <string>

// Numbers as a paper prints them (APA style): two decimals, no zero before
// the full stop for what cannot exceed 1 (correlations, p), p with three
// decimals and "< .001" below, the minus sign U+2212.
namespace statistics::apa {

// ".50", "\u2212.30": a correlation, two decimals, no leading zero; more
// decimals where two would show a value inside (-1, 1) as 1 or -1 (".999").
std::string bounded(double value);
// "1.75", "\u22120.89", "0.20": any other statistic, two decimals.
std::string statistic(double value);
// "0.12", "0.0043": a variance or another small statistic, two decimals, or
// two significant digits where two decimals would show it as 0.00.
std::string small(double value);
// "p = .081", "p < .001", "p > .999"; with ", one-tailed" for a one-sided test.
std::string p(double value, bool oneSided = false);
// ", 95% CI [.26, .68]", each limit written by `number`; a one-sided
// interval says so: ", one-sided 95% CI [.04, 1.00]".
std::string interval(double level, double lower, double upper, std::string (*number)(double), bool oneSided = false);
// The percentage of a level or probability as its shortest decimal shows
// it: 0.95 gives "95", 0.999 gives "99.9".
std::string percent(double fraction);
std::string integer(std::int64_t value);
// A level as given, without the zero before the full stop: 0.05 gives ".05".
std::string shortest(double value);

}  // namespace statistics::apa
