// average: the fixed-effect or random-effects average of correlations, with
// its forest plot.
#include <limits>

#include "statistics/apa.h"
#include "statistics/command_list.h"

namespace statistics {

namespace {

constexpr Input Inputs[] = {
    {"R:N", InputKind::pair, "A correlation and its number of pairs, like 0.5:50"},
    {"--random", InputKind::flag, "The random-effects average (DerSimonian-Laird)"},
    {"--method", InputKind::averageMethod, "fixed, DL or REML (fixed, or DL with --random)", "", "M",
     "fixed: one true correlation behind every study; DL or REML: a random-effects average, tau^2 by "
     "DerSimonian-Laird or by restricted maximum likelihood"},
    LevelInput};
constexpr InputIndex Random = inputOf(Inputs, "--random"), Method = inputOf(Inputs, "--method"),
                     Level = inputOf(Inputs, "--level");

constexpr Column Columns[] = {{"k", Style::count},    {"n", Style::count},        {"r", Style::rMask},
                              {"level", Style::p},    {"lower", Style::rMask},    {"upper", Style::rMask},
                              {"se", Style::zMask},   {"z", Style::zMask},        {"p", Style::p},
                              {"q", Style::zMask},    {"df", Style::count},       {"p_q", Style::p},
                              {"i2", Style::zMask},   {"h2", Style::zMask},       {"tau2", Style::zMask},
                              {"tau", Style::zMask},  {"pi_lower", Style::rMask}, {"pi_upper", Style::rMask},
                              {"method", Style::word}};
constexpr ColumnIndex K = columnOf(Columns, "k"), NColumn = columnOf(Columns, "n"), R = columnOf(Columns, "r"),
                      LevelColumn = columnOf(Columns, "level"), Lower = columnOf(Columns, "lower"),
                      Upper = columnOf(Columns, "upper"), Se = columnOf(Columns, "se"), Z = columnOf(Columns, "z"),
                      P = columnOf(Columns, "p"), Q = columnOf(Columns, "q"), Df = columnOf(Columns, "df"),
                      PQ = columnOf(Columns, "p_q"), I2 = columnOf(Columns, "i2"), H2 = columnOf(Columns, "h2"),
                      Tau2 = columnOf(Columns, "tau2"), Tau = columnOf(Columns, "tau"),
                      PiLower = columnOf(Columns, "pi_lower"), PiUpper = columnOf(Columns, "pi_upper"),
                      MethodColumn = columnOf(Columns, "method");

constexpr char TotalTooLarge[] = "the total N is too large";

std::string_view methodWord(AverageMethod method) {
  const std::string_view words = wordsOf(InputKind::averageMethod);  // "fixed DL REML"
  switch (method) {
    case AverageMethod::fixed:
      return words.substr(0, 5);
    case AverageMethod::dersimonianLaird:
      return words.substr(6, 2);
    case AverageMethod::reml:
      break;
  }
  return words.substr(9, 4);
}

// Adds n to a total unless the total would leave std::int64_t.
bool addToTotal(std::int64_t& total, std::int64_t n) {
  if (total > std::numeric_limits<std::int64_t>::max() - n) return false;
  total += n;
  return true;
}

// The forest plot of the averages as computed.
class Forest : public Picture {
 public:
  Forest(std::vector<plots::Study> studies, MetaAnalysis average, std::optional<MetaAnalysis> fixed, double level)
      : m_studies(std::move(studies)), m_average(std::move(average)), m_fixed(std::move(fixed)), m_level(level) {}

  std::string svg(plots::Size size, const std::string& description) const override {
    return plots::forestPlot(m_studies, m_average, m_fixed, m_level, "Forest plot of " + description, size);
  }
  std::string_view fileName() const override { return "forest-plot.svg"; }

 private:
  std::vector<plots::Study> m_studies;
  MetaAnalysis m_average;
  std::optional<MetaAnalysis> m_fixed;
  double m_level;
};

class Average : public Accumulator {
 public:
  Average(AverageMethod method, double level) : m_method(method), m_level(level) {}

  std::optional<Problem> add(Sample sample, std::string_view label) override {
    if (!addToTotal(m_totalN, sample.n)) return problemOf("R:N", TotalTooLarge, false);
    m_sums.add(sample);
    // The fixed-effect average of a stream needs only the sums; the others,
    // and a picture, each sample.
    if (m_method != AverageMethod::fixed || m_keepStudies) m_studies.push_back({std::string(label), sample});
    return std::nullopt;
  }

  std::int64_t count() const override { return m_sums.count(); }

  Outcome result(bool pictured) const override {
    if (m_sums.count() == 0) return {std::nullopt, {problemOf("", "no samples to average", false)}};
    if (m_method != AverageMethod::fixed && m_sums.count() < 2) {
      return {std::nullopt, {problemOf("", "the random-effects average needs at least two pairs", false)}};
    }
    const MetaAnalysis fixed = fixedEffectAverage(m_sums, m_level);
    std::optional<MetaAnalysis> random;
    if (m_method != AverageMethod::fixed) {
      std::vector<Sample> samples;
      for (const plots::Study& study : m_studies) samples.push_back(study.sample);
      random = randomEffectsAverage(samples, m_method, m_level);
    }
    const MetaAnalysis& average = random ? *random : fixed;
    Outcome outcome({recordOf(average), {}});
    if (pictured) {
      outcome.picture =
          std::make_shared<Forest>(m_studies, average, random ? std::optional(fixed) : std::nullopt, m_level);
    }
    return outcome;
  }

  // Each study is kept (for the forest plot) even by the fixed-effect method.
  void keepStudies() { m_keepStudies = true; }

 private:
  Record recordOf(const MetaAnalysis& average) const {
    Record record(Columns);
    record.set(K, Value::count(average.k));
    record.set(NColumn, Value::count(average.totalN));
    record.set(R, Value::number(average.r));
    record.set(LevelColumn, Value::number(m_level));
    record.set(Lower, Value::number(average.interval.lower));
    record.set(Upper, Value::number(average.interval.upper));
    record.set(Se, Value::number(average.se));
    record.set(Z, Value::number(average.z));
    record.set(P, Value::number(average.p));
    record.set(Q, Value::number(average.q));
    record.set(Df, Value::count(average.df));
    record.set(PQ, Value::optional(average.pQ));
    record.set(I2, Value::optional(average.iSquared));
    record.set(H2, Value::optional(average.hSquared));
    record.set(Tau2, Value::optional(average.tauSquared));
    record.set(Tau, Value::optional(average.tau));
    if (average.prediction) {
      record.set(PiLower, Value::number(average.prediction->lower));
      record.set(PiUpper, Value::number(average.prediction->upper));
    }
    record.set(MethodColumn, Value::word(methodWord(m_method)));
    return record;
  }

  AverageMethod m_method;
  double m_level;
  StudySums m_sums;
  std::vector<plots::Study> m_studies;
  std::int64_t m_totalN = 0;
  bool m_keepStudies = false;
};

std::unique_ptr<Accumulator> start(const Arguments& arguments, std::vector<Problem>& problems) {
  const bool random = arguments.given(Random);
  const std::string_view method = arguments.given(Method) ? arguments.word(Method) : random ? "DL" : "fixed";
  if (random && method == "fixed") {
    Problem problem = problemOf("", "--random asks for a random-effects average, and --method fixed for none", false);
    problem.usage = true;
    problems.push_back(problem);
    return nullptr;
  }
  const AverageMethod chosen = method == "REML" ? AverageMethod::reml
                               : method == "DL" ? AverageMethod::dersimonianLaird
                                                : AverageMethod::fixed;
  auto average = std::make_unique<Average>(chosen, arguments.number(Level));
  if (arguments.pictured()) average->keepStudies();
  return average;
}

void text(std::string& line, const Record& record) {
  if (record[MethodColumn].word() == "fixed") {
    appendColumns(line, record, {R, Lower, Upper, NColumn});
  } else {
    appendColumns(line, record, {R, Lower, Upper, NColumn, Q, Df, PQ, I2, Tau2});
  }
}

std::string sentence(const Record& record) {
  const std::string_view method = record[MethodColumn].word();
  std::string text = method == "fixed" ? "Fixed-effect model: "
                     : method == "DL"  ? "Random-effects model (DerSimonian\u2013Laird): "
                                       : "Random-effects model (REML): ";
  text += "r = " + apa::bounded(record[R].number()) +
          apa::interval(record[LevelColumn].number(), record[Lower].number(), record[Upper].number(), apa::bounded) +
          ", z = " + apa::statistic(record[Z].number()) + ", " + apa::p(record[P].number()) +
          ", k = " + apa::integer(record[K].count()) + ", N = " + apa::integer(record[NColumn].count());
  if (!record[PQ].missing()) {
    text += ", Q(" + apa::integer(record[Df].count()) + ") = " + apa::statistic(record[Q].number()) + ", " +
            apa::p(record[PQ].number()) + ", I\u00b2 = " + apa::statistic(record[I2].number()) + "%";
  }
  if (!record[Tau2].missing()) text += ", \u03c4\u00b2 = " + apa::small(record[Tau2].number());
  if (!record[PiLower].missing()) {
    text += ", " + apa::percent(record[LevelColumn].number()) + "% PI [" + apa::bounded(record[PiLower].number()) +
            ", " + apa::bounded(record[PiUpper].number()) + "]";
  }
  return text;
}

}  // namespace

Command averageCommand() {
  Command command;
  command.name = "average";
  command.summary = "Fixed-effect or random-effects average of correlations";
  command.details =
      "Fixed-effect average of correlations: the mean of their z weighted by N - 3, with its confidence "
      "interval from the standard error 1 / sqrt(sum of (N - 3)). Prints the mean r, the lower and the "
      "upper r, and the total N. The running sums of the pairs (kept with twice a double's digits, so that "
      "Q over millions of pairs keeps every digit printed) are all it keeps: a stream of any length is "
      "averaged in constant memory. The other forms add the mean's standard error, z and p, and Cochran's Q "
      "with its df and p, I^2 and H^2 = Q/df. With --random (or --method DL), the random-effects average on "
      "z: y = atanh(R) with variance v = 1/(N - 3), Cochran's Q about the fixed-effect mean, and tau^2 by "
      "the DerSimonian-Laird estimator, max(0, (Q - df) / (sum w - sum w^2 / sum w)) with w = 1/v, or by "
      "restricted maximum likelihood (--method REML); then the mean of y weighted by 1/(v + tau^2) with its "
      "confidence interval, back through tanh. It prints the heterogeneity after the total N: Q, its df "
      "(the number of pairs less one), its p from the chi-square distribution, I^2 in percent and tau^2; "
      "the other forms add tau, H^2 and the prediction interval of a new sample's r, mean -/+ q sqrt(se^2 + "
      "tau^2) at the level. It needs at least two pairs, and keeps each pair until the end. Without R:N "
      "arguments, reads one \"R N\" pair per line of standard input (or \"R,N\"; a first line that names the "
      "columns, like \"r n\", is a header); a wrong line is named on standard error and nothing is printed; "
      "empty lines are skipped, wherever they stand.";
  command.formSummary =
      "The average of correlations from several studies (a meta-analysis on Fisher's z), with "
      "the heterogeneity and a forest plot.";
  command.shape = Shape::aggregate;
  command.inputs = Inputs;
  command.columns = Columns;
  command.m_start = start;
  command.m_text = text;
  command.m_apa = appended<sentence>;
  return command;
}

}  // namespace statistics
