// power, n and effect: the power of the test of rho = rho0, the sample size
// that reaches a power (each with its power curve), and the correlations a
// sample size finds with a power.
#include <algorithm>
#include <limits>

#include "statistics/apa.h"
#include "statistics/command_list.h"

namespace statistics {

namespace {

// The level option, with its default text and the short letter A that the details use; R and N
// below have no default, so without them each line of standard input supplies them.
constexpr Input AlphaInput{"--alpha", InputKind::alpha, "Level of the test of rho = rho0, between 0 and 1", "0.05",
                           "A"};
constexpr Input Rho0Input{"--rho0", InputKind::correlation, "The correlation of the null hypothesis", "0", "R0"};
// K is taken off N before any power is computed (see pairsLeft), so N must stay above K + 3.
constexpr Input CovariatesInput{"--covariates", InputKind::covariates,
                                "The number of covariates K of a partial correlation (N - K pairs' worth)", "0", "K"};
// Only the exact word "approx" selects the Fisher z method in methodOf; any other word computes
// the exact power.
constexpr Input MethodInput{"--method", InputKind::powerMethod,
                            "exact (the distribution of r) or approx (Fisher's z, as in the power tables)", "exact",
                            "M"};

// The inputs the four questions share.
constexpr Input RInput{"R", InputKind::correlation, "The true correlation, between -1 and 1"};
// N above 3 alone is not enough: pairsLeft asks that N - K be above 3 as well.
constexpr Input NInput{"N", InputKind::sampleSize, "The number of pairs, above 3"};
// The target power is read only by n, effect and alpha; power has no target input.
constexpr Input TargetInput{"--power", InputKind::power, "The power to reach, between 0 and 1", "0.80", "P"};

// Each command's list has seven inputs and leaves out the one it solves for: power leaves out the
// target, n leaves out N, effect leaves out R and alpha leaves out alpha. The shared inputs keep
// the same position in every list, so one index from PowerInputs reads them in every command.
constexpr Input PowerInputs[] = {RInput, NInput, AlphaInput, AlternativeInput,
                                 MethodInput, Rho0Input, CovariatesInput};
constexpr Input SizeInputs[] = {RInput, TargetInput, AlphaInput, AlternativeInput,
                                MethodInput, Rho0Input, CovariatesInput};
constexpr Input EffectInputs[] = {NInput, TargetInput, AlphaInput, AlternativeInput,
                                  MethodInput, Rho0Input, CovariatesInput};
constexpr Input LevelInputs[] = {RInput, NInput, TargetInput, AlternativeInput,
                                 MethodInput, Rho0Input, CovariatesInput};
// The inputs the commands share are at the same places.
constexpr InputIndex R = inputOf(PowerInputs, "R"), Alpha = inputOf(PowerInputs, "--alpha"),
                     Side = inputOf(PowerInputs, "--alternative"), Method = inputOf(PowerInputs, "--method"),
                     Rho0 = inputOf(PowerInputs, "--rho0"), Covariates = inputOf(PowerInputs, "--covariates");
// These checks tie each command's list to the indices taken from PowerInputs, so reordering any
// list stops the build rather than making a command read the wrong argument.
static_assert(inputOf(SizeInputs, "--covariates").at == Covariates.at &&
              inputOf(EffectInputs, "--covariates").at == Covariates.at &&
              inputOf(LevelInputs, "--covariates").at == Covariates.at);
// The n command's list keeps R, alpha, the alternative, the method and rho0 where the power
// command has them, so setCommon can read the same indices for both.
static_assert(inputOf(SizeInputs, "R").at == R.at && inputOf(SizeInputs, "--alpha").at == Alpha.at &&
              inputOf(SizeInputs, "--alternative").at == Side.at && inputOf(SizeInputs, "--method").at == Method.at &&
              inputOf(SizeInputs, "--rho0").at == Rho0.at);
// Effect has N at the first place, where the others have R, so R is not checked here and EffectN
// is kept apart. Its --power shares the n command's place, so Target reads both.
static_assert(inputOf(EffectInputs, "--alpha").at == Alpha.at && inputOf(EffectInputs, "--alternative").at == Side.at &&
              inputOf(EffectInputs, "--method").at == Method.at && inputOf(EffectInputs, "--rho0").at == Rho0.at &&
              inputOf(EffectInputs, "--power").at == inputOf(SizeInputs, "--power").at);
// The alpha command has the target at the third place, where the others have alpha, so alpha is
// not checked here and LevelTarget is kept apart. R and N sit where the power command has them,
// which lets this command reuse PowerLine.
static_assert(inputOf(LevelInputs, "R").at == R.at && inputOf(LevelInputs, "N").at == inputOf(PowerInputs, "N").at &&
              inputOf(LevelInputs, "--alternative").at == Side.at && inputOf(LevelInputs, "--method").at == Method.at &&
              inputOf(LevelInputs, "--rho0").at == Rho0.at);
// In LevelInputs the target sits at the third place, while Target points at the second, so the
// alpha command needs its own index.
constexpr InputIndex LevelTarget = inputOf(LevelInputs, "--power");
// N, taken from PowerInputs, also serves the alpha command because the checks above hold it at the
// same place there. EffectN is the first place.
constexpr InputIndex N = inputOf(PowerInputs, "N"), Target = inputOf(SizeInputs, "--power"),
                     EffectN = inputOf(EffectInputs, "N");
// These give the inputs that each line of standard input supplies, in order: "R N" for power and
// alpha, R alone for n, and N alone for effect.
constexpr InputIndex PowerLine[] = {R, N};
constexpr InputIndex SizeLine[] = {R};
constexpr InputIndex EffectLine[] = {EffectN};

// Each command orders its columns differently, so columns are always found by name through Named
// or columnOf, never by position.
constexpr Column PowerColumns[] = {{"r", Style::rMask},          {"n", Style::count}, {"rho0", Style::rMask},
                                   {"covariates", Style::count}, {"alpha", Style::p}, {"alternative", Style::word},
                                   {"method", Style::word},      {"power", Style::p}};
constexpr Column SizeColumns[] = {{"r", Style::rMask},     {"rho0", Style::rMask},       {"covariates", Style::count},
                                  {"alpha", Style::p},     {"alternative", Style::word}, {"target", Style::p},
                                  {"method", Style::word}, {"n", Style::count},          {"power", Style::p}};
// In the alpha command, alpha is a result, so it comes after the method, next to the power it
// gives.
constexpr Column LevelColumns[] = {{"r", Style::rMask},          {"n", Style::count},          {"rho0", Style::rMask},
                                   {"covariates", Style::count}, {"alternative", Style::word}, {"target", Style::p},
                                   {"method", Style::word},      {"alpha", Style::p},          {"power", Style::p}};
// Effect has no r or power column, so Named is not used for it and its columns get separate
// indices below. Lower and upper are left unset when the alternative has no limit on that side.
constexpr Column EffectColumns[] = {{"n", Style::count},     {"rho0", Style::rMask},       {"covariates", Style::count},
                                    {"alpha", Style::p},     {"alternative", Style::word}, {"target", Style::p},
                                    {"method", Style::word}, {"lower", Style::rMask},      {"upper", Style::rMask}};

// The columns of either command, by name.
template <const auto& Columns>
struct Named {
  // All eight names appear in each of the three column lists that Named is used with. Target is
  // left out because PowerColumns has none, which is why the n and alpha commands each keep their
  // own target column.
  static constexpr ColumnIndex r = columnOf(Columns, "r"), n = columnOf(Columns, "n"),
                               alpha = columnOf(Columns, "alpha"), alternative = columnOf(Columns, "alternative"),
                               method = columnOf(Columns, "method"), power = columnOf(Columns, "power"),
                               rho0 = columnOf(Columns, "rho0"), covariates = columnOf(Columns, "covariates");
};
using PowerNamed = Named<PowerColumns>;
using SizeNamed = Named<SizeColumns>;
using LevelNamed = Named<LevelColumns>;
constexpr ColumnIndex LevelTargetColumn = columnOf(LevelColumns, "target");
constexpr ColumnIndex TargetColumn = columnOf(SizeColumns, "target");
constexpr ColumnIndex EffectNColumn = columnOf(EffectColumns, "n"), EffectRho0 = columnOf(EffectColumns, "rho0"),
                      EffectAlpha = columnOf(EffectColumns, "alpha"),
                      EffectSide = columnOf(EffectColumns, "alternative"),
                      EffectTarget = columnOf(EffectColumns, "target"),
                      EffectMethod = columnOf(EffectColumns, "method"), Lower = columnOf(EffectColumns, "lower"),
                      Upper = columnOf(EffectColumns, "upper"),
                      EffectCovariates = columnOf(EffectColumns, "covariates");

// Any method word other than "approx", "exact" included, selects the exact power.
PowerMethod methodOf(const Arguments& arguments) {
  return arguments.word(Method) == "approx" ? PowerMethod::approximate : PowerMethod::exact;
}

// The power curve over N for the correlation, with the N asked about marked
// (and the target power, for n and alpha).
std::shared_ptr<const Picture> curveOf(double r, double rho0, std::int64_t covariates, double alpha,
                                       Alternative alternative, PowerMethod method, std::int64_t n,
                                       std::optional<double> target) {
  // The lambda captures by copy. The N marked is the N asked about, covariates included, and the
  // covariates go in separately.
  return drawn("power-curve.svg", [=](plots::Size size, const std::string& description) {
    return plots::powerCurve(r, rho0, covariates, alpha, alternative, method, n, target,
                             "Power curve over N: " + description, size);
  });
}

// The pairs' worth of N: N - K for a partial correlation with K covariates
// (its distribution is that of r from N - K pairs), or the problem of N
// when fewer than 4 are left.
std::optional<std::int64_t> pairsLeft(const Arguments& arguments, InputIndex n, std::vector<Problem>& problems) {
  // For example, N = 10 with K = 6 leaves 4, which is returned. K = 7 leaves 3, and K above N
  // leaves a negative count; both push a problem named after the N input and return nothing. The
  // caller then returns an outcome that has no record.
  const std::int64_t left = arguments.count(n) - arguments.count(Covariates);
  if (left > 3) return left;
  problems.push_back(
      problemOf(std::string(arguments.command().inputs[n.at].name), "not above K + 3 for the K covariates given"));
  return std::nullopt;
}

// The inputs both records have.
template <typename Columns>
void setCommon(Record& record, const Arguments& arguments) {
  // This reads R and Alpha, so it suits only the power and n commands, whose inputs hold both. The
  // alpha command fills its record itself because it has no alpha input and its alpha is computed.
  record.set(Columns::r, Value::number(arguments.number(R)));
  record.set(Columns::rho0, Value::number(arguments.number(Rho0)));
  record.set(Columns::covariates, Value::count(arguments.count(Covariates)));
  record.set(Columns::alpha, Value::number(arguments.number(Alpha)));
  record.set(Columns::alternative, Value::word(arguments.word(Side)));
  record.set(Columns::method, Value::word(arguments.word(Method)));
}

// The power is computed for N - K pairs, but the record and the curve show the N asked about. For
// example, N = 50 with K = 2 gives the power of 48 pairs under n = 50.
Outcome powerOf(const Arguments& arguments) {
  const double r = arguments.number(R);
  const std::int64_t n = arguments.count(N);
  const double alpha = arguments.number(Alpha);
  const double rho0 = arguments.number(Rho0);
  const Alternative alternative = arguments.alternative(Side);
  Outcome outcome;
  // When too few pairs are left, the problem is recorded and the outcome goes back with no record
  // and no picture.
  const std::optional<std::int64_t> pairs = pairsLeft(arguments, N, outcome.problems);
  if (!pairs) return outcome;
  Record& record = outcome.record.emplace(PowerColumns);
  setCommon<PowerNamed>(record, arguments);
  record.set(PowerNamed::n, Value::count(n));
  record.set(PowerNamed::power, Value::number(power(r, *pairs, alpha, alternative, methodOf(arguments), rho0)));
  if (arguments.pictured()) {
    outcome.picture =
        curveOf(r, rho0, arguments.count(Covariates), alpha, alternative, methodOf(arguments), n, std::nullopt);
  }
  return outcome;
}

Outcome sampleSizeOf(const Arguments& arguments) {
  const double r = arguments.number(R);
  const double alpha = arguments.number(Alpha);
  const double target = arguments.number(Target);
  const double rho0 = arguments.number(Rho0);
  const Alternative alternative = arguments.alternative(Side);
  // The search does not count covariates; its N is pairs' worth and has K added below. It gives
  // nothing when no N up to LargestSampleSizeSought reaches the target, and that problem is
  // reported against R.
  const std::optional<SampleSize> size = sampleSizeFor(r, target, alpha, alternative, methodOf(arguments), rho0);
  if (!size) {
    return {std::nullopt,
            {problemOf("R", "no N up to " + apa::integer(LargestSampleSizeSought) + " reaches the power")}};
  }
  // A partial correlation needs its covariates' number of pairs more.
  const std::int64_t covariates = arguments.count(Covariates);
  // This is checked before adding, so size->n + K cannot overflow std::int64_t.
  if (size->n > std::numeric_limits<std::int64_t>::max() - covariates) {
    return {std::nullopt, {problemOf("--covariates", "too many: N would pass the largest N supported")}};
  }
  // For example, a search result of 85 with K = 3 gives n = 88. The power stored is that of 85
  // pairs, the same value the power command gives for N = 88 and K = 3.
  const std::int64_t n = size->n + covariates;
  Outcome outcome;
  Record& record = outcome.record.emplace(SizeColumns);
  setCommon<SizeNamed>(record, arguments);
  record.set(TargetColumn, Value::number(target));
  record.set(SizeNamed::n, Value::count(n));
  record.set(SizeNamed::power, Value::number(size->power));
  if (arguments.pictured()) {
    outcome.picture = curveOf(r, rho0, covariates, alpha, alternative, methodOf(arguments), n, target);
  }
  return outcome;
}

// The text forms print only the results: the power for the power command, and N and its power for
// the n command.
void powerText(std::string& line, const Record& record) { appendColumns(line, record, {PowerNamed::power}); }
void sizeText(std::string& line, const Record& record) {
  appendColumns(line, record, {SizeNamed::n, SizeNamed::power});
}

// " in the test of ρ = .30" where rho0 is not 0.
std::string against(double rho0) {
  // Only an exact 0 is left out. effectSentence always names the null and writes "0" itself.
  return rho0 == 0 ? std::string() : " in the test of \u03c1 = " + apa::bounded(rho0);
}

// " (partial, 2 covariates)" where there are covariates.
std::string partial(const Value& covariates) {
  const std::int64_t k = covariates.count();
  // With k = 1 the noun is singular: " (partial, 1 covariate)".
  return k == 0 ? std::string() : " (partial, " + apa::integer(k) + (k == 1 ? " covariate)" : " covariates)");
}

// "(two-sided, exact)".
std::string howTested(const Value& alternative, const Value& method) {
  // Any alternative word other than "two-sided" is written as one-sided, and any method word other
  // than "exact" as the Fisher z approximation.
  return std::string(alternative.word() == "two-sided" ? "(two-sided" : "(one-sided") +
         (method.word() == "exact" ? ", exact)" : ", Fisher z approximation)");
}

// The power over the true correlation with `pairs` pairs' worth, the
// correlations found marked at the target power, rho0 a line: the axis
// reaches twice as far from rho0 as the farther one.
std::shared_ptr<const Picture> sensitivityCurve(std::int64_t pairs, double rho0, double alpha, Alternative alternative,
                                                PowerMethod method, double target, const Detectable& found) {
  // For example, with rho0 = 0 and limits -.39 and .39, farthest is .39 and the axis runs from
  // -.78 to .78. With rho0 = .50 and only an upper limit of .80, farthest is .30 and the axis runs
  // from -.10 to 1, cut off at 1.
  return drawn("power-over-correlation.svg", [=](plots::Size size, const std::string& description) {
    plots::EffectAxis axis;
    std::vector<plots::MarkedEffect> marked;
    double farthest = 0;
    if (found.lower) {
      marked.push_back({*found.lower, "lower"});
      // A lower limit lies below rho0, so this difference is positive, like the upper one below.
      farthest = rho0 - *found.lower;
    }
    if (found.upper) {
      marked.push_back({*found.upper, "upper"});
      farthest = std::max(farthest, *found.upper - rho0);
    }
    axis.from = std::max(-1.0, rho0 - 2 * farthest);
    axis.to = std::min(1.0, rho0 + 2 * farthest);
    axis.null = rho0;
    // The curve takes power at the same pairs' worth, N - K, that found the limits, so the marked
    // points lie where the curve meets the target.
    const auto at = [&](double r) { return power(r, pairs, alpha, alternative, method, rho0); };
    return plots::powerOverEffect(at, axis, marked, target, "Power curve over the true correlation: " + description,
                                  size);
  });
}

// Unlike the other commands, this record has no r or power column. Only the limits the search
// returns are stored, and effectText and effectSentence test which ones are missing.
Outcome effectOf(const Arguments& arguments) {
  const std::int64_t n = arguments.count(EffectN);
  const double alpha = arguments.number(Alpha);
  const double target = arguments.number(Target);
  const double rho0 = arguments.number(Rho0);
  const Alternative alternative = arguments.alternative(Side);
  Outcome outcome;
  const std::optional<std::int64_t> pairs = pairsLeft(arguments, EffectN, outcome.problems);
  if (!pairs) return outcome;
  const std::optional<Detectable> found =
      detectableCorrelations(*pairs, target, alpha, alternative, methodOf(arguments), rho0);
  // The problem is reported against --power, because it is the target that no correlation reaches
  // with these pairs.
  if (!found) {
    return {std::nullopt, {problemOf("--power", "no correlation reaches the power with this N")}};
  }
  Record& record = outcome.record.emplace(EffectColumns);
  record.set(EffectCovariates, Value::count(arguments.count(Covariates)));
  record.set(EffectNColumn, Value::count(n));
  record.set(EffectRho0, Value::number(rho0));
  record.set(EffectAlpha, Value::number(alpha));
  record.set(EffectSide, Value::word(arguments.word(Side)));
  record.set(EffectTarget, Value::number(target));
  record.set(EffectMethod, Value::word(arguments.word(Method)));
  // Per the command's details, a one-sided test has a limit on one side only: upper for greater
  // and lower for less.
  if (found->lower) record.set(Lower, Value::number(*found->lower));
  if (found->upper) record.set(Upper, Value::number(*found->upper));
  if (arguments.pictured()) outcome.picture = sensitivityCurve(*pairs, rho0, alpha, alternative, methodOf(arguments), target, *found);
  return outcome;
}

// The limits the alternative looks at: lower, upper or both.
void effectText(std::string& line, const Record& record) {
  // Either limit may be missing, so each one is checked before printing. When both are present,
  // both are printed, lower first.
  if (record[Lower].missing()) return appendColumns(line, record, {Upper});
  if (record[Upper].missing()) return appendColumns(line, record, {Lower});
  appendColumns(line, record, {Lower, Upper});
}

// "With N = 50, the test of ρ = 0 at α = .05 (two-sided, exact) finds ρ ≤ −.39 or ρ ≥ .39 with a power of .80".
std::string effectSentence(const Record& record) {
  std::string found;
  // With both limits the text reads "ρ ≤ −.39 or ρ ≥ .39". With one limit, only its part appears,
  // with no "or".
  if (!record[Lower].missing()) found = "\u03c1 \u2264 " + apa::bounded(record[Lower].number());
  if (!record[Upper].missing()) {
    found += (found.empty() ? "" : " or ") + std::string("\u03c1 \u2265 ") + apa::bounded(record[Upper].number());
  }
  // The null is always named here, and an exact 0 is written as "0" rather than through
  // apa::bounded.
  const double rho0 = record[EffectRho0].number();
  return "With N = " + apa::integer(record[EffectNColumn].count()) +
         ", the test of \u03c1 = " + (rho0 == 0 ? std::string("0") : apa::bounded(rho0)) +
         partial(record[EffectCovariates]) + " at \u03b1 = " + apa::shortest(record[EffectAlpha].number()) + " " +
         howTested(record[EffectSide], record[EffectMethod]) + " finds " + found + " with a power of " +
         apa::bounded(record[EffectTarget].number());
}

// The level is solved for the pairs' worth N - K. The power column is then recomputed at that
// level with the same pairs, so the record shows the power the level found gives, next to the
// target.
Outcome levelOf(const Arguments& arguments) {
  const double r = arguments.number(R);
  const std::int64_t n = arguments.count(N);
  const double target = arguments.number(LevelTarget);
  const double rho0 = arguments.number(Rho0);
  const Alternative alternative = arguments.alternative(Side);
  Outcome outcome;
  const std::optional<std::int64_t> pairs = pairsLeft(arguments, N, outcome.problems);
  if (!pairs) return outcome;
  const double alpha = alphaFor(r, *pairs, target, alternative, methodOf(arguments), rho0);
  Record& record = outcome.record.emplace(LevelColumns);
  // The alpha command has no alpha input to read, so it cannot use setCommon and fills each column
  // itself.
  record.set(LevelNamed::covariates, Value::count(arguments.count(Covariates)));
  record.set(LevelNamed::r, Value::number(r));
  record.set(LevelNamed::n, Value::count(n));
  record.set(LevelNamed::rho0, Value::number(rho0));
  record.set(LevelNamed::alternative, Value::word(arguments.word(Side)));
  record.set(LevelTargetColumn, Value::number(target));
  record.set(LevelNamed::method, Value::word(arguments.word(Method)));
  record.set(LevelNamed::alpha, Value::number(alpha));
  record.set(LevelNamed::power, Value::number(power(r, *pairs, alpha, alternative, methodOf(arguments), rho0)));
  // The curve over N at the level found: it reaches the target at the N asked about.
  if (arguments.pictured()) {
    outcome.picture =
        curveOf(r, rho0, arguments.count(Covariates), alpha, alternative, methodOf(arguments), n, target);
  }
  return outcome;
}

// Only the level found is printed. Per the command's details, the other forms add the power at
// that level.
void levelText(std::string& line, const Record& record) { appendColumns(line, record, {LevelNamed::alpha}); }

// "N = 50 reaches a power of .80 to detect ρ = .30 at α = .19 (two-sided, exact)".
std::string levelSentence(const Record& record) {
  // The alpha found here is written with apa::bounded, while the alpha given in the other
  // sentences is written with apa::shortest.
  return "N = " + apa::integer(record[LevelNamed::n].count()) + " reaches a power of " +
         apa::bounded(record[LevelTargetColumn].number()) +
         " to detect \u03c1 = " + apa::bounded(record[LevelNamed::r].number()) +
         partial(record[LevelNamed::covariates]) + against(record[LevelNamed::rho0].number()) +
         " at \u03b1 = " + apa::bounded(record[LevelNamed::alpha].number()) + " " +
         howTested(record[LevelNamed::alternative], record[LevelNamed::method]);
}

// "N = 50 gives a power of .56 to detect ρ = .30 at α = .05 (two-sided, exact)".
template <typename Columns>
std::string sentence(const Record& record) {
  // The power and n commands share this sentence. For n, the N shown includes the covariates,
  // while the power is that of N - K pairs.
  return "N = " + apa::integer(record[Columns::n].count()) + " gives a power of " +
         apa::bounded(record[Columns::power].number()) +
         " to detect \u03c1 = " + apa::bounded(record[Columns::r].number()) + partial(record[Columns::covariates]) +
         against(record[Columns::rho0].number()) + " at \u03b1 = " + apa::shortest(record[Columns::alpha].number()) +
         " " + howTested(record[Columns::alternative], record[Columns::method]);
}

}  // namespace

// Wires the power command: its inputs and columns from above, "R N" as the line inputs, powerOf to
// compute, powerText for the plain line, and sentence for the sentence form.
Command powerCommand() {
  Command command;
  command.name = "power";
  command.summary = "Power of the test of a correlation";
  command.details =
      "The power of the test of rho = 0 (or of rho = R0 with --rho0) at level A (two-sided, or one-sided with "
      "--alternative) for a true "
      "correlation R and N pairs. By default the power is exact: the chance that the sample r falls beyond "
      "the test's critical value, from the distribution of r for samples of a bivariate normal population; "
      "at R = 0 it is A for every N. With --method approx it is Fisher's z as in the standard power tables: "
      "zr = atanh(R) + R/(2(N - 1)), t the upper A/2 quantile of Student's t with N - 2 degrees of freedom, "
      "rc = sqrt(t^2/(t^2 + N - 2)), and power = Phi((zr - atanh rc) sqrt(N - 3)) + Phi((-zr - atanh rc) "
      "sqrt(N - 3)), which is too high for small N. With --rho0 R0 other than 0 it is the power of the test of "
      "rho = R0: exact, the test that rejects where r falls beyond the quantiles A (two-sided: A/2 and 1 - A/2) "
      "of the distribution of r at R0, so that the power at R = R0 is A; approx, Fisher's z test as test --rho0 "
      "makes it: power = Phi(d - q) + Phi(-d - q), d = (atanh(R) - atanh(R0)) sqrt(N - 3), q the upper A/2 "
      "normal quantile (one-sided: A, and only the term of the alternative's side). Without R and N, answers the \"R "
      "N\" pair of each line of "
      "standard input, one line for each line read.";
  command.formSummary =
      "The chance that the test of \u03c1 = \u03c10 finds a true correlation R with N pairs, with "
      "its power curve.";
  // The positions behind R, N, Alpha and the other indices are those of this list, so the list
  // given here must be PowerInputs.
  command.inputs = PowerInputs;
  command.columns = PowerColumns;
  command.lineInputs = PowerLine;
  command.section = PlanSection;
  command.m_compute = powerOf;
  command.m_text = powerText;
  command.m_apa = appended<sentence<PowerNamed>>;
  return command;
}

// The n command reads only R from each line of standard input; the target and other options come
// from the command line.
Command sampleSizeCommand() {
  Command command;
  command.name = "n";
  command.summary = "Smallest number of pairs that reaches a power";
  command.details =
      "The smallest N whose power (as the power command computes it) reaches the target P (0.80 unless "
      "given), and that power. Without R, answers the correlation on each line of standard input, one line "
      "for each line read.";
  command.formSummary =
      "How many pairs the test of \u03c1 = \u03c10 needs to find a true correlation R with the "
      "power asked, with its power curve.";
  command.inputs = SizeInputs;
  command.columns = SizeColumns;
  // SizeLine holds R alone because N is what this command finds.
  command.lineInputs = SizeLine;
  command.section = PlanSection;
  command.m_compute = sampleSizeOf;
  command.m_text = sizeText;
  command.m_apa = appended<sentence<SizeNamed>>;
  return command;
}

// The effect command reads N from each line; its result is one or two limits rather than a single
// value.
Command effectCommand() {
  Command command;
  command.name = "effect";
  command.summary = "Smallest correlation that N pairs find with a power";
  command.details =
      "The sensitivity of a design: the true correlations nearest rho0 (0 unless given) that the test of "
      "rho = rho0 at level A with N pairs finds with the power P (0.80 unless given), as the power command "
      "computes it: below rho0 (lower) and above it (upper) for the two-sided test, only upper for "
      "--alternative greater and only lower for less. Prints the limits the alternative looks at. Without N, "
      "answers the N on each line of standard input, one line for each line read.";
  command.formSummary =
      "The smallest correlation that the test of \u03c1 = \u03c10 finds with N pairs and the power asked.";
  command.inputs = EffectInputs;
  command.columns = EffectColumns;
  command.lineInputs = EffectLine;
  command.section = PlanSection;
  command.m_compute = effectOf;
  command.m_text = effectText;
  command.m_apa = appended<effectSentence>;
  return command;
}

// The alpha command reads R and N from each line through PowerLine, since LevelInputs holds them
// at the same places, as the checks above assert.
Command levelCommand() {
  Command command;
  command.name = "alpha";
  command.summary = "Level of the test at which N pairs reach a power";
  command.details =
      "The level A of the test of rho = 0 (or of rho = R0 with --rho0) at which N pairs find the true "
      "correlation R with the power P (0.80 unless given), as the power command computes it: the alpha a "
      "design can afford. Prints A; the other forms add the power at A. Without R and N, answers the \"R N\" "
      "pair of each line of standard input, one line for each line read.";
  command.formSummary = "The level of the test at which N pairs find a true correlation R with the power asked.";
  command.inputs = LevelInputs;
  command.columns = LevelColumns;
  // PowerLine is reused rather than given its own list; this is correct only while R and N keep
  // their first two places in LevelInputs.
  command.lineInputs = PowerLine;
  command.section = PlanSection;
  command.m_compute = levelOf;
  command.m_text = levelText;
  command.m_apa = appended<levelSentence>;
  return command;
}

}  // namespace statistics
