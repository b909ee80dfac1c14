#include "cli/answers.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <map>
#include <ostream>

#include "cli/readers.h"
#include "conversion/conversion_rules.h"

namespace cli {

using conversion::Format;
using conversion::RMask;
using conversion::ZMask;

namespace {

constexpr char TotalTooLarge[] = "the total N is too large";
constexpr char NotOneSample[] = "the correlations cannot come from one sample: their matrix is not positive definite";

std::string averageText(const Average& average) {
  return Format(average.r, RMask) + " " + intervalText(average.interval) + " " +
         decimalString(static_cast<std::uint64_t>(average.totalN));
}

std::string randomAverageText(const RandomEffectsAverage& result) {
  return averageText(result.average) + " " + Format(result.q, ZMask) + " " +
         decimalString(static_cast<std::uint64_t>(result.df)) + " " + pText(result.p) + " " +
         Format(result.iSquared, ZMask) + " " + Format(result.tauSquared, ZMask);
}

std::string tTestText(const TTest& test) {
  return Format(test.t, ZMask) + " " + decimalString(static_cast<std::uint64_t>(test.df)) + " " + pText(test.p);
}

std::string zTestText(const ZTest& test) { return Format(test.z, ZMask) + " " + pText(test.p); }

std::string sampleSizeText(const SampleSize& size) {
  return decimalString(static_cast<std::uint64_t>(size.n)) + " " + pText(size.power);
}

// The pairs of standard input, one "R N" a line, handed to `add` in order.
// Empty lines at the end of the input end it, as for other text tools; any
// other line that is not a pair is named. Returns the status so far.
int readPairLines(std::istream& in, std::ostream& out, std::ostream& err, const std::function<bool(Sample)>& add) {
  int status = StatusClean;
  std::uint64_t number = 0;
  std::vector<std::uint64_t> emptyLines;  // not yet known to be at the end
  std::string line;
  while (std::getline(in, line)) {
    ++number;
    if (trimmed(line).empty()) {
      emptyLines.push_back(number);
      continue;
    }
    for (const std::uint64_t empty : emptyLines) reportLine(empty, "not a pair \"R N\"", "", out, err);
    if (!emptyLines.empty()) status = StatusMessages;
    emptyLines.clear();
    SampleReading reading = pairLineIn(line);
    if (reading.problem.empty() && !add(reading.sample)) reading.problem = TotalTooLarge;
    if (!reading.problem.empty()) {
      reportLine(number, reading.problem, line, out, err);
      status = StatusMessages;
    }
  }
  return status;
}

// Adds n to a total unless the total would leave std::int64_t.
bool addToTotal(std::int64_t& total, std::int64_t n) {
  if (total > std::numeric_limits<std::int64_t>::max() - n) return false;
  total += n;
  return true;
}

}  // namespace

std::string pText(double p) {
  if (p < 0.000001) return "<.000001";
  return Format(p, RMask).substr(1);
}

std::string intervalText(Interval interval) {
  return Format(interval.lower, RMask) + " " + Format(interval.upper, RMask);
}

std::string correlationTestText(Sample sample, double rho0, Alternative alternative) {
  if (rho0 == 0) return tTestText(testZeroCorrelation(sample, alternative));
  return zTestText(testCorrelation(sample, rho0, alternative));
}

LineAnswer sampleSizeAnswer(double r, double target, double alpha) {
  const std::optional<SampleSize> size = sampleSizeFor(r, target, alpha);
  if (!size) {
    return {"",
            "no N up to " + decimalString(static_cast<std::uint64_t>(LargestSampleSizeSought)) + " reaches the power"};
  }
  return {sampleSizeText(*size), ""};
}

int unreadable(std::ostream& err) {
  err << Program << ": standard input could not be read to its end\n";
  return StatusFailure;
}

int averageOf(const AverageRequest& request, std::istream& in, std::ostream& out, std::ostream& err) {
  std::vector<Sample> samples;  // kept for the random-effects average only
  FixedEffectSums sums;
  std::int64_t totalN = 0;
  const auto add = [&](Sample sample) {
    if (!addToTotal(totalN, sample.n)) return false;
    if (request.random) {
      samples.push_back(sample);
    } else {
      sums.add(sample);
    }
    return true;
  };

  bool any = false;
  if (!request.pairs.empty()) {
    for (const std::string& pair : request.pairs) {
      if (!add(pairArgumentIn(pair).sample)) {
        err << Program << ": R:N: " << TotalTooLarge << '\n';
        return StatusMessages;
      }
    }
    any = true;
  } else {
    const int status = readPairLines(in, out, err, [&](Sample sample) {
      any = true;
      return add(sample);
    });
    if (in.bad()) return unreadable(err);
    if (status != StatusClean) return status;
    if (!any) {
      err << Program << ": no \"R N\" pairs on standard input\n";
      return StatusMessages;
    }
  }
  if (!request.random) {
    out << averageText(sums.result(request.level)) << '\n';
    return StatusClean;
  }
  if (samples.size() < 2) {
    err << Program << ": the random-effects average needs at least two pairs\n";
    return StatusMessages;
  }
  out << randomAverageText(randomEffectsAverage(samples, request.level)) << '\n';
  return StatusClean;
}

// The one-line answer to an "R N" line for the commands that answer line by line.
LineAnswer testLineAnswer(std::string_view line, double rho0, Alternative alternative) {
  const SampleReading reading = pairLineIn(line);
  if (!reading.problem.empty()) return {"", reading.problem};
  return {correlationTestText(reading.sample, rho0, alternative), ""};
}

LineAnswer powerLineAnswer(std::string_view line, double alpha) {
  const SampleReading reading = pairLineIn(line);
  if (!reading.problem.empty()) return {"", reading.problem};
  return {pText(power(reading.sample.r, reading.sample.n, alpha)), ""};
}

LineAnswer sampleSizeLineAnswer(std::string_view line, double target, double alpha) {
  const Reading<double> r = readCorrelation(line);
  if (!r.value) return {"", "R is " + r.problem};
  return sampleSizeAnswer(*r.value, target, alpha);
}

std::string wordList(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

int usageError(const std::string& command, const std::string& message, std::ostream& err) {
  err << Program << ": " << message << "\nRun '" << Program << (command.empty() ? "" : " ") << command
      << " --help' for more information.\n";
  return StatusUsage;
}

int dependentOf(const DependentRequest& request, std::ostream& out, std::ostream& err) {
  std::vector<std::string> given;
  std::map<std::string, double> value;
  for (const auto& [name, text] : request.given) {
    given.push_back(name);
    value[name] = *readCorrelation(text).value;
  }
  const bool shared = std::find(given.begin(), given.end(), "--r34") == given.end() &&
                      std::find(given.begin(), given.end(), "--r14") == given.end() &&
                      std::find(given.begin(), given.end(), "--r24") == given.end();
  const std::vector<std::string> wanted =
      shared ? std::vector<std::string>{"--r12", "--r13", "--r23"}
             : std::vector<std::string>{"--r12", "--r34", "--r13", "--r14", "--r23", "--r24"};
  std::vector<std::string> missing;
  for (const std::string& name : wanted) {
    if (std::find(given.begin(), given.end(), name) == given.end()) missing.push_back(name);
  }
  if (!missing.empty()) {
    return usageError(
        "dependent",
        "missing " + wordList(missing) +
            (shared ? " for r12 against r13 (sharing variable 1)" : " for r12 against r34 (no variable shared)"),
        err);
  }
  const std::int64_t n = request.n;
  const auto r = [&](const char* name) { return value.at(name); };
  if (shared) {
    const std::optional<TTest> result = williamsT(r("--r12"), r("--r13"), r("--r23"), n, request.alternative);
    if (!result) {
      err << Program << ": --r12 --r13 --r23: " << NotOneSample << '\n';
      return StatusMessages;
    }
    out << tTestText(*result) << '\n';
    return StatusClean;
  }
  const std::optional<ZTest> result =
      steigerZ({r("--r12"), r("--r34"), r("--r13"), r("--r14"), r("--r23"), r("--r24")}, n, request.alternative);
  if (!result) {
    err << Program << ": --r12 --r34 --r13 --r14 --r23 --r24: " << NotOneSample << '\n';
    return StatusMessages;
  }
  out << zTestText(*result) << '\n';
  return StatusClean;
}

}  // namespace cli
