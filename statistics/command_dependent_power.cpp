// dependent-power, dependent-n, dependent-effect and dependent-alpha: the
// power of Steiger's (1980) test of two correlations measured on the same
// people, sharing a variable or not, the number of people that reaches a
// power, the r12 that they find with a power, and the level at which they
// reach it.
#include "statistics/apa.h"
#include "statistics/command_list.h"

namespace statistics {

namespace {

// Four planning commands for Steiger's test of two correlations on the same people, built from
// constexpr tables of inputs, designs and output columns that compile-time index structs look up
// by name, so reordering a table moves its indices with it. Each compute function calls givenOf to
// choose the shared or separate design and read its correlations, checks that they can come from
// one population, then runs dependentPower, dependentSampleSize, dependentDetectable or
// dependentAlpha and fills a Record. Columns of the design not chosen stay unset, and the text and
// sentence functions read that back to tell the designs apart. A picture is drawn through curveOf
// or sensitivityCurve only when one is asked for.
constexpr Input R12{"--r12", InputKind::correlation, "True correlation of variables 1 and 2, the first one compared",
                    "", "R"};
constexpr Input R13{"--r13", InputKind::correlation, "Of 1 and 3: the second one compared when variable 1 is shared",
                    "", "R"};
constexpr Input R23{"--r23", InputKind::correlation, "Of 2 and 3", "", "R"};
constexpr Input R34{"--r34", InputKind::correlation, "Of 3 and 4: the second one compared when no variable is shared",
                    "", "R"};
constexpr Input R14{"--r14", InputKind::correlation, "Of 1 and 4 (no variable shared)", "", "R"};
constexpr Input R24{"--r24", InputKind::correlation, "Of 2 and 4 (no variable shared)", "", "R"};
constexpr Input AlphaInput{"--alpha", InputKind::alpha, "Level of the test, between 0 and 1", "0.05", "A"};

// N is positional and comes first; its index is taken from this table and held at the same
// position in the effect and level tables by the static_assert below.
constexpr Input PowerInputs[] = {{"N", InputKind::sampleSize, "The number of people, above 3"},
                                 R12,
                                 R13,
                                 R23,
                                 R34,
                                 R14,
                                 R24,
                                 AlphaInput,
                                 AlternativeInput};
// No N here, because dependent-n finds it. Its --power input matches TargetInput field for field,
// so the target reads the same in every command that takes one.
constexpr Input SizeInputs[] = {R12,
                                R13,
                                R23,
                                R34,
                                R14,
                                R24,
                                {"--power", InputKind::power, "The power to reach, between 0 and 1", "0.80", "P"},
                                AlphaInput,
                                AlternativeInput};
constexpr Input TargetInput{"--power", InputKind::power, "The power to reach, between 0 and 1", "0.80", "P"};
// r12 is what dependent-effect finds: the others are given.
constexpr Input EffectInputs[] = {
    {"N", InputKind::sampleSize, "The number of people, above 3"},
    {"--r13", InputKind::correlation, "Of 1 and 3: the one r12 is compared with when variable 1 is shared", "", "R"},
    R23,
    {"--r34", InputKind::correlation, "Of 3 and 4: the one r12 is compared with when no variable is shared", "", "R"},
    R14,
    R24,
    TargetInput,
    AlphaInput,
    AlternativeInput};
// dependent-alpha's are dependent-power's, --power in place of --alpha.
constexpr Input LevelInputs[] = {{"N", InputKind::sampleSize, "The number of people, above 3"},
                                 R12,
                                 R13,
                                 R23,
                                 R34,
                                 R14,
                                 R24,
                                 TargetInput,
                                 AlternativeInput};

// The correlations' inputs of either command, by name.
template <const auto& Inputs>
struct Correlations {
  // Each index is found by name at compile time, so it keeps pointing at the right input whatever
  // order the table has.
  static constexpr InputIndex r12 = inputOf(Inputs, "--r12"), r13 = inputOf(Inputs, "--r13"),
                              r23 = inputOf(Inputs, "--r23"), r34 = inputOf(Inputs, "--r34"),
                              r14 = inputOf(Inputs, "--r14"), r24 = inputOf(Inputs, "--r24"),
                              alpha = inputOf(Inputs, "--alpha"), side = inputOf(Inputs, "--alternative");
  // The inputs that the design sharing variable 1 requires; givenOf reports any of them that were
  // not given.
  static constexpr InputIndex shared[] = {r12, r13, r23};
  // The order r12 r34 r13 r14 r23 r24 is the one dependent-n documents for a line of standard
  // input, and SizeDesigns uses this array as its line order too.
  static constexpr InputIndex separate[] = {r12, r34, r13, r14, r23, r24};
};
using PowerIn = Correlations<PowerInputs>;
using SizeIn = Correlations<SizeInputs>;
// One N index serves dependent-power, dependent-effect and dependent-alpha. Target belongs to
// SizeInputs only.
constexpr InputIndex N = inputOf(PowerInputs, "N"), Target = inputOf(SizeInputs, "--power");
// dependent-effect's: r12 left out.
struct EffectIn {
  static constexpr InputIndex r13 = inputOf(EffectInputs, "--r13"), r23 = inputOf(EffectInputs, "--r23"),
                              r34 = inputOf(EffectInputs, "--r34"), r14 = inputOf(EffectInputs, "--r14"),
                              r24 = inputOf(EffectInputs, "--r24"), alpha = inputOf(EffectInputs, "--alpha"),
                              side = inputOf(EffectInputs, "--alternative");
  // r12 is left out because dependent-effect finds it, so givenOf never asks for it.
  static constexpr InputIndex shared[] = {r13, r23};
  static constexpr InputIndex separate[] = {r34, r13, r14, r23, r24};
};
// There is no alpha index because dependent-alpha finds the level. Its design lists are built
// separately as LevelShared and LevelSeparate.
struct LevelIn {
  static constexpr InputIndex r12 = inputOf(LevelInputs, "--r12"), r13 = inputOf(LevelInputs, "--r13"),
                              r23 = inputOf(LevelInputs, "--r23"), r34 = inputOf(LevelInputs, "--r34"),
                              r14 = inputOf(LevelInputs, "--r14"), r24 = inputOf(LevelInputs, "--r24"),
                              side = inputOf(LevelInputs, "--alternative");
};
static_assert(inputOf(EffectInputs, "N").at == N.at && inputOf(LevelInputs, "N").at == N.at);
// Each table gets its own target index, since --power stands at a different position in each.
constexpr InputIndex EffectTarget = inputOf(EffectInputs, "--power"), LevelTarget = inputOf(LevelInputs, "--power");

// A line of dependent-power's standard input gives N and then the design's correlations in this
// order.
constexpr InputIndex PowerSharedLine[] = {N, PowerIn::r12, PowerIn::r13, PowerIn::r23};
constexpr InputIndex PowerSeparateLine[] = {
    N, PowerIn::r12, PowerIn::r34, PowerIn::r13, PowerIn::r14, PowerIn::r23, PowerIn::r24};
// Each design names the inputs it requires and its line order. givenOf tests the name "shared", so
// renaming it would send every shared run down the separate path.
constexpr Design PowerDesigns[] = {
    {"shared", "Sharing variable 1: r12 against r13", PowerIn::shared, PowerSharedLine},
    {"separate", "No variable shared: r12 against r34", PowerIn::separate, PowerSeparateLine}};
// dependent-effect's lines carry N and every correlation but r12.
constexpr InputIndex EffectSharedLine[] = {N, EffectIn::r13, EffectIn::r23};
constexpr InputIndex EffectSeparateLine[] = {
    N, EffectIn::r34, EffectIn::r13, EffectIn::r14, EffectIn::r23, EffectIn::r24};
constexpr Design EffectDesigns[] = {
    {"shared", "Sharing variable 1: r12 against r13", EffectIn::shared, EffectSharedLine},
    {"separate", "No variable shared: r12 against r34", EffectIn::separate, EffectSeparateLine}};
constexpr InputIndex LevelSharedLine[] = {N, LevelIn::r12, LevelIn::r13, LevelIn::r23};
constexpr InputIndex LevelSeparateLine[] = {
    N, LevelIn::r12, LevelIn::r34, LevelIn::r13, LevelIn::r14, LevelIn::r23, LevelIn::r24};
// LevelIn has no shared or separate arrays, so the required inputs are listed here.
constexpr InputIndex LevelShared[] = {LevelIn::r12, LevelIn::r13, LevelIn::r23};
constexpr InputIndex LevelSeparate[] = {LevelIn::r12, LevelIn::r34, LevelIn::r13,
                                        LevelIn::r14, LevelIn::r23, LevelIn::r24};
constexpr Design LevelDesigns[] = {
    {"shared", "Sharing variable 1: r12 against r13", LevelShared, LevelSharedLine},
    {"separate", "No variable shared: r12 against r34", LevelSeparate, LevelSeparateLine}};
// dependent-n's lines have no N, so the required inputs double as the line order.
constexpr Design SizeDesigns[] = {
    {"shared", "Sharing variable 1: r12 against r13", SizeIn::shared, SizeIn::shared},
    {"separate", "No variable shared: r12 against r34", SizeIn::separate, SizeIn::separate}};

// The columns in print order: the inputs are echoed first and the result comes last.
constexpr Column PowerColumns[] = {{"n", Style::count},   {"r12", Style::rMask}, {"r13", Style::rMask},
                                   {"r23", Style::rMask}, {"r34", Style::rMask}, {"r14", Style::rMask},
                                   {"r24", Style::rMask}, {"alpha", Style::p},   {"alternative", Style::word},
                                   {"power", Style::p}};
// The inputs come first, then target, then the two results n and power.
constexpr Column SizeColumns[] = {{"r12", Style::rMask}, {"r13", Style::rMask},        {"r23", Style::rMask},
                                  {"r34", Style::rMask}, {"r14", Style::rMask},        {"r24", Style::rMask},
                                  {"alpha", Style::p},   {"alternative", Style::word}, {"target", Style::p},
                                  {"n", Style::count},   {"power", Style::p}};
// This table has no r12 and no power column. The results are the limits lower and upper, and
// either one may stay unset.
constexpr Column EffectColumns[] = {{"n", Style::count},     {"r13", Style::rMask},        {"r23", Style::rMask},
                                    {"r34", Style::rMask},   {"r14", Style::rMask},        {"r24", Style::rMask},
                                    {"alpha", Style::p},     {"alternative", Style::word}, {"target", Style::p},
                                    {"lower", Style::rMask}, {"upper", Style::rMask}};
// alpha follows target here because it is the result, and the power at that alpha comes last.
constexpr Column LevelColumns[] = {{"n", Style::count},   {"r12", Style::rMask},        {"r13", Style::rMask},
                                   {"r23", Style::rMask}, {"r34", Style::rMask},        {"r14", Style::rMask},
                                   {"r24", Style::rMask}, {"alternative", Style::word}, {"target", Style::p},
                                   {"alpha", Style::p},   {"power", Style::p}};

// Named is used only on tables that hold all ten names. EffectColumns does not, which is why
// EffectNamed exists.
template <const auto& Columns>
struct Named {
  static constexpr ColumnIndex n = columnOf(Columns, "n"), alpha = columnOf(Columns, "alpha"),
                               alternative = columnOf(Columns, "alternative"), power = columnOf(Columns, "power"),
                               r12 = columnOf(Columns, "r12"), r13 = columnOf(Columns, "r13"),
                               r23 = columnOf(Columns, "r23"), r34 = columnOf(Columns, "r34"),
                               r14 = columnOf(Columns, "r14"), r24 = columnOf(Columns, "r24");
};
using PowerNamed = Named<PowerColumns>;
using SizeNamed = Named<SizeColumns>;
using LevelNamed = Named<LevelColumns>;
// target stays out of Named because PowerColumns has no target column, so each table that has one
// gets its own index.
constexpr ColumnIndex TargetColumn = columnOf(SizeColumns, "target");
constexpr ColumnIndex LevelTargetColumn = columnOf(LevelColumns, "target");
struct EffectNamed {
  static constexpr ColumnIndex n = columnOf(EffectColumns, "n"), r13 = columnOf(EffectColumns, "r13"),
                               r23 = columnOf(EffectColumns, "r23"), r34 = columnOf(EffectColumns, "r34"),
                               r14 = columnOf(EffectColumns, "r14"), r24 = columnOf(EffectColumns, "r24"),
                               alpha = columnOf(EffectColumns, "alpha"),
                               alternative = columnOf(EffectColumns, "alternative"),
                               target = columnOf(EffectColumns, "target"), lower = columnOf(EffectColumns, "lower"),
                               upper = columnOf(EffectColumns, "upper");
};

// The problem reported whenever dependentPower or dependentAlpha returns no value for the
// correlations.
constexpr char NotOnePopulation[] =
    "the correlations cannot come from one population: their matrix is not positive definite";

// The design given, its correlations (those of the other design stay 0 and
// missing) and their names, or the problem of the inputs it lacks.
struct Given {
  // Set from the design's name. When it is true, the separate design's correlations are never read
  // or recorded.
  bool shared = true;
  // Only the chosen design's correlations are read into it, and r12 is not read for
  // dependent-effect; effectOf and sensitivityCurve set r12 themselves.
  FourVariables rho;
  // The design's inputs that were given, space-separated; it is the subject of later problems
  // about the correlations.
  std::string names;
};

// In supplies the input indices and Inputs the table they index. An In without r12, such as
// EffectIn, skips reading it.
template <typename In, const auto& Inputs>
std::optional<Given> givenOf(const Arguments& arguments, std::vector<Problem>& problems) {
  // The text of every given input, stored at its table position, lets the command pick the design
  // from which options appear.
  Texts texts;
  for (std::size_t i = 0; i < std::size(Inputs); ++i) {
    if (arguments.given(InputIndex{i})) texts[i] = arguments.text(InputIndex{i});
  }
  const Design& design = arguments.command().designOf(texts);
  Given given;
  given.shared = design.name == "shared";
  std::string missing;
  // Each required input goes either to the given names or to the missing ones. Example: the shared
  // design of dependent-power, with only --r12 and --r23 given, leaves names as "--r12 --r23" and
  // missing as "--r13".
  for (const InputIndex input : design.inputs) {
    std::string& list = arguments.given(input) ? given.names : missing;
    if (!list.empty()) list += ' ';
    list += Inputs[input.at].name;
  }
  // One usage problem names every missing input at once, and no number is read before the design
  // is complete.
  if (!missing.empty()) {
    Problem problem = problemOf(
        "",
        "missing " + missing +
            (given.shared ? " for r12 against r13 (sharing variable 1)" : " for r12 against r34 (no variable shared)"),
        false);
    problem.usage = true;
    problems.push_back(problem);
    return std::nullopt;
  }
  // Only an In with an r12 index reads it; for dependent-effect, rho.r12 keeps its default.
  if constexpr (requires { In::r12; }) given.rho.r12 = arguments.number(In::r12);
  given.rho.r13 = arguments.number(In::r13);
  given.rho.r23 = arguments.number(In::r23);
  // The three extra correlations are read only for the separate design, so the shared design
  // leaves them at their defaults.
  if (!given.shared) {
    given.rho.r34 = arguments.number(In::r34);
    given.rho.r14 = arguments.number(In::r14);
    given.rho.r24 = arguments.number(In::r24);
  }
  return given;
}

// Sets only the correlations that givenOf read. In a shared record the separate design's columns
// stay missing, and sentence and comparedWith rely on that to tell the designs apart.
template <typename Columns>
void setCorrelations(Record& record, const Given& given) {
  // EffectNamed has no r12 column, so it is skipped there.
  if constexpr (requires { Columns::r12; }) record.set(Columns::r12, Value::number(given.rho.r12));
  record.set(Columns::r13, Value::number(given.rho.r13));
  record.set(Columns::r23, Value::number(given.rho.r23));
  if (!given.shared) {
    record.set(Columns::r34, Value::number(given.rho.r34));
    record.set(Columns::r14, Value::number(given.rho.r14));
    record.set(Columns::r24, Value::number(given.rho.r24));
  }
}

// The power over N, N marked.
std::shared_ptr<const Picture> curveOf(const Given& given, double alpha, Alternative alternative, std::int64_t n,
                                       std::optional<double> target) {
  // The lambda captures given and the numbers by value, so the picture keeps its own copies.
  return drawn("power-curve.svg", [=](plots::Size size, const std::string& description) {
    // The correlations were found to come from one population: every N has a power.
    const auto at = [&](std::int64_t people) {
      return dependentPower(given.rho, given.shared, people, alpha, alternative).value_or(0);
    };
    // The curve starts at 4, the smallest N the inputs accept, and marks n with its label. The
    // target line is drawn only when a target is passed, and dependent-power passes none.
    return plots::powerOverN(at, 4, {n, {"N = " + apa::integer(n)}, {{"n", static_cast<double>(n)}}}, target,
                             "N (people)", "Power curve over N: " + description, size);
  });
}

Outcome powerOf(const Arguments& arguments) {
  Outcome outcome;
  // A failed givenOf has already put its problem in outcome.problems, so the outcome goes back
  // without a record.
  const std::optional<Given> given = givenOf<PowerIn, PowerInputs>(arguments, outcome.problems);
  if (!given) return outcome;
  const double alpha = arguments.number(PowerIn::alpha);
  const std::optional<double> power =
      dependentPower(given->rho, given->shared, arguments.count(N), alpha, arguments.alternative(PowerIn::side));
  // The problem names the correlation inputs that were given, not N or alpha.
  if (!power) return {std::nullopt, {problemOf(given->names, NotOnePopulation, false)}};
  Record& record = outcome.record.emplace(PowerColumns);
  record.set(PowerNamed::n, Value::count(arguments.count(N)));
  setCorrelations<PowerNamed>(record, *given);
  record.set(PowerNamed::alpha, Value::number(alpha));
  record.set(PowerNamed::alternative, Value::word(arguments.word(PowerIn::side)));
  record.set(PowerNamed::power, Value::number(*power));
  if (arguments.pictured()) {
    outcome.picture = curveOf(*given, alpha, arguments.alternative(PowerIn::side), arguments.count(N), std::nullopt);
  }
  return outcome;
}

Outcome sampleSizeOf(const Arguments& arguments) {
  Outcome outcome;
  const std::optional<Given> given = givenOf<SizeIn, SizeInputs>(arguments, outcome.problems);
  if (!given) return outcome;
  const double alpha = arguments.number(SizeIn::alpha);
  const double target = arguments.number(Target);
  // The matrix is checked first, at the smallest N with two sides, so that correlations that are
  // no population are reported as such before any N is sought.
  if (!dependentPower(given->rho, given->shared, 4, alpha, Alternative::twoSided)) {
    return {std::nullopt, {problemOf(given->names, NotOnePopulation, false)}};
  }
  // The search uses the alternative asked for, unlike the two-sided check before it.
  const std::optional<SampleSize> size =
      dependentSampleSize(given->rho, given->shared, target, alpha, arguments.alternative(SizeIn::side));
  // The problem quotes LargestSampleSizeSought, the bound the message gives for the search.
  if (!size) {
    return {
        std::nullopt,
        {problemOf(given->names, "no N up to " + apa::integer(LargestSampleSizeSought) + " reaches the power", false)}};
  }
  Record& record = outcome.record.emplace(SizeColumns);
  setCorrelations<SizeNamed>(record, *given);
  record.set(SizeNamed::alpha, Value::number(alpha));
  record.set(SizeNamed::alternative, Value::word(arguments.word(SizeIn::side)));
  record.set(TargetColumn, Value::number(target));
  record.set(SizeNamed::n, Value::count(size->n));
  record.set(SizeNamed::power, Value::number(size->power));
  // The curve marks the N found and the target power it reached.
  if (arguments.pictured()) outcome.picture = curveOf(*given, alpha, arguments.alternative(SizeIn::side), size->n, target);
  return outcome;
}

// The text form appends only the computed column; the other forms echo the inputs as well.
void powerText(std::string& line, const Record& record) { appendColumns(line, record, {PowerNamed::power}); }
void sizeText(std::string& line, const Record& record) {
  appendColumns(line, record, {SizeNamed::n, SizeNamed::power});
}

// "N = 200 gives a power of .62 to detect ρ12 = .50 against ρ13 = .30 (ρ23 = .40) at α = .05 (two-sided, Steiger's z)".
template <typename Columns>
std::string sentence(const Record& record) {
  // setCorrelations leaves r34 unset in a shared record, so its absence selects the shared
  // wording. The separate wording names only r34 and leaves out the other four correlations.
  const bool shared = record[Columns::r34].missing();
  std::string text = "N = " + apa::integer(record[Columns::n].count()) + " gives a power of " +
                     apa::bounded(record[Columns::power].number()) +
                     " to detect \u03c112 = " + apa::bounded(record[Columns::r12].number());
  if (shared) {
    text += " against \u03c113 = " + apa::bounded(record[Columns::r13].number()) +
            " (\u03c123 = " + apa::bounded(record[Columns::r23].number()) + ")";
  } else {
    text += " against \u03c134 = " + apa::bounded(record[Columns::r34].number());
  }
  // Any alternative other than "two-sided" gets the one-sided wording.
  return text + " at \u03b1 = " + apa::shortest(record[Columns::alpha].number()) +
         (record[Columns::alternative].word() == "two-sided" ? " (two-sided, Steiger's z)"
                                                             : " (one-sided, Steiger's z)");
}

// "(two-sided, Steiger's z)".
std::string howTested(const Value& alternative) {
  // Both "greater" and "less" fall to the one-sided wording.
  return alternative.word() == "two-sided" ? "(two-sided, Steiger's z)" : "(one-sided, Steiger's z)";
}

// "ρ13 = .30 (ρ23 = .40)" or "ρ34 = .35": what r12 is compared with.
template <typename Columns>
std::string comparedWith(const Record& record) {
  // A set r34 means the separate design, the same test that sentence makes.
  if (!record[Columns::r34].missing()) return "\u03c134 = " + apa::bounded(record[Columns::r34].number());
  return "\u03c113 = " + apa::bounded(record[Columns::r13].number()) +
         " (\u03c123 = " + apa::bounded(record[Columns::r23].number()) + ")";
}

// The power over r12, the correlation it is compared with a line, the r12
// found marked at the target power: the axis reaches twice as far as the
// farther one, within the r12 that keep the correlations those of one
// population.
std::shared_ptr<const Picture> sensitivityCurve(const Given& given, std::int64_t n, double alpha,
                                                Alternative alternative, double target, const Detectable& found) {
  // The lambda copies given and found, so the picture does not depend on effectOf's locals.
  return drawn("power-over-correlation.svg", [=](plots::Size size, const std::string& description) {
    // The correlation that r12 is tested against; it is also the centre of the axis.
    const double compared = given.shared ? given.rho.r13 : given.rho.r34;
    // The power with only r12 changed. It is empty wherever the matrix stops being positive
    // definite.
    const auto power = [&](double r12) {
      FourVariables rho = given.rho;
      rho.r12 = r12;
      return dependentPower(rho, given.shared, n, alpha, alternative);
    };
    // The r12 of one population make an interval about the one compared
    // with: its ends by bisection.
    const auto edge = [&](double beyond) {
      // inside always has a power: it starts at compared, which effectOf checked. beyond starts at
      // ±1. Sixty halvings of a gap of at most 2 leave about 1.7e-18, below a double's spacing
      // near 1.
      double inside = compared;
      for (int i = 0; i < 60; ++i) {
        const double middle = (inside + beyond) / 2;
        (power(middle) ? inside : beyond) = middle;
      }
      return inside;
    };
    plots::EffectAxis axis;
    // least and most bound the r12 of one population on either side of compared.
    axis.least = edge(-1);
    axis.most = edge(1);
    std::vector<plots::MarkedEffect> marked;
    // farthest is the distance from compared to the farther limit found. effectOf makes no picture
    // when neither limit was found, so at least one of them is set.
    double farthest = 0;
    if (found.lower) {
      marked.push_back({*found.lower, "lower"});
      farthest = compared - *found.lower;
    }
    if (found.upper) {
      marked.push_back({*found.upper, "upper"});
      farthest = std::max(farthest, *found.upper - compared);
    }
    // The axis reaches twice the farther distance on each side, clipped to the population's
    // interval. Example: compared .30, lower .12 and upper .47 give farthest .18 and an axis from
    // -.06 to .66, where least and most allow it.
    axis.from = std::max(axis.least, compared - 2 * farthest);
    axis.to = std::min(axis.most, compared + 2 * farthest);
    axis.null = compared;
    axis.name = "\u03c112";
    axis.nullName = given.shared ? "\u03c113" : "\u03c134";
    axis.title = "\u03c112, the true correlation";
    // An r12 outside the population is drawn at power 0.
    const auto at = [&](double r12) { return power(r12).value_or(0); };
    return plots::powerOverEffect(at, axis, marked, target, "Power curve over \u03c112: " + description, size);
  });
}

Outcome effectOf(const Arguments& arguments) {
  Outcome outcome;
  const std::optional<Given> given = givenOf<EffectIn, EffectInputs>(arguments, outcome.problems);
  if (!given) return outcome;
  const double alpha = arguments.number(EffectIn::alpha);
  const double target = arguments.number(EffectTarget);
  // N is read through the PowerInputs index, which the static_assert makes valid for EffectInputs.
  const std::int64_t n = arguments.count(N);
  // The null model sets r12 equal to the correlation it is compared with.
  FourVariables null = given->rho;
  null.r12 = given->shared ? null.r13 : null.r34;
  // The test's null must itself be one population at this N before any r12 is sought, and the
  // problem names which equality fails.
  if (!dependentPower(null, given->shared, n, alpha, Alternative::twoSided)) {
    return {std::nullopt,
            {problemOf(given->names,
                       given->shared ? "the correlations cannot come from one population with r12 equal to r13: "
                                       "their matrix is not positive definite"
                                     : "the correlations cannot come from one population with r12 equal to r34: "
                                       "their matrix is not positive definite",
                       false)}};
  }
  const std::optional<Detectable> found =
      dependentDetectable(given->rho, given->shared, n, target, alpha, arguments.alternative(EffectIn::side));
  // An empty result is reported against --power: a target that is not above alpha, the power at
  // the null.
  if (!found) {
    return {std::nullopt,
            {problemOf("--power", given->shared ? "not above the level --alpha, the power where r12 is r13"
                                                : "not above the level --alpha, the power where r12 is r34")}};
  }
  // A result with neither limit means that no r12 inside the population reaches the power, so no
  // record is made.
  if (!found->lower && !found->upper) {
    return {std::nullopt,
            {problemOf("--power",
                       "no r12 reaches it with this N while the correlations can come from one "
                       "population")}};
  }
  Record& record = outcome.record.emplace(EffectColumns);
  record.set(EffectNamed::n, Value::count(n));
  setCorrelations<EffectNamed>(record, *given);
  record.set(EffectNamed::alpha, Value::number(alpha));
  record.set(EffectNamed::alternative, Value::word(arguments.word(EffectIn::side)));
  record.set(EffectNamed::target, Value::number(target));
  // A limit not found stays unset, and the text form prints it as NA.
  if (found->lower) record.set(EffectNamed::lower, Value::number(*found->lower));
  if (found->upper) record.set(EffectNamed::upper, Value::number(*found->upper));
  if (arguments.pictured()) {
    outcome.picture = sensitivityCurve(*given, n, alpha, arguments.alternative(EffectIn::side), target, *found);
  }
  return outcome;
}

// The limits the alternative looks at: both for the two-sided test (NA
// where none is found), else its one.
void effectText(std::string& line, const Record& record) {
  // "greater" prints only the upper limit and "less" only the lower; any other word prints both.
  const std::string_view side = record[EffectNamed::alternative].word();
  if (side == "greater") return appendColumns(line, record, {EffectNamed::upper});
  if (side == "less") return appendColumns(line, record, {EffectNamed::lower});
  appendColumns(line, record, {EffectNamed::lower, EffectNamed::upper});
}

// "With N = 200, the test at α = .05 (two-sided, Steiger's z) finds ρ12 ≤ .12 or ρ12 ≥ .47 against ρ13 = .30
// (ρ23 = .40) with a power of .80".
std::string effectSentence(const Record& record) {
  // The limits that are set are joined with " or ". effectOf makes no record without at least one,
  // so found is never empty here. Example: lower .12 and upper .47 give "ρ12 ≤ .12 or ρ12 ≥ .47".
  std::string found;
  if (!record[EffectNamed::lower].missing()) {
    found = "\u03c112 \u2264 " + apa::bounded(record[EffectNamed::lower].number());
  }
  if (!record[EffectNamed::upper].missing()) {
    found += (found.empty() ? "" : " or ") + std::string("\u03c112 \u2265 ") +
             apa::bounded(record[EffectNamed::upper].number());
  }
  return "With N = " + apa::integer(record[EffectNamed::n].count()) +
         ", the test at \u03b1 = " + apa::shortest(record[EffectNamed::alpha].number()) + " " +
         howTested(record[EffectNamed::alternative]) + " finds " + found + " against " +
         comparedWith<EffectNamed>(record) + " with a power of " + apa::bounded(record[EffectNamed::target].number());
}

Outcome levelOf(const Arguments& arguments) {
  Outcome outcome;
  const std::optional<Given> given = givenOf<LevelIn, LevelInputs>(arguments, outcome.problems);
  if (!given) return outcome;
  const double target = arguments.number(LevelTarget);
  // N comes through the PowerInputs index, which the static_assert makes valid for LevelInputs.
  const std::int64_t n = arguments.count(N);
  const Alternative alternative = arguments.alternative(LevelIn::side);
  // An empty level is reported as correlations that cannot come from one population.
  const std::optional<double> alpha = dependentAlpha(given->rho, given->shared, n, target, alternative);
  if (!alpha) return {std::nullopt, {problemOf(given->names, NotOnePopulation, false)}};
  Record& record = outcome.record.emplace(LevelColumns);
  record.set(LevelNamed::n, Value::count(n));
  setCorrelations<LevelNamed>(record, *given);
  record.set(LevelNamed::alternative, Value::word(arguments.word(LevelIn::side)));
  record.set(LevelTargetColumn, Value::number(target));
  record.set(LevelNamed::alpha, Value::number(*alpha));
  // The power at the level found is recorded beside it, though levelText prints only alpha.
  record.set(LevelNamed::power, Value::number(*dependentPower(given->rho, given->shared, n, *alpha, alternative)));
  // The curve is drawn at the level found, with the target power marked.
  if (arguments.pictured()) outcome.picture = curveOf(*given, *alpha, alternative, n, target);
  return outcome;
}

void levelText(std::string& line, const Record& record) { appendColumns(line, record, {LevelNamed::alpha}); }

// "N = 200 reaches a power of .80 to detect ρ12 = .50 against ρ13 = .30 (ρ23 = .40) at α = .03 (two-sided,
// Steiger's z)".
std::string levelSentence(const Record& record) {
  // Quotes the target, not the recorded power column, and formats alpha with apa::bounded where
  // sentence uses apa::shortest.
  return "N = " + apa::integer(record[LevelNamed::n].count()) + " reaches a power of " +
         apa::bounded(record[LevelTargetColumn].number()) +
         " to detect \u03c112 = " + apa::bounded(record[LevelNamed::r12].number()) + " against " +
         comparedWith<LevelNamed>(record) + " at \u03b1 = " + apa::bounded(record[LevelNamed::alpha].number()) + " " +
         howTested(record[LevelNamed::alternative]);
}

}  // namespace

Command dependentPowerCommand() {
  Command command;
  command.name = "dependent-power";
  command.summary = "Power of the test of two correlations on the same people";
  command.details =
      "The power, at level A, of Steiger's test of r12 against r13 (sharing variable 1: --r12 --r13 --r23) or "
      "of r12 against r34 (no variable shared: the six correlations) for these true correlations and N people. "
      "Steiger's z has the pooled correlation in the covariance of the two z, as dependent tests r12 against "
      "r34; it is taken as normal with mean d = (atanh(r12) - atanh(r13 or r34)) sqrt(N - 3) / sqrt(2 - 2 c_p) "
      "and variance s^2 = (1 - c) / (1 - c_p), c the correlation of the two z at the correlations given (Pearson "
      "and Filon's covariance) and c_p at the pooled one: power = Phi((d - q) / s) + Phi((-d - q) / s), q the "
      "upper A/2 normal quantile (one-sided: A, and only the term of the alternative's side). Without N, answers the N "
      "and the correlations of each line of standard "
      "input, one line for each line read.";
  command.formSummary = "The chance that Steiger's test finds two dependent correlations apart.";
  command.inputs = PowerInputs;
  command.columns = PowerColumns;
  // lineInputs takes the shared design's line order; the separate order is carried by
  // PowerDesigns.
  command.lineInputs = PowerSharedLine;
  command.designs = PowerDesigns;
  command.section = PlanSection;
  // The compute, text and APA functions all read the PowerColumns record through PowerNamed.
  command.m_compute = powerOf;
  command.m_text = powerText;
  command.m_apa = appended<sentence<PowerNamed>>;
  return command;
}

Command dependentSampleSizeCommand() {
  Command command;
  command.name = "dependent-n";
  command.summary = "Smallest number of people that reaches a power for two dependent correlations";
  command.details =
      "The smallest N whose power (as dependent-power computes it) reaches the target P (0.80 unless given), "
      "and that power. Without options, answers the correlations of each line of standard input (three, or "
      "six in the order r12 r34 r13 r14 r23 r24), one line for each line read.";
  command.formSummary = "How many people Steiger's test needs to find two dependent correlations apart.";
  command.inputs = SizeInputs;
  command.columns = SizeColumns;
  // dependent-n's lines carry no N, so the shared inputs are also its line order.
  command.lineInputs = SizeIn::shared;
  command.designs = SizeDesigns;
  command.section = PlanSection;
  command.m_compute = sampleSizeOf;
  command.m_text = sizeText;
  command.m_apa = appended<sentence<SizeNamed>>;
  return command;
}

Command dependentEffectCommand() {
  Command command;
  command.name = "dependent-effect";
  command.summary = "Correlations r12 that N people find with a power against a dependent one";
  command.details =
      "The sensitivity of a design of two correlations on the same N people: with the other correlations as "
      "given, the true r12 nearest r13 (sharing variable 1: --r13 --r23) or nearest r34 (no variable shared: "
      "--r34 --r13 --r14 --r23 --r24) that Steiger's test at level A (as dependent-power computes its power) "
      "finds with the power P (0.80 unless given): below (lower) and above (upper) for the two-sided test; "
      "--alternative greater (r12 above the other) looks only above, less only below. r12 is what varies: an "
      "r12 that makes the correlations' matrix not positive definite is no population, and NA stands on a "
      "side where no r12 that keeps it positive definite reaches the power. Prints the limits the alternative "
      "looks at. Without N, answers the N and the correlations of each line of standard input (\"N r13 r23\", "
      "or \"N r34 r13 r14 r23 r24\"), one line for each line read.";
  command.formSummary =
      "The correlations r12 that Steiger's test finds apart from r13 (or r34) with N people and the power asked.";
  command.inputs = EffectInputs;
  command.columns = EffectColumns;
  // The default line order is N r13 r23, the one the details text quotes for the shared design.
  command.lineInputs = EffectSharedLine;
  command.designs = EffectDesigns;
  command.section = PlanSection;
  command.m_compute = effectOf;
  command.m_text = effectText;
  // effectSentence is not a template, because EffectColumns has its own index struct.
  command.m_apa = appended<effectSentence>;
  return command;
}

Command dependentLevelCommand() {
  Command command;
  command.name = "dependent-alpha";
  command.summary = "Level at which N people reach a power for two dependent correlations";
  command.details =
      "The level A of Steiger's test at which N people find r12 and r13 (sharing variable 1: --r12 --r13 "
      "--r23) or r12 and r34 (no variable shared: the six correlations) apart with the power P (0.80 unless "
      "given), as dependent-power computes it: the alpha a design can afford. Prints A; the other forms add "
      "the power at A. Without N, answers the N and the correlations of each line of standard input, one "
      "line for each line read.";
  command.formSummary =
      "The level of Steiger's test at which N people find two dependent correlations apart with "
      "the power asked.";
  command.inputs = LevelInputs;
  command.columns = LevelColumns;
  // Same line order as dependent-power, since only the level is left out of the inputs.
  command.lineInputs = LevelSharedLine;
  command.designs = LevelDesigns;
  command.section = PlanSection;
  command.m_compute = levelOf;
  // The text form prints the level found; the record also holds the power at that level.
  command.m_text = levelText;
  command.m_apa = appended<levelSentence>;
  return command;
}

}  // namespace statistics
