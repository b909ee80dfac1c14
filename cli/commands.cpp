#include "cli/commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <tuple>

#include "cli/answers.h"
#include "cli/batch.h"
#include "cli/readers.h"
#include "cli/statistics.h"
#include "conversion/conversion_rules.h"
#include "quenmar/identity.h"

namespace cli {

namespace {

using conversion::Format;
using conversion::RMask;
using conversion::ZMask;

// CLI11 takes "-.5" for the short option "-." (a number with an integer
// digit, "-0.5", it leaves as a value). No option begins with a full stop,
// so such an argument is a value, perhaps a mistyped number: it gets this
// mark in front, which keeps CLI11 from reading it as an option, and every
// value loses the mark before it is checked. No argument can hold a NUL
// byte, so the mark is never typed, and messages quote the value as typed.
constexpr char ValueMark = '\0';

std::string unmarked(std::string text) {
  if (!text.empty() && text.front() == ValueMark) text.erase(0, 1);
  return text;
}

void markValues(std::vector<std::string>& args) {
  for (std::string& arg : args) {
    if (arg.size() >= 2 && arg[0] == '-' && arg[1] == '.') arg.insert(arg.begin(), ValueMark);
  }
}

std::string versionText() {
  return std::string(Program) + " (" + quenmar::identity::productName + ") " + quenmar::identity::shortVersion + "\n" +
         quenmar::identity::copyrightLine;
}

Alternative alternativeIn(const std::string& text) {
  if (text == "less") return Alternative::less;
  if (text == "greater") return Alternative::greater;
  return Alternative::twoSided;
}

// A CLI11 check from a reader's problem: the message names the argument
// (CLI11 puts its name first) and quotes the value as typed.
CLI::Validator check(std::string name, std::function<std::string(std::string_view)> problemOf) {
  return CLI::Validator(
      [problemOf](std::string& text) {
        const std::string problem = problemOf(text);
        return problem.empty() ? problem : problem + ": " + quote(text);
      },
      "", std::move(name));
}

}  // namespace

std::string exitStatusHelp() {
  std::string text = "Exit status:";
  for (const ExitStatus& status : ExitStatuses) {
    text += "\n  " + decimalString(static_cast<std::uint64_t>(status.status)) + "  " + std::string(status.meaning);
  }
  return text;
}

std::optional<double> correlationIn(std::string_view text) { return readCorrelation(text).value; }

std::optional<std::int64_t> sampleSizeIn(std::string_view text) { return readSampleSize(text).value; }

std::optional<double> levelIn(std::string_view text) { return readFraction(text, "a level").value; }

namespace {

int runCommand(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Fisher's z for batches and scripts, with the digits of the Quenmar window, and the inferences usually "
      "done with z.",
      Program);
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("TEXT", "");
  app.set_version_flag("--version", versionText(), "Print the version and exit");
  app.require_subcommand(1);
  const std::string exitStatuses = exitStatusHelp();
  app.footer(exitStatuses);

  const auto unmark = CLI::Validator(
      [](std::string& text) {
        text = unmarked(text);
        return std::string();
      },
      "", "");
  const auto correlation = check("R", [](std::string_view t) { return readCorrelation(t).problem; });
  const auto sampleSize = check("N", [](std::string_view t) { return readSampleSize(t).problem; });
  const auto fraction = [](std::string name, std::string what) {
    return check(std::move(name), [what](std::string_view t) { return readFraction(t, what).problem; });
  };
  const auto pairCheck = check("R:N", [](std::string_view t) { return pairArgumentIn(t).problem; });
  const auto alternativeCheck = check("H1", [](std::string_view t) {
    return t == "two-sided" || t == "less" || t == "greater" ? "" : "not one of two-sided, less, greater";
  });

  const auto addCommand = [&](const char* name, const char* summary, const std::string& details) {
    CLI::App* command = app.add_subcommand(name, summary);
    command->group("Commands");
    command->footer(details + "\n\n" + exitStatuses);
    return command;
  };
  // Every value loses its mark first, then meets its check.
  const auto addValue = [&](CLI::App* command, const char* name, std::string& text, const char* help,
                            const CLI::Validator& valueCheck) {
    return command->add_option(name, text, help)->transform(unmark)->check(valueCheck);
  };
  std::string level = "0.95";
  const auto addLevel = [&](CLI::App* command) {
    addValue(command, "--level", level, "Confidence level, between 0 and 1", fraction("L", "a level"))
        ->capture_default_str()
        ->type_name("L");
  };
  std::string alpha = "0.05";
  const auto addAlpha = [&](CLI::App* command) {
    addValue(command, "--alpha", alpha, "Level of the two-sided test of rho = 0, between 0 and 1",
             fraction("A", "an alpha"))
        ->capture_default_str()
        ->type_name("A");
  };
  std::string alternative = "two-sided";
  const auto addAlternative = [&](CLI::App* command) {
    addValue(command, "--alternative", alternative, "The alternative: two-sided, less or greater", alternativeCheck)
        ->capture_default_str()
        ->type_name("H1");
  };

  std::vector<std::string> rValues;
  CLI::App* r2z = addCommand("r2z", "Convert correlations r to Fisher's z, as the window does",
                             "Writes each z like +0.549306. Without values, converts each line of standard input "
                             "and writes one line for each line read, an empty one where there is no result.");
  r2z->add_option("R", rValues, "Correlations, decimal numbers like 0.5 or -.3")->transform(unmark);

  std::vector<std::string> zValues;
  CLI::App* z2r = addCommand("z2r", "Convert Fisher's z to correlations r, as the window does",
                             "Writes each r like +.500000. Without values, converts each line of standard input "
                             "and writes one line for each line read, an empty one where there is no result.");
  z2r->add_option("Z", zValues, "Fisher's z values, decimal numbers like 0.549306")->transform(unmark);

  std::string ciR, ciN;
  CLI::App* ci = addCommand("ci", "Confidence interval for a correlation",
                            "tanh(atanh(R) -/+ q / sqrt(N - 3)), q the two-sided normal quantile for the level. "
                            "Prints the lower and the upper r.");
  addValue(ci, "R", ciR, "The sample correlation, between -1 and 1", correlation)->required();
  addValue(ci, "N", ciN, "Its number of pairs, above 3", sampleSize)->required();
  addLevel(ci);

  std::string r1, n1, r2, n2;
  CLI::App* compare = addCommand("compare", "Test of two independent correlations",
                                 "z = (atanh(R1) - atanh(R2)) / sqrt(1/(N1 - 3) + 1/(N2 - 3)). Prints z and its "
                                 "two-sided p with six decimals, or <.000001 for a smaller p.");
  addValue(compare, "R1", r1, "The first correlation", correlation)->required();
  addValue(compare, "N1", n1, "Its number of pairs, above 3", sampleSize)->required();
  addValue(compare, "R2", r2, "The second correlation", correlation)->required();
  addValue(compare, "N2", n2, "Its number of pairs, above 3", sampleSize)->required();

  AverageRequest averageRequest;
  CLI::App* average = addCommand(
      "average", "Fixed-effect or random-effects average of correlations",
      "The fixed-effect average: the mean of the z of each correlation weighted by N - 3, with the confidence "
      "interval from the standard error 1 / sqrt(sum of (N - 3)). Prints the mean r, the lower and the upper r, "
      "and the total N. With --random, the random-effects average by the DerSimonian-Laird estimator on z, "
      "followed by the heterogeneity: Q, its df, its p (chi-square), I^2 in percent and tau^2. Without R:N "
      "arguments, reads one \"R N\" pair per line of standard input; empty lines at its end are ignored.");
  average->add_option("R:N", averageRequest.pairs, "A correlation and its number of pairs, like 0.5:50")
      ->transform(unmark)
      ->check(pairCheck);
  average->add_flag("--random", averageRequest.random, "The random-effects average (DerSimonian-Laird)");
  addLevel(average);

  std::string testR, testN, rho0 = "0";
  CLI::App* test = addCommand(
      "test", "Test of one correlation",
      "With rho0 = 0, the t test: t = R sqrt(N - 2) / sqrt(1 - R^2) with N - 2 degrees of freedom; prints t, df "
      "and p. With another rho0, Fisher's z test: z = (atanh(R) - atanh(rho0)) sqrt(N - 3); prints z and p. "
      "A p below .000001 is written <.000001. Without R and N, tests the \"R N\" pair of each line of standard "
      "input and writes one line for each line read, an empty one where there is no result.");
  addValue(test, "R", testR, "The sample correlation, between -1 and 1", correlation);
  addValue(test, "N", testN, "Its number of pairs, above 3", sampleSize);
  addValue(test, "--rho0", rho0, "The correlation of the null hypothesis", correlation)
      ->capture_default_str()
      ->type_name("R0");
  addAlternative(test);

  std::string dependentN;
  std::string r12, r13, r23, r34, r14, r24;
  CLI::App* dependent = addCommand(
      "dependent", "Test of two correlations measured on the same people",
      "Sharing variable 1 (--r12 --r13 --r23): r12 against r13 by Williams' t as recommended by Steiger (1980), "
      "N - 3 degrees of freedom; prints t, df and p. No variable shared (--r12 --r34 --r13 --r14 --r23 --r24): "
      "r12 against r34 by Steiger's (1980) z with the pooled correlation; prints z and p. Each rXY is the "
      "correlation of variables X and Y.");
  addValue(dependent, "N", dependentN, "The number of people, above 3", sampleSize)->required();
  std::vector<std::pair<std::string, CLI::Option*>> dependentOptions;
  std::map<std::string, const std::string*> dependentTexts;
  for (auto& [name, text, help] : std::vector<std::tuple<std::string, std::string*, const char*>>{
           {"--r12", &r12, "Correlation of variables 1 and 2, the first one compared"},
           {"--r13", &r13, "Of 1 and 3: the second one compared when variable 1 is shared"},
           {"--r23", &r23, "Of 2 and 3"},
           {"--r34", &r34, "Of 3 and 4: the second one compared when no variable is shared"},
           {"--r14", &r14, "Of 1 and 4 (no variable shared)"},
           {"--r24", &r24, "Of 2 and 4 (no variable shared)"}}) {
    CLI::Option* option = addValue(dependent, name.c_str(), *text, help, correlation)->type_name("R");
    dependentOptions.emplace_back(name, option);
    dependentTexts[name] = text;
  }
  addAlternative(dependent);

  std::string powerR, powerN;
  CLI::App* powerCommand = addCommand(
      "power", "Power of the test of a correlation",
      "The power of the two-sided test of rho = 0 at level alpha when the true correlation is R, with N pairs, by "
      "Fisher's z as in the standard power tables. Without R and N, answers the \"R N\" pair of each line of "
      "standard input, one line for each line read.");
  addValue(powerCommand, "R", powerR, "The true correlation, between -1 and 1", correlation);
  addValue(powerCommand, "N", powerN, "The number of pairs, above 3", sampleSize);
  addAlpha(powerCommand);

  std::string nR, targetPower = "0.80";
  CLI::App* nCommand =
      addCommand("n", "Smallest number of pairs that reaches a power",
                 "The smallest N whose power (as the power command computes it) reaches the target, and that power. "
                 "Without R, answers the correlation on each line of standard input, one line for each line read.");
  addValue(nCommand, "R", nR, "The true correlation, between -1 and 1", correlation);
  addValue(nCommand, "--power", targetPower, "The power to reach, between 0 and 1", fraction("P", "a power"))
      ->capture_default_str()
      ->type_name("P");
  addAlpha(nCommand);

  // Before the command word only the program's own options may stand; a
  // mistake there is the program's, and its help is the one to read.
  const auto isCommand = [&](const std::string& word) {
    return !app.get_subcommands([&](const CLI::App* command) { return command->get_name() == word; }).empty();
  };
  const auto commandAt = std::find_if(args.begin(), args.end(), isCommand);
  for (auto arg = args.begin(); arg != commandAt; ++arg) {
    if (*arg == "--help" || *arg == "-h" || *arg == "--version") break;
    const bool optionLike = arg->size() >= 2 && (*arg)[0] == '-' &&
                            ((*arg)[1] == '-' || std::isalpha(static_cast<unsigned char>((*arg)[1])) != 0);
    return usageError("", (optionLike ? "unknown option " : "unknown command ") + quote(*arg), err);
  }
  if (commandAt == args.end() && std::find_if(args.begin(), args.end(), [](const std::string& a) {
                                   return a == "--help" || a == "-h" || a == "--version";
                                 }) == args.end()) {
    std::string names;
    const std::vector<CLI::App*> commands = app.get_subcommands([](const CLI::App*) { return true; });
    for (std::size_t i = 0; i < commands.size(); ++i) {
      names += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i]->get_name();
    }
    return usageError("", "a command is required: " + names, err);
  }

  markValues(args);
  // CLI11 takes the arguments last first.
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error, out, err);  // --help, --version
    std::string command;
    if (!app.get_subcommands().empty()) command = app.get_subcommands().front()->get_name();
    // A value that cannot be used is the value's fault, not the command line's.
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
      err << Program << ": " << error.what() << '\n';
      return StatusMessages;
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
      // In the order typed; CLI11 lists them last first.
      std::vector<std::string> extras = app.remaining(true);
      for (std::string& extra : extras) extra = unmarked(extra);
      return usageError(command,
                        std::string(extras.size() > 1 ? "The following arguments were not expected: "
                                                      : "The following argument was not expected: ") +
                            wordList(extras),
                        err);
    }
    return usageError(command, error.what(), err);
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
  if (average->parsed()) {
    averageRequest.level = *levelIn(level);
    return averageOf(averageRequest, in, out, err);
  }
  const Alternative h1 = alternativeIn(alternative);
  if (test->parsed() || powerCommand->parsed()) {
    CLI::App* command = test->parsed() ? test : powerCommand;
    const std::string& rText = test->parsed() ? testR : powerR;
    const std::string& nText = test->parsed() ? testN : powerN;
    if (!rText.empty() && nText.empty()) return usageError(command->get_name(), "N is required", err);
    std::function<LineAnswer(std::string_view)> answerLine;
    if (test->parsed()) {
      answerLine = [nullValue = *correlationIn(rho0), h1](std::string_view line) {
        return testLineAnswer(line, nullValue, h1);
      };
    } else {
      answerLine = [a = *readFraction(alpha, "an alpha").value](std::string_view line) {
        return powerLineAnswer(line, a);
      };
    }
    // The arguments are one line's pair, already checked.
    if (!rText.empty()) {
      out << answerLine(rText + " " + nText).result << '\n';
      return StatusClean;
    }
    const int status = answerLines(in, out, err, answerLine);
    return in.bad() ? unreadable(err) : status;
  }
  if (nCommand->parsed()) {
    const double a = *readFraction(alpha, "an alpha").value;
    const double target = *readFraction(targetPower, "a power").value;
    if (!nR.empty()) {
      const LineAnswer result = sampleSizeAnswer(*correlationIn(nR), target, a);
      if (!result.problem.empty()) {
        err << Program << ": R: " << result.problem << ": " << quote(nR) << '\n';
        return StatusMessages;
      }
      out << result.result << '\n';
      return StatusClean;
    }
    const int status =
        answerLines(in, out, err, [&](std::string_view line) { return sampleSizeLineAnswer(line, target, a); });
    return in.bad() ? unreadable(err) : status;
  }

  DependentRequest request{*sampleSizeIn(dependentN), {}, h1};
  for (const auto& [name, option] : dependentOptions) {
    if (option->count() > 0) request.given.emplace_back(name, *dependentTexts.at(name));
  }
  return dependentOf(request, out, err);
}

}  // namespace

int run(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
  const int status = runCommand(std::move(args), in, out, err);
  out.flush();
  if (!out) {
    err << Program << ": the results could not be written\n";
    return StatusFailure;
  }
  return status;
}

}  // namespace cli
