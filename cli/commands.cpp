#include "cli/commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>
#include <system_error>

#include "cli/batch.h"
#include "cli/statistics.h"
#include "conversion/conversion_rules.h"
#include "quenmar/identity.h"

namespace cli {

namespace {

using conversion::Format;
using conversion::RMask;
using conversion::ZMask;

constexpr char Program[] = "quenmar-cli";
constexpr char DefaultLevel[] = "0.95";

constexpr char NotCorrelation[] = "not a correlation between -1 and 1 (both excluded)";
constexpr char NotSampleSize[] = "not an integer above 3";
constexpr char NotLevel[] = "not a level between 0 and 1 (both excluded)";
constexpr char TotalTooLarge[] = "the total N is too large";
constexpr char ExitStatuses[] =
    "Exit status: 0 when all went well, 1 when a value or line brought a message on standard error, 2 for a wrong "
    "command line, 3 when standard input could not be read.";

std::string versionText() {
  return std::string(Program) + " (" + quenmar::identity::productName + ") " + quenmar::identity::shortVersion + "\n" +
         quenmar::identity::copyrightLine;
}

// p with six decimals and no integer zero (p is never above 1); a p that
// would round to zero says that it is below the last digit instead.
std::string pText(double p) {
  if (p < 0.000001) return "<.000001";
  return Format(p, RMask).substr(1);
}

// An "R:N" argument or an "R N" line, or the reason it is not one.
struct SampleReading {
  Sample sample;
  std::string problem;
};

SampleReading sampleIn(std::string_view rText, std::string_view nText) {
  SampleReading reading;
  const std::optional<double> r = correlationIn(rText);
  const std::optional<std::int64_t> n = sampleSizeIn(nText);
  if (!r) {
    reading.problem = std::string("R is ") + NotCorrelation;
  } else if (!n) {
    reading.problem = std::string("N is ") + NotSampleSize;
  } else {
    reading.sample = {*r, *n};
  }
  return reading;
}

SampleReading pairArgumentIn(std::string_view argument) {
  const std::size_t colon = argument.find(':');
  if (colon == std::string_view::npos) return {{}, "not a pair R:N"};
  return sampleIn(argument.substr(0, colon), argument.substr(colon + 1));
}

// One "R N" pair per line, separated by spaces or tabs.
SampleReading pairLineIn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    const std::size_t first = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    fields.push_back(line.substr(first, i - first));
  }
  if (fields.size() != 2) return {{}, "not a pair \"R N\""};
  return sampleIn(fields[0], fields[1]);
}

// Adds a sample unless the total N would leave std::int64_t.
bool addSample(std::vector<Sample>& samples, std::int64_t& totalN, Sample sample) {
  if (totalN > std::numeric_limits<std::int64_t>::max() - sample.n) return false;
  totalN += sample.n;
  samples.push_back(sample);
  return true;
}

// CLI11 reads "-.5" as the short option "-.", and only a number with an
// integer digit after the minus as a value; the same number with its zero
// written reaches the command. Only texts that are numbers change, so a
// message never quotes a text the user did not type.
void protectNegativeFractions(std::vector<std::string>& args) {
  for (std::string& arg : args) {
    if (arg.size() < 3 || arg[0] != '-' || arg[1] != '.' || arg[2] < '0' || arg[2] > '9') continue;
    const std::string_view number = std::string_view(arg).substr(0, arg.find(':'));
    if (decimalIn(number)) arg.insert(1, "0");
  }
}

CLI::Validator validator(std::string name, std::string problem, bool (*accepts)(std::string_view)) {
  return CLI::Validator(
      [problem, accepts](std::string& text) { return accepts(text) ? std::string() : problem + ": " + quote(text); },
      "", std::move(name));
}

std::string intervalText(Interval interval) {
  return Format(interval.lower, RMask) + " " + Format(interval.upper, RMask);
}

void printAverage(const std::vector<Sample>& samples, double level, std::ostream& out) {
  const Average average = fixedEffectAverage(samples, level);
  out << Format(average.r, RMask) << ' ' << intervalText(average.interval) << ' '
      << decimalString(static_cast<std::uint64_t>(average.totalN)) << '\n';
}

int unreadable(std::ostream& err) {
  err << Program << ": standard input could not be read to its end\n";
  return StatusFailure;
}

int averageOfLines(std::istream& in, double level, std::ostream& out, std::ostream& err) {
  std::vector<Sample> samples;
  std::int64_t totalN = 0;
  int status = StatusClean;
  std::uint64_t number = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++number;
    SampleReading reading = pairLineIn(line);
    if (reading.problem.empty() && !addSample(samples, totalN, reading.sample)) reading.problem = TotalTooLarge;
    if (!reading.problem.empty()) {
      err << std::string(Program) + ": line " + decimalString(number) + ": " + reading.problem + ": " + quote(line) +
                 "\n";
      status = StatusMessages;
    }
  }
  if (in.bad()) return unreadable(err);
  if (status != StatusClean) return status;
  if (samples.empty()) {
    err << Program << ": no \"R N\" pairs on standard input\n";
    return StatusMessages;
  }
  printAverage(samples, level, out);
  return StatusClean;
}

}  // namespace

std::optional<double> correlationIn(std::string_view text) {
  const std::optional<std::string_view> decimal = decimalIn(text);
  if (!decimal) return std::nullopt;
  const double r = conversion::Val(*decimal);
  if (!(r > -1.0 && r < 1.0)) return std::nullopt;
  return r;
}

std::optional<std::int64_t> sampleSizeIn(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t n = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), n);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || n <= 3) return std::nullopt;
  return n;
}

std::optional<double> levelIn(std::string_view text) {
  const std::optional<std::string_view> decimal = decimalIn(text);
  if (!decimal) return std::nullopt;
  const double level = conversion::Val(*decimal);
  if (!(level > 0.0 && level < 1.0)) return std::nullopt;
  return level;
}

int run(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Fisher's z for batches and scripts, with the digits of the Quenmar window, and the three things "
      "usually done next with z.",
      Program);
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("TEXT", "");
  app.set_version_flag("--version", versionText(), "Print the version and exit");
  app.require_subcommand(1);
  app.footer(ExitStatuses);

  const auto correlation =
      validator("R", NotCorrelation, [](std::string_view t) { return correlationIn(t).has_value(); });
  const auto sampleSize = validator("N", NotSampleSize, [](std::string_view t) { return sampleSizeIn(t).has_value(); });
  const auto levelCheck = validator("L", NotLevel, [](std::string_view t) { return levelIn(t).has_value(); });
  const CLI::Validator pairCheck(
      [](std::string& text) {
        const std::string problem = pairArgumentIn(text).problem;
        return problem.empty() ? problem : problem + ": " + quote(text);
      },
      "", "R:N");

  const auto addCommand = [&app](const char* name, const char* summary, const char* details) {
    CLI::App* command = app.add_subcommand(name, summary);
    command->group("Commands");
    command->footer(std::string(details) + "\n\n" + ExitStatuses);
    return command;
  };
  std::string level = DefaultLevel;
  const auto addLevel = [&](CLI::App* command) {
    command->add_option("--level", level, "Confidence level, between 0 and 1")
        ->capture_default_str()
        ->type_name("L")
        ->check(levelCheck);
  };

  std::vector<std::string> rValues;
  CLI::App* r2z = addCommand("r2z", "Convert correlations r to Fisher's z, as the window does",
                             "Writes each z like +0.549306. Without values, converts each line of standard input "
                             "and writes one line for each line read, an empty one where there is no result.");
  r2z->add_option("R", rValues, "Correlations, decimal numbers like 0.5 or -.3");

  std::vector<std::string> zValues;
  CLI::App* z2r = addCommand("z2r", "Convert Fisher's z to correlations r, as the window does",
                             "Writes each r like +.500000. Without values, converts each line of standard input "
                             "and writes one line for each line read, an empty one where there is no result.");
  z2r->add_option("Z", zValues, "Fisher's z values, decimal numbers like 0.549306");

  std::string ciR;
  std::string ciN;
  CLI::App* ci = addCommand("ci", "Confidence interval for a correlation",
                            "tanh(atanh(R) -/+ q / sqrt(N - 3)), q the two-sided normal quantile for the level. "
                            "Prints the lower and the upper r.");
  ci->add_option("R", ciR, "The sample correlation, between -1 and 1")->required()->check(correlation);
  ci->add_option("N", ciN, "Its number of pairs, above 3")->required()->check(sampleSize);
  addLevel(ci);

  std::string r1, n1, r2, n2;
  CLI::App* compare = addCommand("compare", "Test of two independent correlations",
                                 "z = (atanh(R1) - atanh(R2)) / sqrt(1/(N1 - 3) + 1/(N2 - 3)). Prints z and its "
                                 "two-sided p with six decimals, or <.000001 for a smaller p.");
  compare->add_option("R1", r1, "The first correlation")->required()->check(correlation);
  compare->add_option("N1", n1, "Its number of pairs, above 3")->required()->check(sampleSize);
  compare->add_option("R2", r2, "The second correlation")->required()->check(correlation);
  compare->add_option("N2", n2, "Its number of pairs, above 3")->required()->check(sampleSize);

  std::vector<std::string> pairs;
  CLI::App* average = addCommand(
      "average", "Fixed-effect average of correlations",
      "The fixed-effect average: the mean of the z of each correlation weighted by N - 3, with the confidence "
      "interval from the standard error 1 / sqrt(sum of (N - 3)). Prints the mean r, the lower and the upper r, "
      "and the total N. Without R:N arguments, reads one \"R N\" pair per line of standard input.");
  average->add_option("R:N", pairs, "A correlation and its number of pairs, like 0.5:50")->check(pairCheck);
  addLevel(average);

  // CLI11 would only say that a command is required.
  if (!args.empty() && !args.front().empty() && args.front().front() != '-' &&
      app.get_subcommands([&](const CLI::App* command) { return command->get_name() == args.front(); }).empty()) {
    err << Program << ": unknown command " << quote(args.front()) << "\nRun '" << Program
        << " --help' for more information.\n";
    return StatusUsage;
  }
  protectNegativeFractions(args);
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error, out, err);  // --help, --version
    std::string command = Program;
    if (!app.get_subcommands().empty()) command += " " + app.get_subcommands().front()->get_name();
    err << Program << ": " << error.what() << "\nRun '" << command << " --help' for more information.\n";
    return StatusUsage;
  }

  // Every text below passed its check during parsing.
  if (r2z->parsed() || z2r->parsed()) {
    const Direction direction = r2z->parsed() ? Direction::rToZ : Direction::zToR;
    const std::vector<std::string>& values = r2z->parsed() ? rValues : zValues;
    if (!values.empty()) return convertValues(direction, values, out, err);
    const int status = convertLines(direction, in, out, err);
    return in.bad() ? unreadable(err) : status;
  }
  if (ci->parsed()) {
    out << intervalText(correlationInterval({*correlationIn(ciR), *sampleSizeIn(ciN)}, *levelIn(level))) << '\n';
    return StatusClean;
  }
  if (compare->parsed()) {
    const Comparison result =
        compareCorrelations({*correlationIn(r1), *sampleSizeIn(n1)}, {*correlationIn(r2), *sampleSizeIn(n2)});
    out << Format(result.z, ZMask) << ' ' << pText(result.p) << '\n';
    return StatusClean;
  }
  if (pairs.empty()) return averageOfLines(in, *levelIn(level), out, err);
  std::vector<Sample> samples;
  std::int64_t totalN = 0;
  for (const std::string& pair : pairs) {
    if (!addSample(samples, totalN, pairArgumentIn(pair).sample)) {
      err << Program << ": R:N: " << TotalTooLarge << '\n';
      return StatusUsage;
    }
  }
  printAverage(samples, *levelIn(level), out);
  return StatusClean;
}

}  // namespace cli
