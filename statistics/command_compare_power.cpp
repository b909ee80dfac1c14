// compare-power, compare-n, compare-effect and compare-alpha: the power of
// the test of two independent correlations (Fisher's z's, as compare makes
// it), the sample sizes that reach a power, the second correlations that
// samples find with a power, and the level at which they reach it.
#include <algorithm>
#include <cmath>

#include "statistics/apa.h"
#include "statistics/command_list.h"

namespace statistics {

namespace {

// The level option that compare-power, compare-n and compare-effect share, 0.05 unless given, "A"
// being the name the details text uses for it; compare-alpha leaves it out because the level is
// what it computes.
constexpr Input AlphaInput{"--alpha", InputKind::alpha, "Level of the test of rho1 = rho2, between 0 and 1", "0.05",
                           "A"};

// The order of this list fixes the indices taken from it below (R1, N1, R2, N2, Alpha, Side), and
// LevelInputs must keep R1, N1, R2, N2 and --alternative at the same places, since levelOf reads
// them through these same indices.
constexpr Input PowerInputs[] = {{"R1", InputKind::correlation, "The first true correlation, between -1 and 1"},
                                 {"N1", InputKind::sampleSize, "Its number of pairs, above 3"},
                                 {"R2", InputKind::correlation, "The second true correlation, between -1 and 1"},
                                 {"N2", InputKind::sampleSize, "Its number of pairs, above 3"},
                                 AlphaInput,
                                 AlternativeInput};
// compare-n's inputs hold no sample sizes, because N1 and N2 are its result; --ratio, 1 unless
// given, ties N2 to N1.
constexpr Input SizeInputs[] = {
    {"R1", InputKind::correlation, "The first true correlation, between -1 and 1"},
    {"R2", InputKind::correlation, "The second true correlation, between -1 and 1"},
    {"--ratio", InputKind::ratio, "N2 / N1, above 0 and up to 1000 (N2 is rounded up)", "1", "K"},
    {"--power", InputKind::power, "The power to reach, between 0 and 1", "0.80", "P"},
    AlphaInput,
    AlternativeInput};
// The --power option of compare-effect and compare-alpha, the same text and default as the one in
// SizeInputs.
constexpr Input TargetInput{"--power", InputKind::power, "The power to reach, between 0 and 1", "0.80", "P"};
// N2 or the ratio: the one given, else N2 = N1.
constexpr Input EffectInputs[] = {
    {"R1", InputKind::correlation, "The first true correlation, between -1 and 1"},
    {"N1", InputKind::sampleSize, "Its number of pairs, above 3"},
    {"N2", InputKind::sampleSize, "The second sample's number of pairs, above 3 (or --ratio)"},
    {"--ratio", InputKind::ratio, "N2 / N1 where N2 is not given, above 0 and up to 1000 (N2 is rounded up)", "1", "K"},
    TargetInput,
    AlphaInput,
    AlternativeInput};
// --power takes the place --alpha holds in PowerInputs, so R1, N1, R2, N2 and --alternative sit
// where compare-power has them, as the static_assert below checks.
constexpr Input LevelInputs[] = {{"R1", InputKind::correlation, "The first true correlation, between -1 and 1"},
                                 {"N1", InputKind::sampleSize, "Its number of pairs, above 3"},
                                 {"R2", InputKind::correlation, "The second true correlation, between -1 and 1"},
                                 {"N2", InputKind::sampleSize, "Its number of pairs, above 3"},
                                 TargetInput,
                                 AlternativeInput};
// Indices into PowerInputs by name; powerOf uses them all and levelOf all but Alpha.
constexpr InputIndex R1 = inputOf(PowerInputs, "R1"), N1 = inputOf(PowerInputs, "N1"), R2 = inputOf(PowerInputs, "R2"),
                     N2 = inputOf(PowerInputs, "N2"), Alpha = inputOf(PowerInputs, "--alpha"),
                     Side = inputOf(PowerInputs, "--alternative");
// Indices into SizeInputs, read only by sampleSizesOf.
constexpr InputIndex SizeR1 = inputOf(SizeInputs, "R1"), SizeR2 = inputOf(SizeInputs, "R2"),
                     Ratio = inputOf(SizeInputs, "--ratio"), Target = inputOf(SizeInputs, "--power"),
                     SizeAlpha = inputOf(SizeInputs, "--alpha"), SizeSide = inputOf(SizeInputs, "--alternative");
// Indices into EffectInputs, read only by effectOf; EffectN2 and EffectRatio are each looked at
// with given() as well, to tell the two designs apart.
constexpr InputIndex EffectR1 = inputOf(EffectInputs, "R1"), EffectN1 = inputOf(EffectInputs, "N1"),
                     EffectN2 = inputOf(EffectInputs, "N2"), EffectRatio = inputOf(EffectInputs, "--ratio"),
                     EffectTarget = inputOf(EffectInputs, "--power"), EffectAlpha = inputOf(EffectInputs, "--alpha"),
                     EffectSide = inputOf(EffectInputs, "--alternative");
// compare-alpha's inputs are compare-power's, --power in place of --alpha.
static_assert(inputOf(LevelInputs, "R1").at == R1.at && inputOf(LevelInputs, "N1").at == N1.at &&
              inputOf(LevelInputs, "R2").at == R2.at && inputOf(LevelInputs, "N2").at == N2.at &&
              inputOf(LevelInputs, "--alternative").at == Side.at);
// The one index of LevelInputs that PowerInputs has no match for.
constexpr InputIndex LevelTarget = inputOf(LevelInputs, "--power");
// The inputs read, in this order, from each line of standard input by compare-power and
// compare-alpha.
constexpr InputIndex PowerLine[] = {R1, N1, R2, N2};
// compare-n reads only the two correlations from a line; ratio, power, level and side come from
// the options.
constexpr InputIndex SizeLine[] = {SizeR1, SizeR2};
constexpr InputIndex EffectSizes[] = {EffectN2};
constexpr InputIndex EffectRatios[] = {EffectRatio};
constexpr InputIndex EffectSizesLine[] = {EffectR1, EffectN1, EffectN2};
constexpr InputIndex EffectRatioLine[] = {EffectR1, EffectN1};
// compare-effect's two designs, each with the input that marks it (N2 or --ratio) and the inputs
// of a standard-input line: R1 N1 N2 when N2 is given, R1 N1 when it comes from the ratio.
constexpr Design EffectDesigns[] = {{"sizes", "N2 given", EffectSizes, EffectSizesLine},
                                    {"ratio", "N2 as a ratio of N1", EffectRatios, EffectRatioLine}};

// The record compare-power fills: every input echoed, then the power computed from them.
constexpr Column PowerColumns[] = {{"r1", Style::rMask}, {"n1", Style::count}, {"r2", Style::rMask},
                                   {"n2", Style::count}, {"alpha", Style::p},  {"alternative", Style::word},
                                   {"power", Style::p}};
// compare-n's record: the inputs first, then the N1 and N2 found and the power they reach, which
// is at least the target.
constexpr Column SizeColumns[] = {{"r1", Style::rMask}, {"r2", Style::rMask},         {"ratio", Style::zMask},
                                  {"alpha", Style::p},  {"alternative", Style::word}, {"target", Style::p},
                                  {"n1", Style::count}, {"n2", Style::count},         {"power", Style::p}};
// compare-effect's record; lower and upper are set only for a side where a second correlation was
// found, and stay missing otherwise.
constexpr Column EffectColumns[] = {{"r1", Style::rMask},    {"n1", Style::count},         {"n2", Style::count},
                                    {"alpha", Style::p},     {"alternative", Style::word}, {"target", Style::p},
                                    {"lower", Style::rMask}, {"upper", Style::rMask}};
// compare-alpha's record: alpha is the result here, so it follows target, and power is the power
// recomputed at that alpha.
constexpr Column LevelColumns[] = {{"r1", Style::rMask}, {"n1", Style::count},         {"r2", Style::rMask},
                                   {"n2", Style::count}, {"alternative", Style::word}, {"target", Style::p},
                                   {"alpha", Style::p},  {"power", Style::p}};

// The columns of either command, by name.
template <const auto& Columns>
struct Named {
  // Named is made only for column lists that hold all seven names; EffectColumns has no r2 or
  // power, so it is reached through the separate constants below.
  static constexpr ColumnIndex r1 = columnOf(Columns, "r1"), n1 = columnOf(Columns, "n1"), r2 = columnOf(Columns, "r2"),
                               n2 = columnOf(Columns, "n2"), alpha = columnOf(Columns, "alpha"),
                               alternative = columnOf(Columns, "alternative"), power = columnOf(Columns, "power");
};
using PowerNamed = Named<PowerColumns>;
using SizeNamed = Named<SizeColumns>;
using LevelNamed = Named<LevelColumns>;
// Columns found only in compare-n's record.
constexpr ColumnIndex RatioColumn = columnOf(SizeColumns, "ratio"), TargetColumn = columnOf(SizeColumns, "target");
// Only compare-alpha's record has a target column alongside the seven of Named.
constexpr ColumnIndex LevelTargetColumn = columnOf(LevelColumns, "target");
// compare-effect's columns by name, used by effectOf, effectText and effectSentence.
constexpr ColumnIndex EffectR1Column = columnOf(EffectColumns, "r1"), EffectN1Column = columnOf(EffectColumns, "n1"),
                      EffectN2Column = columnOf(EffectColumns, "n2"),
                      EffectAlphaColumn = columnOf(EffectColumns, "alpha"),
                      EffectSideColumn = columnOf(EffectColumns, "alternative"),
                      EffectTargetColumn = columnOf(EffectColumns, "target"), Lower = columnOf(EffectColumns, "lower"),
                      Upper = columnOf(EffectColumns, "upper");

// "(two-sided, Fisher z test)".
std::string howTested(const Value& alternative) {
  // Only the word "two-sided" gives the two-sided text; any other alternative word, such as
  // greater or less, is reported as one-sided.
  return alternative.word() == "two-sided" ? "(two-sided, Fisher z test)" : "(one-sided, Fisher z test)";
}

// The power over N1, N2 going with it as `n2Of` says, N1 and N2 marked.
template <typename N2Of>
std::shared_ptr<const Picture> curveOf(double r1, double r2, double alpha, Alternative alternative, std::int64_t n1,
                                       std::int64_t n2, std::optional<double> target, N2Of n2Of) {
  // The lambda copies every argument, n2Of too, so the drawing keeps its own r1, r2, alpha, sizes
  // and N2 rule and does not rely on the caller's locals.
  return drawn("power-curve.svg", [=](plots::Size size, const std::string& description) {
    // The power at N1 = n, N2 taken from n2Of(n); the correlations, level and side stay fixed
    // along the curve.
    const auto at = [&](std::int64_t n) { return independentPower(r1, n, r2, n2Of(n), alpha, alternative); };
    // The curve starts at N1 = 4, the smallest size the inputs allow (above 3), and marks the
    // point at the given or found N1, labelled with both sizes.
    return plots::powerOverN(at, 4,
                             {n1,
                              {"N1 = " + apa::integer(n1), "N2 = " + apa::integer(n2)},
                              {{"n1", static_cast<double>(n1)}, {"n2", static_cast<double>(n2)}}},
                             target, "N1 (pairs of sample 1)", "Power curve over N1: " + description, size);
  });
}

// N2 as compare-n makes it: the ratio times N1, rounded up, at least 4.
std::int64_t scaled(double ratio, std::int64_t n1) {
  // The ratio is applied to N1 and rounded up, then raised to 4 if smaller: ratio 1.5 and N1 7
  // give ceil(10.5) = 11; ratio 0.1 and N1 10 give 1, raised to 4.
  return std::max<std::int64_t>(4, static_cast<std::int64_t>(std::ceil(ratio * static_cast<double>(n1))));
}

// Echoes the six inputs into the record and adds the power of the Fisher z test at them; this
// command has no failure path of its own.
Outcome powerOf(const Arguments& arguments) {
  const double alpha = arguments.number(Alpha);
  Outcome outcome;
  Record& record = outcome.record.emplace(PowerColumns);
  record.set(PowerNamed::r1, Value::number(arguments.number(R1)));
  record.set(PowerNamed::n1, Value::count(arguments.count(N1)));
  record.set(PowerNamed::r2, Value::number(arguments.number(R2)));
  record.set(PowerNamed::n2, Value::count(arguments.count(N2)));
  record.set(PowerNamed::alpha, Value::number(alpha));
  record.set(PowerNamed::alternative, Value::word(arguments.word(Side)));
  record.set(PowerNamed::power,
             Value::number(independentPower(arguments.number(R1), arguments.count(N1), arguments.number(R2),
                                            arguments.count(N2), alpha, arguments.alternative(Side))));
  // The picture is built only when asked for; the record is the same either way.
  if (arguments.pictured()) {
    // N2 in the proportion given, and the very N2 at the N1 given.
    const std::int64_t n1 = arguments.count(N1), n2 = arguments.count(N2);
    // The ratio of the given sizes, e.g. N1 = 100 and N2 = 120 give 1.2, so N1 = 50 gets N2 = 60
    // on the curve; at N1 itself the lambda returns the given N2 exactly, so the marked point is
    // the very power in the record even when N2 is no exact multiple of N1.
    const double ratio = static_cast<double>(n2) / static_cast<double>(n1);
    outcome.picture = curveOf(arguments.number(R1), arguments.number(R2), alpha, arguments.alternative(Side), n1, n2,
                              std::nullopt, [=](std::int64_t n) { return n == n1 ? n2 : scaled(ratio, n); });
  }
  return outcome;
}

// Searches for the smallest N1, with N2 tied to it by the ratio, whose power reaches the target,
// and records the sizes and the power they reach.
Outcome sampleSizesOf(const Arguments& arguments) {
  const double alpha = arguments.number(SizeAlpha);
  const double target = arguments.number(Target);
  const std::optional<TwoSampleSizes> sizes =
      independentSampleSizes(arguments.number(SizeR1), arguments.number(SizeR2), arguments.number(Ratio), target, alpha,
                             arguments.alternative(SizeSide));
  // When the search returns no sizes there is no record at all, only a problem that names the R1
  // and R2 inputs.
  if (!sizes) return {std::nullopt, {problemOf("R1 R2", "no N1 reaches the power")}};
  Outcome outcome;
  Record& record = outcome.record.emplace(SizeColumns);
  record.set(SizeNamed::r1, Value::number(arguments.number(SizeR1)));
  record.set(SizeNamed::r2, Value::number(arguments.number(SizeR2)));
  record.set(RatioColumn, Value::number(arguments.number(Ratio)));
  record.set(SizeNamed::alpha, Value::number(alpha));
  record.set(SizeNamed::alternative, Value::word(arguments.word(SizeSide)));
  record.set(TargetColumn, Value::number(target));
  record.set(SizeNamed::n1, Value::count(sizes->n1));
  record.set(SizeNamed::n2, Value::count(sizes->n2));
  record.set(SizeNamed::power, Value::number(sizes->power));
  // The curve marks the sizes found and draws the target power, so the mark shows where the curve
  // first reaches it.
  if (arguments.pictured()) {
    // Unlike powerOf, every N1 on the curve, the found one included, gets its N2 from scaled.
    const double ratio = arguments.number(Ratio);
    outcome.picture = curveOf(arguments.number(SizeR1), arguments.number(SizeR2), alpha,
                              arguments.alternative(SizeSide), sizes->n1, sizes->n2, target,
                              [=](std::int64_t n) { return scaled(ratio, n); });
  }
  return outcome;
}

// The plain-text line of compare-power shows just the power, and compare-n's line below shows N1,
// N2 and their power.
void powerText(std::string& line, const Record& record) { appendColumns(line, record, {PowerNamed::power}); }
void sizeText(std::string& line, const Record& record) {
  appendColumns(line, record, {SizeNamed::n1, SizeNamed::n2, SizeNamed::power});
}

// "N1 = 100 and N2 = 120 give a power of .42 to detect ρ1 = .50 against ρ2 = .30 at α = .05 (two-sided)".
template <typename Columns>
std::string sentence(const Record& record) {
  // Shared by compare-power and compare-n through Named; the power and correlations go through
  // apa::bounded, the level through apa::shortest, and the alternative becomes the parenthesised
  // test name.
  return "N1 = " + apa::integer(record[Columns::n1].count()) +
         " and N2 = " + apa::integer(record[Columns::n2].count()) + " give a power of " +
         apa::bounded(record[Columns::power].number()) +
         " to detect \u03c11 = " + apa::bounded(record[Columns::r1].number()) +
         " against \u03c12 = " + apa::bounded(record[Columns::r2].number()) +
         " at \u03b1 = " + apa::shortest(record[Columns::alpha].number()) + " " +
         howTested(record[Columns::alternative]);
}

// The power over the second correlation, the first a line, the second
// correlations found marked at the target power: the axis reaches twice as
// far from r1 as the farther one.
std::shared_ptr<const Picture> sensitivityCurve(double r1, std::int64_t n1, std::int64_t n2, double alpha,
                                                Alternative alternative, double target, const Detectable& found) {
  // With r1 = .50, lower .13 and upper .75, farthest is max(.37, .25) = .37, so the axis runs from
  // max(-1, -.24) = -.24 to min(1, 1.24) = 1; effectOf calls this only when at least one limit was
  // found, so farthest is above 0.
  return drawn("power-over-correlation.svg", [=](plots::Size size, const std::string& description) {
    plots::EffectAxis axis;
    std::vector<plots::MarkedEffect> marked;
    double farthest = 0;
    if (found.lower) {
      marked.push_back({*found.lower, "lower"});
      // A lower limit lies below r1, so this distance is positive.
      farthest = r1 - *found.lower;
    }
    if (found.upper) {
      marked.push_back({*found.upper, "upper"});
      farthest = std::max(farthest, *found.upper - r1);
    }
    // Both ends are clamped to -1 and 1, the range of a correlation.
    axis.from = std::max(-1.0, r1 - 2 * farthest);
    axis.to = std::min(1.0, r1 + 2 * farthest);
    axis.null = r1;
    axis.name = "\u03c12";
    axis.nullName = "\u03c11";
    axis.title = "\u03c12, the true correlation";
    // The power as the second correlation varies, with both sample sizes, the level and the side
    // fixed.
    const auto at = [&](double r2) { return independentPower(r1, n1, r2, n2, alpha, alternative); };
    return plots::powerOverEffect(at, axis, marked, target,
                                  "Power curve over the second correlation: " + description, size);
  });
}

// Works out N2, then the second correlations nearest R1 that the design finds with the target
// power, and fails with a problem and no record at each step that yields nothing.
Outcome effectOf(const Arguments& arguments) {
  // N2 and --ratio name rival designs; giving both is reported as a usage error, with usage set on
  // the problem.
  if (arguments.given(EffectN2) && arguments.given(EffectRatio)) {
    Problem problem = problemOf("", "N2 and --ratio given: give one of them", false);
    problem.usage = true;
    return {std::nullopt, {problem}};
  }
  const double r1 = arguments.number(EffectR1);
  const std::int64_t n1 = arguments.count(EffectN1);
  // A given N2 is taken as it is; otherwise secondSampleSize derives it from N1 and the ratio, and
  // an empty result is read as an N2 too large.
  const std::optional<std::int64_t> n2 =
      arguments.given(EffectN2) ? arguments.count(EffectN2) : secondSampleSize(n1, arguments.number(EffectRatio));
  if (!n2) return {std::nullopt, {problemOf("--ratio", "too large: N2 would pass the largest N supported")}};
  const double alpha = arguments.number(EffectAlpha);
  const double target = arguments.number(EffectTarget);
  // An empty result is read as a target power not above alpha, the power the test has where R2
  // equals R1.
  const std::optional<Detectable> found =
      independentDetectable(r1, n1, *n2, target, alpha, arguments.alternative(EffectSide));
  if (!found) {
    return {std::nullopt, {problemOf("--power", "not above the level --alpha, the power where R2 is R1")}};
  }
  // A result can exist with neither side found; then no second correlation in -1 to 1 reaches the
  // target.
  if (!found->lower && !found->upper) {
    return {std::nullopt,
            {problemOf("--power", "no second correlation between -1 and 1 reaches it with these N1 and N2")}};
  }
  Outcome outcome;
  Record& record = outcome.record.emplace(EffectColumns);
  record.set(EffectR1Column, Value::number(r1));
  record.set(EffectN1Column, Value::count(n1));
  record.set(EffectN2Column, Value::count(*n2));
  record.set(EffectAlphaColumn, Value::number(alpha));
  record.set(EffectSideColumn, Value::word(arguments.word(EffectSide)));
  record.set(EffectTargetColumn, Value::number(target));
  // A side not found leaves its column missing, which effectText shows as NA and effectSentence
  // leaves out.
  if (found->lower) record.set(Lower, Value::number(*found->lower));
  if (found->upper) record.set(Upper, Value::number(*found->upper));
  // The curve receives the same limits as the record, so its marks match the printed values.
  if (arguments.pictured()) {
    outcome.picture = sensitivityCurve(r1, n1, *n2, alpha, arguments.alternative(EffectSide), target, *found);
  }
  return outcome;
}

// The limits the alternative looks at: both for the two-sided test (NA
// where none is found), else its one.
void effectText(std::string& line, const Record& record) {
  // greater looks only below R1, so only lower is shown; less looks only above, so only upper; any
  // other word shows both.
  const std::string_view side = record[EffectSideColumn].word();
  if (side == "greater") return appendColumns(line, record, {Lower});
  if (side == "less") return appendColumns(line, record, {Upper});
  appendColumns(line, record, {Lower, Upper});
}

// "With N1 = 100 and N2 = 120, the test at α = .05 (two-sided, Fisher z test) finds ρ2 ≤ .13 or ρ2 ≥ .75 against
// ρ1 = .50 with a power of .80".
std::string effectSentence(const Record& record) {
  // Joins the limits found with "or"; records from effectOf hold at least one limit, so found is
  // not empty for them.
  std::string found;
  if (!record[Lower].missing()) found = "\u03c12 \u2264 " + apa::bounded(record[Lower].number());
  if (!record[Upper].missing()) {
    found += (found.empty() ? "" : " or ") + std::string("\u03c12 \u2265 ") + apa::bounded(record[Upper].number());
  }
  return "With N1 = " + apa::integer(record[EffectN1Column].count()) +
         " and N2 = " + apa::integer(record[EffectN2Column].count()) +
         ", the test at \u03b1 = " + apa::shortest(record[EffectAlphaColumn].number()) + " " +
         howTested(record[EffectSideColumn]) + " finds " + found +
         " against \u03c11 = " + apa::bounded(record[EffectR1Column].number()) + " with a power of " +
         apa::bounded(record[EffectTargetColumn].number());
}

// Finds the level at which the given sizes and correlations reach the target power, then records
// the power at that level as well.
Outcome levelOf(const Arguments& arguments) {
  const double r1 = arguments.number(R1), r2 = arguments.number(R2);
  const std::int64_t n1 = arguments.count(N1), n2 = arguments.count(N2);
  const double target = arguments.number(LevelTarget);
  const Alternative alternative = arguments.alternative(Side);
  // independentAlpha returns a plain number, so this command, like compare-power, has no failure
  // path.
  const double alpha = independentAlpha(r1, n1, r2, n2, target, alternative);
  Outcome outcome;
  Record& record = outcome.record.emplace(LevelColumns);
  record.set(LevelNamed::r1, Value::number(r1));
  record.set(LevelNamed::n1, Value::count(n1));
  record.set(LevelNamed::r2, Value::number(r2));
  record.set(LevelNamed::n2, Value::count(n2));
  record.set(LevelNamed::alternative, Value::word(arguments.word(Side)));
  record.set(LevelTargetColumn, Value::number(target));
  record.set(LevelNamed::alpha, Value::number(alpha));
  // The power is recomputed at the level found, so the record shows how near that level brings it
  // to the target.
  record.set(LevelNamed::power, Value::number(independentPower(r1, n1, r2, n2, alpha, alternative)));
  if (arguments.pictured()) {
    // The power over N1 at the level found, N2 in the proportion given.
    const double ratio = static_cast<double>(n2) / static_cast<double>(n1);
    outcome.picture = curveOf(r1, r2, alpha, alternative, n1, n2, target,
                              [=](std::int64_t n) { return n == n1 ? n2 : scaled(ratio, n); });
  }
  return outcome;
}

// The plain-text line of compare-alpha shows only the level found.
void levelText(std::string& line, const Record& record) { appendColumns(line, record, {LevelNamed::alpha}); }

// "N1 = 100 and N2 = 120 reach a power of .80 to detect ρ1 = .50 against ρ2 = .30 at α = .42 (two-sided, Fisher z
// test)".
std::string levelSentence(const Record& record) {
  // The power stated is the target column, not the recomputed power, and the level goes through
  // apa::bounded, where sentence uses apa::shortest.
  return "N1 = " + apa::integer(record[LevelNamed::n1].count()) +
         " and N2 = " + apa::integer(record[LevelNamed::n2].count()) + " reach a power of " +
         apa::bounded(record[LevelTargetColumn].number()) +
         " to detect \u03c11 = " + apa::bounded(record[LevelNamed::r1].number()) +
         " against \u03c12 = " + apa::bounded(record[LevelNamed::r2].number()) +
         " at \u03b1 = " + apa::bounded(record[LevelNamed::alpha].number()) + " " +
         howTested(record[LevelNamed::alternative]);
}

}  // namespace

// Wires compare-power's inputs, columns, line inputs and three output functions into one Command;
// its details spell out the formula independentPower is described by.
Command comparePowerCommand() {
  Command command;
  command.name = "compare-power";
  command.summary = "Power of the test of two independent correlations";
  command.details =
      "The power of the test of rho1 = rho2 by Fisher's z's (as compare makes it) at level A, two-sided or "
      "one-sided with --alternative, for true correlations R1 and R2 in independent samples of N1 and N2 "
      "pairs: d = (atanh(R1) - atanh(R2)) / sqrt(1/(N1 - 3) + 1/(N2 - 3)), power = Phi(d - q) + Phi(-d - q), "
      "q the upper A/2 normal quantile (one-sided: A, and only the term of the alternative's side). Without "
      "arguments, answers the \"R1 N1 R2 N2\" of each line of standard input, one line for each line read.";
  command.formSummary = "The chance that the test of two independent correlations finds R1 and R2 apart.";
  command.inputs = PowerInputs;
  command.columns = PowerColumns;
  command.lineInputs = PowerLine;
  command.section = PlanSection;
  command.m_compute = powerOf;
  command.m_text = powerText;
  // The APA form is sentence read through compare-power's column names.
  command.m_apa = appended<sentence<PowerNamed>>;
  return command;
}

// compare-n reads R1 R2 per standard-input line and shares sentence with compare-power through
// SizeNamed.
Command compareSampleSizeCommand() {
  Command command;
  command.name = "compare-n";
  command.summary = "Smallest samples that reach a power for two independent correlations";
  command.details =
      "The smallest N1, with N2 = K N1 rounded up (K from --ratio, 1 unless given; both at least 4), whose "
      "power (as compare-power computes it) reaches the target P (0.80 unless given); prints N1, N2 and that "
      "power. Without R1 and R2, answers the \"R1 R2\" of each line of standard input, one line for each line "
      "read.";
  command.formSummary = "How many pairs each sample needs to find R1 and R2 apart with the power asked.";
  command.inputs = SizeInputs;
  command.columns = SizeColumns;
  command.lineInputs = SizeLine;
  command.section = PlanSection;
  command.m_compute = sampleSizesOf;
  command.m_text = sizeText;
  command.m_apa = appended<sentence<SizeNamed>>;
  return command;
}

// compare-effect is the one command here with designs; lineInputs gives the R1 N1 line, and
// EffectDesigns also holds the R1 N1 N2 one.
Command compareEffectCommand() {
  Command command;
  command.name = "compare-effect";
  command.summary = "Second correlations that two independent samples find with a power";
  command.details =
      "The sensitivity of a design of two independent samples: the true correlations R2 nearest R1 that the "
      "test of rho1 = rho2 (as compare-power computes its power) at level A with N1 and N2 pairs finds with the "
      "power P (0.80 unless given): below R1 (lower) and above it (upper) for the two-sided test; --alternative "
      "greater (rho1 > rho2) looks only below R1, less only above. NA on a side where no R2 between -1 and 1 "
      "reaches the power. N2 is given, or K N1 rounded up (K from --ratio, 1 unless given; at least 4). Prints "
      "the limits the alternative looks at. Without R1 and N1, answers the \"R1 N1 N2\" or \"R1 N1\" of each "
      "line of standard input, one line for each line read.";
  command.formSummary =
      "The second correlations that the test of two independent correlations finds apart from R1 with the "
      "power asked.";
  command.inputs = EffectInputs;
  command.columns = EffectColumns;
  command.lineInputs = EffectRatioLine;
  command.designs = EffectDesigns;
  command.section = PlanSection;
  command.m_compute = effectOf;
  command.m_text = effectText;
  command.m_apa = appended<effectSentence>;
  return command;
}

// compare-alpha reuses PowerLine: its inputs keep R1, N1, R2 and N2 at compare-power's places, as
// the static_assert checks.
Command compareLevelCommand() {
  Command command;
  command.name = "compare-alpha";
  command.summary = "Level at which two independent samples reach a power";
  command.details =
      "The level A of the test of rho1 = rho2 by Fisher's z's at which samples of N1 and N2 pairs find the true "
      "correlations R1 and R2 apart with the power P (0.80 unless given), as compare-power computes it: the "
      "alpha a design can afford. Prints A; the other forms add the power at A. Without arguments, answers "
      "the \"R1 N1 R2 N2\" of each line of standard input, one line for each line read.";
  command.formSummary = "The level of the test at which two samples find R1 and R2 apart with the power asked.";
  command.inputs = LevelInputs;
  command.columns = LevelColumns;
  command.lineInputs = PowerLine;
  command.section = PlanSection;
  command.m_compute = levelOf;
  command.m_text = levelText;
  command.m_apa = appended<levelSentence>;
  return command;
}

}  // namespace statistics
