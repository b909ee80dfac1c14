// power and n: the power of the test of rho = 0, and the sample size that
// reaches a power, each with its power curve.
#include "statistics/apa.h"
#include "statistics/command_list.h"

namespace statistics {

namespace {

constexpr Input AlphaInput{"--alpha", InputKind::alpha, "Level of the test of rho = 0, between 0 and 1", "0.05", "A"};
constexpr Input MethodInput{"--method", InputKind::powerMethod,
                            "exact (the distribution of r) or approx (Fisher's z, as in the power tables)", "exact",
                            "M"};

constexpr Input PowerInputs[] = {{"R", InputKind::correlation, "The true correlation, between -1 and 1"},
                                 {"N", InputKind::sampleSize, "The number of pairs, above 3"},
                                 AlphaInput,
                                 AlternativeInput,
                                 MethodInput};
constexpr Input SizeInputs[] = {{"R", InputKind::correlation, "The true correlation, between -1 and 1"},
                                {"--power", InputKind::power, "The power to reach, between 0 and 1", "0.80", "P"},
                                AlphaInput,
                                AlternativeInput,
                                MethodInput};
// The inputs both commands have are at the same places.
constexpr InputIndex R = inputOf(PowerInputs, "R"), Alpha = inputOf(PowerInputs, "--alpha"),
                     Side = inputOf(PowerInputs, "--alternative"), Method = inputOf(PowerInputs, "--method");
static_assert(inputOf(SizeInputs, "R").at == R.at && inputOf(SizeInputs, "--alpha").at == Alpha.at &&
              inputOf(SizeInputs, "--alternative").at == Side.at && inputOf(SizeInputs, "--method").at == Method.at);
constexpr InputIndex N = inputOf(PowerInputs, "N"), Target = inputOf(SizeInputs, "--power");
constexpr InputIndex PowerLine[] = {R, N};
constexpr InputIndex SizeLine[] = {R};

constexpr Column PowerColumns[] = {{"r", Style::rMask},          {"n", Style::count},     {"alpha", Style::p},
                                   {"alternative", Style::word}, {"method", Style::word}, {"power", Style::p}};
constexpr Column SizeColumns[] = {{"r", Style::rMask},  {"alpha", Style::p},     {"alternative", Style::word},
                                  {"target", Style::p}, {"method", Style::word}, {"n", Style::count},
                                  {"power", Style::p}};

// The columns of either command, by name.
template <const auto& Columns>
struct Named {
  static constexpr ColumnIndex r = columnOf(Columns, "r"), n = columnOf(Columns, "n"),
                               alpha = columnOf(Columns, "alpha"), alternative = columnOf(Columns, "alternative"),
                               method = columnOf(Columns, "method"), power = columnOf(Columns, "power");
};
using PowerNamed = Named<PowerColumns>;
using SizeNamed = Named<SizeColumns>;
constexpr ColumnIndex TargetColumn = columnOf(SizeColumns, "target");

PowerMethod methodOf(const Arguments& arguments) {
  return arguments.word(Method) == "approx" ? PowerMethod::approximate : PowerMethod::exact;
}

// The power curve over N for the correlation, with the N asked about marked
// (and the target power, for n).
class Curve : public Picture {
 public:
  Curve(double r, double alpha, Alternative alternative, PowerMethod method, std::int64_t n,
        std::optional<double> target)
      : m_r(r), m_alpha(alpha), m_alternative(alternative), m_method(method), m_n(n), m_target(target) {}

  std::string svg(plots::Size size, const std::string& description) const override {
    return plots::powerCurve(m_r, m_alpha, m_alternative, m_method, m_n, m_target, "Power curve over N: " + description,
                             size);
  }
  std::string_view fileName() const override { return "power-curve.svg"; }

 private:
  double m_r, m_alpha;
  Alternative m_alternative;
  PowerMethod m_method;
  std::int64_t m_n;
  std::optional<double> m_target;
};

// The inputs both records have.
template <typename Columns>
void setCommon(Record& record, const Arguments& arguments) {
  record.set(Columns::r, Value::number(arguments.number(R)));
  record.set(Columns::alpha, Value::number(arguments.number(Alpha)));
  record.set(Columns::alternative, Value::word(arguments.word(Side)));
  record.set(Columns::method, Value::word(arguments.word(Method)));
}

Outcome powerOf(const Arguments& arguments) {
  const double r = arguments.number(R);
  const std::int64_t n = arguments.count(N);
  const double alpha = arguments.number(Alpha);
  const Alternative alternative = arguments.alternative(Side);
  Outcome outcome;
  Record& record = outcome.record.emplace(PowerColumns);
  setCommon<PowerNamed>(record, arguments);
  record.set(PowerNamed::n, Value::count(n));
  record.set(PowerNamed::power, Value::number(power(r, n, alpha, alternative, methodOf(arguments))));
  if (arguments.pictured()) {
    outcome.picture = std::make_shared<Curve>(r, alpha, alternative, methodOf(arguments), n, std::nullopt);
  }
  return outcome;
}

Outcome sampleSizeOf(const Arguments& arguments) {
  const double r = arguments.number(R);
  const double alpha = arguments.number(Alpha);
  const double target = arguments.number(Target);
  const Alternative alternative = arguments.alternative(Side);
  const std::optional<SampleSize> size = sampleSizeFor(r, target, alpha, alternative, methodOf(arguments));
  if (!size) {
    return {std::nullopt,
            {problemOf("R", "no N up to " + apa::integer(LargestSampleSizeSought) + " reaches the power")}};
  }
  Outcome outcome;
  Record& record = outcome.record.emplace(SizeColumns);
  setCommon<SizeNamed>(record, arguments);
  record.set(TargetColumn, Value::number(target));
  record.set(SizeNamed::n, Value::count(size->n));
  record.set(SizeNamed::power, Value::number(size->power));
  if (arguments.pictured()) {
    outcome.picture = std::make_shared<Curve>(r, alpha, alternative, methodOf(arguments), size->n, target);
  }
  return outcome;
}

void powerText(std::string& line, const Record& record) { appendColumns(line, record, {PowerNamed::power}); }
void sizeText(std::string& line, const Record& record) {
  appendColumns(line, record, {SizeNamed::n, SizeNamed::power});
}

// "N = 50 gives a power of .56 to detect ρ = .30 at α = .05 (two-sided, exact)".
template <typename Columns>
std::string sentence(const Record& record) {
  return "N = " + apa::integer(record[Columns::n].count()) + " gives a power of " +
         apa::bounded(record[Columns::power].number()) +
         " to detect \u03c1 = " + apa::bounded(record[Columns::r].number()) +
         " at \u03b1 = " + apa::shortest(record[Columns::alpha].number()) + " (" +
         (record[Columns::alternative].word() == "two-sided" ? "two-sided" : "one-sided") +
         (record[Columns::method].word() == "exact" ? ", exact)" : ", Fisher z approximation)");
}

}  // namespace

Command powerCommand() {
  Command command;
  command.name = "power";
  command.summary = "Power of the test of a correlation";
  command.details =
      "The power of the test of rho = 0 at level A (two-sided, or one-sided with --alternative) for a true "
      "correlation R and N pairs. By default the power is exact: the chance that the sample r falls beyond "
      "the test's critical value, from the distribution of r for samples of a bivariate normal population; "
      "at R = 0 it is A for every N. With --method approx it is Fisher's z as in the standard power tables: "
      "zr = atanh(R) + R/(2(N - 1)), t the upper A/2 quantile of Student's t with N - 2 degrees of freedom, "
      "rc = sqrt(t^2/(t^2 + N - 2)), and power = Phi((zr - atanh rc) sqrt(N - 3)) + Phi((-zr - atanh rc) "
      "sqrt(N - 3)), which is too high for small N. Without R and N, answers the \"R N\" pair of each line of "
      "standard input, one line for each line read.";
  command.formSummary =
      "The chance that the test of \u03c1 = 0 finds a true correlation R with N pairs, with "
      "its power curve.";
  command.inputs = PowerInputs;
  command.columns = PowerColumns;
  command.lineInputs = PowerLine;
  command.m_compute = powerOf;
  command.m_text = powerText;
  command.m_apa = appended<sentence<PowerNamed>>;
  return command;
}

Command sampleSizeCommand() {
  Command command;
  command.name = "n";
  command.summary = "Smallest number of pairs that reaches a power";
  command.details =
      "The smallest N whose power (as the power command computes it) reaches the target P (0.80 unless "
      "given), and that power. Without R, answers the correlation on each line of standard input, one line "
      "for each line read.";
  command.formSummary =
      "How many pairs the test of \u03c1 = 0 needs to find a true correlation R with the "
      "power asked, with its power curve.";
  command.inputs = SizeInputs;
  command.columns = SizeColumns;
  command.lineInputs = SizeLine;
  command.m_compute = sampleSizeOf;
  command.m_text = sizeText;
  command.m_apa = appended<sentence<SizeNamed>>;
  return command;
}

}  // namespace statistics
