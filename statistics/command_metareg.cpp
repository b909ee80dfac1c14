// metareg: the meta-regression of a table of studies' Fisher z on numeric
// moderators, a row for each coefficient and for each test and estimate of
// the heterogeneity.
#include "statistics/apa.h"
#include "statistics/command_list.h"
#include "statistics/command_studies.h"
#include "statistics/meta_model.h"
#include "statistics/study_table.h"

namespace statistics {

namespace {

// Fits a mixed-effects meta-regression of the studies' Fisher z on numeric moderator columns and
// reports the result as rows. compute reads the table, builds the design matrix and calls
// fitMetaModel. Through keep it then emits a record for each coefficient, a QM row and a QE row,
// and tau2, I2, H2 and R2 rows, in that order. Each term is a string_view into RowWords or into a
// deque of moderator names that the outcome keeps alive. text and sentence tell the kinds of row
// apart by which columns are missing, and a bubble picture is drawn only when there is exactly one
// moderator.
constexpr Input Inputs[] = {
    StudiesInput,
    RColumnInput,
    NColumnInput,
    StudyColumnInput,
    {"--moderators",
     InputKind::columns,
     "The numeric moderators: columns' names or numbers, separated by commas",
     {},
     "COLS"},
    {"--method", InputKind::modelMethod, "The estimator of tau^2: REML, ML, DL, PM, SJ, HE, HS, EB, or fixed for none",
     "REML", "M"},
    {"--test", InputKind::metaTest, "z, or knha: Knapp-Hartung t tests with k - p df", "z", "T"},
    LevelInput,
    StudiesDecimalInput};
constexpr InputIndex File = inputOf(Inputs, "FILE"), RInput = inputOf(Inputs, "--r"), NInput = inputOf(Inputs, "--n"),
                     StudyInput = inputOf(Inputs, "--study"), Moderators = inputOf(Inputs, "--moderators"),
                     MethodInput = inputOf(Inputs, "--method"), TestInput = inputOf(Inputs, "--test"),
                     Level = inputOf(Inputs, "--level"), Decimal = inputOf(Inputs, "--decimal");

// Every row has all fifteen columns. A coefficient row fills estimate, se, z or t, p and the
// interval. A test row fills q, df, p and sometimes df2. An estimate row fills estimate and, when
// one was computed, an interval. The other columns stay missing.
constexpr Column Columns[] = {{"term", Style::word},   {"k", Style::count},     {"estimate", Style::zMask},
                              {"se", Style::zMask},    {"z", Style::zMask},     {"t", Style::zMask},
                              {"q", Style::zMask},     {"df", Style::count},    {"df2", Style::count},
                              {"p", Style::p},         {"level", Style::p},     {"lower", Style::zMask},
                              {"upper", Style::zMask}, {"method", Style::word}, {"test", Style::word}};
constexpr ColumnIndex Term = columnOf(Columns, "term"), K = columnOf(Columns, "k"),
                      Estimate = columnOf(Columns, "estimate"), Se = columnOf(Columns, "se"),
                      Z = columnOf(Columns, "z"), T = columnOf(Columns, "t"), Q = columnOf(Columns, "q"),
                      Df = columnOf(Columns, "df"), Df2 = columnOf(Columns, "df2"), P = columnOf(Columns, "p"),
                      LevelColumn = columnOf(Columns, "level"), Lower = columnOf(Columns, "lower"),
                      Upper = columnOf(Columns, "upper"), MethodColumn = columnOf(Columns, "method"),
                      TestColumn = columnOf(Columns, "test");

// The words of the rows that are not coefficients.
constexpr std::string_view RowWords = "intercept QM QE tau2 I2 H2 R2";
// Each word is a slice of one constant string, so the views stay valid when stored in records. The
// offsets count characters: intercept runs from 0 to 8, QM starts at 10, QE at 13, tau2 at 16, I2
// at 21, H2 at 24 and R2 at 27, each after one space. Changing RowWords means recounting all of
// them.
constexpr std::string_view Intercept = RowWords.substr(0, 9), QmWord = RowWords.substr(10, 2),
                           QeWord = RowWords.substr(13, 2), Tau2Word = RowWords.substr(16, 4),
                           I2Word = RowWords.substr(21, 2), H2Word = RowWords.substr(24, 2),
                           R2Word = RowWords.substr(27, 2);

// Builds an outcome with no record and a single problem tied to the named input.
Outcome failure(std::string input, std::string message) {
  return {std::nullopt, {problemOf(std::move(input), std::move(message), false)}};
}

// The picture of a model of one moderator.
class Bubbles : public Picture {
 public:
  // The intercept and slope are kept as plain numbers, and the fitted line is rebuilt from them on
  // each call to svg.
  Bubbles(std::vector<plots::Study> studies, std::vector<double> moderator, std::vector<double> weights,
          std::string name, double intercept, double slope)
      : m_studies(std::move(studies)),
        m_moderator(std::move(moderator)),
        m_weights(std::move(weights)),
        m_name(std::move(name)),
        m_intercept(intercept),
        m_slope(slope) {}

  std::string svg(plots::Size size, const std::string& description) const override {
    // Copying into locals lets the line lambda capture two doubles by value instead of capturing
    // this.
    const double a = m_intercept, b = m_slope;
    return plots::bubblePlot(
        m_studies, m_moderator, m_weights, m_name, [a, b](double x) { return a + b * x; }, a, b,
        "Bubble plot of " + description, size);
  }
  std::string_view fileName() const override { return "bubble-plot.svg"; }

 private:
  std::vector<plots::Study> m_studies;
  std::vector<double> m_moderator, m_weights;
  std::string m_name;
  double m_intercept, m_slope;
};

Outcome compute(const Arguments& arguments) {
  // This check comes before any reading, so a missing --moderators fails without touching the
  // file.
  if (!arguments.given(Moderators)) return failure("--moderators", "no moderators named");
  StudyColumns asked = studies::columnsAsked(arguments, RInput, NInput, StudyInput, Decimal);
  // The moderator columns are requested together with the r, n and study column choices, so one
  // read yields both the studies and their moderator values.
  asked.moderators = arguments.text(Moderators);
  const StudyTableReading reading = readStudyTable(arguments.text(File), asked);
  if (!reading.table) return {std::nullopt, {reading.problem}};
  const StudyTable& table = *reading.table;

  std::vector<Sample> samples;
  for (const plots::Study& study : table.studies) samples.push_back(study.sample);
  MetaData data = zData(samples);
  // There is one column for the intercept plus one for each moderator, so two moderators give p =
  // 3.
  data.p = 1 + table.moderators.size();
  // x is stored row by row, k rows of p values. For two moderators and three studies it holds 1,
  // m1[0], m2[0], 1, m1[1], m2[1], 1, m1[2], m2[2].
  data.x.reserve(data.k() * data.p);
  for (std::size_t i = 0; i < data.k(); ++i) {
    data.x.push_back(1.0);
    for (const std::vector<double>& moderator : table.moderators) data.x.push_back(moderator[i]);
  }
  const std::string_view methodWord = arguments.word(MethodInput), testWord = arguments.word(TestInput);
  const Tau2Method method = *tau2MethodNamed(methodWord);
  // Only the exact word knha selects Knapp-Hartung tests; any other word gives z tests.
  const MetaTest test = testWord == "knha" ? MetaTest::knappHartung : MetaTest::z;
  const double level = arguments.number(Level);
  const MetaOutcome model = fitMetaModel(data, method, test, level);
  // A fitting problem is reported against --moderators, using the model's own message.
  if (!model.fit) return failure("--moderators", model.problem);
  const MetaFit& fit = *model.fit;

  // A deque keeps its existing elements in place when emplace_back adds at the end, so
  // string_views into earlier names stay valid. Sharing the deque with the outcome keeps the names
  // alive as long as the records that point into them.
  auto words = std::make_shared<std::deque<std::string>>();
  Outcome outcome;
  // Sets the columns that every row shares. Any column the caller does not set stays missing.
  const auto row = [&](std::string_view term) {
    Record record(Columns);
    record.set(Term, Value::word(term));
    record.set(K, Value::count(static_cast<std::int64_t>(fit.k)));
    record.set(MethodColumn, Value::word(methodWord));
    record.set(TestColumn, Value::word(testWord));
    return record;
  };
  // The first record kept becomes the main record and the rest go to more. Since coefficient 0 is
  // handled first, the intercept row always leads.
  const auto keep = [&](Record record) {
    if (outcome.record) {
      outcome.more.push_back(record);
    } else {
      outcome.record = record;
    }
  };
  for (std::size_t j = 0; j < fit.p; ++j) {
    const MetaCoefficient& coefficient = fit.coefficients[j];
    // Coefficient j pairs with moderator name j - 1, because coefficient 0 is the intercept.
    Record record = row(j == 0 ? Intercept : std::string_view(words->emplace_back(table.moderatorNames[j - 1])));
    record.set(Estimate, Value::number(coefficient.estimate));
    record.set(Se, Value::number(coefficient.se));
    // Under Knapp-Hartung the statistic goes in t together with the test df; otherwise it goes in
    // z and t stays missing, which is how text and sentence choose the form.
    if (test == MetaTest::knappHartung) {
      record.set(T, Value::number(coefficient.statistic));
      record.set(Df, Value::count(fit.testDf));
    } else {
      record.set(Z, Value::number(coefficient.statistic));
    }
    record.set(P, Value::number(coefficient.p));
    record.set(LevelColumn, Value::number(level));
    record.set(Lower, Value::number(coefficient.interval.lower));
    record.set(Upper, Value::number(coefficient.interval.upper));
    keep(record);
  }
  Record qm = row(QmWord);
  qm.set(Q, Value::number(fit.qm));
  qm.set(Df, Value::count(fit.qmDf));
  // df2 is set only for Knapp-Hartung, and its presence makes sentence report QM as an F test.
  if (test == MetaTest::knappHartung) qm.set(Df2, Value::count(fit.testDf));
  qm.set(P, Value::number(fit.qmP));
  keep(qm);
  Record qe = row(QeWord);
  qe.set(Q, Value::number(fit.qe));
  qe.set(Df, Value::count(fit.qeDf));
  // QE's p may be absent, and then the record's p column stays missing.
  qe.set(P, Value::optional(fit.qeP));
  keep(qe);

  std::optional<HeterogeneityIntervals> intervals;
  // Q-profile intervals are computed only when tau^2 is estimated. Under fixed, the tau2, I2 and
  // H2 rows carry no interval.
  if (method != Tau2Method::fixed) intervals = qProfileIntervals(data, fit.typicalVariance, level);
  const auto estimate = [&](std::string_view term, std::optional<double> value, std::optional<Interval> interval) {
    Record record = row(term);
    record.set(Estimate, Value::optional(value));
    if (interval) {
      record.set(LevelColumn, Value::number(level));
      record.set(Lower, Value::number(interval->lower));
      record.set(Upper, Value::number(interval->upper));
    }
    keep(record);
  };
  estimate(Tau2Word, fit.tau2, intervals ? std::optional(intervals->tau2) : std::nullopt);
  estimate(I2Word, fit.i2, intervals ? std::optional(intervals->i2) : std::nullopt);
  estimate(H2Word, fit.h2, intervals ? std::optional(intervals->h2) : std::nullopt);
  // R2 is never given an interval.
  estimate(R2Word, fit.r2, std::nullopt);
  outcome.words = std::move(words);

  // p == 2 means an intercept and exactly one moderator, the only case that a line over a single x
  // axis can show.
  if (arguments.pictured() && fit.p == 2) {
    std::vector<double> weights;
    // Each bubble is weighted by 1/(v + tau^2). For example, v = 0.01 with tau^2 = 0.04 gives a
    // weight of 20.
    for (double v : data.v) weights.push_back(1.0 / (v + fit.tau2));
    outcome.picture = std::make_shared<Bubbles>(table.studies, table.moderators.front(), std::move(weights),
                                                table.moderatorNames.front(), fit.coefficients[0].estimate,
                                                fit.coefficients[1].estimate);
  }
  return outcome;
}

// Only coefficient rows set se, so its presence marks them.
bool coefficientRow(const Record& record) { return !record[Se].missing(); }

void text(std::string& line, const Record& record) {
  line += record[Term].word();
  line += ' ';
  const std::string_view term = record[Term].word();
  if (coefficientRow(record)) {
    const bool t = !record[T].missing();
    appendColumns(line, record, {Estimate, Se, t ? T : Z, P, Lower, Upper});
  } else if (term == QmWord || term == QeWord) {
    if (record[Df2].missing()) {
      appendColumns(line, record, {Q, Df, P});
    } else {
      appendColumns(line, record, {Q, Df, Df2, P});
    }
  } else if (!record[Lower].missing()) {
    appendColumns(line, record, {Estimate, Lower, Upper});
  } else {
    appendColumns(line, record, {Estimate});
  }
}

std::string sentence(const Record& record) {
  const std::string_view term = record[Term].word();
  std::string text;
  if (coefficientRow(record)) {
    text = std::string(term) + ": b = " + apa::statistic(record[Estimate].number()) +
           apa::interval(record[LevelColumn].number(), record[Lower].number(), record[Upper].number(), apa::statistic);
    if (!record[T].missing()) {
      text += ", t(" + apa::integer(record[Df].count()) + ") = " + apa::statistic(record[T].number());
    } else {
      text += ", z = " + apa::statistic(record[Z].number());
    }
    return text + ", " + apa::p(record[P].number());
  }
  if (term == QmWord) {
    text = "Test of moderators: ";
    text += record[Df2].missing()
                ? "Q_M(" + apa::integer(record[Df].count()) + ")"
                : "F(" + apa::integer(record[Df].count()) + ", " + apa::integer(record[Df2].count()) + ")";
    return text + " = " + apa::statistic(record[Q].number()) + ", " + apa::p(record[P].number());
  }
  if (term == QeWord) {
    text =
        "Residual heterogeneity: Q_E(" + apa::integer(record[Df].count()) + ") = " + apa::statistic(record[Q].number());
    return record[P].missing() ? text : text + ", " + apa::p(record[P].number());
  }
  // An estimate row without a value yields an empty string.
  if (record[Estimate].missing()) return {};
  const bool percent = term == I2Word || term == R2Word;
  // I2 and R2 use apa::statistic followed by %, tau2 uses apa::small, and H2 uses apa::statistic
  // without %.
  const auto number = percent ? apa::statistic : term == Tau2Word ? apa::small : apa::statistic;
  // Any term that reaches this point and is not tau2, I2 or H2 is R2.
  text = term == Tau2Word ? "\u03c4\u00b2" : term == I2Word ? "I\u00b2" : term == H2Word ? "H\u00b2" : "R\u00b2";
  text += " = " + number(record[Estimate].number()) + (percent ? "%" : "");
  if (!record[Lower].missing()) {
    text += apa::interval(record[LevelColumn].number(), record[Lower].number(), record[Upper].number(), number);
  }
  return text;
}

}  // namespace

Command metaRegressionCommand() {
  Command command;
  command.name = "metareg";
  command.summary = "Meta-regression of a table of studies' correlations on moderators";
  command.details =
      "The mixed-effects meta-regression of the studies' Fisher z, y = atanh(r) with sampling variance v = "
      "1/(N - 3), on the numeric moderators named by --moderators: y = b0 + b1 x1 + ... + u + e, tau^2 the "
      "variance of u that the moderators leave (by --method: REML by default, ML, DL, PM, SJ, HE, HS, EB as "
      "average has them, with the design matrix; fixed for none), the coefficients by weighted least squares "
      "with the weights 1/(v + tau^2). Reads a table of studies (a file, or - or none for standard input), a "
      "row a study, with columns chosen by --r, --n and --study. Prints a row for each coefficient (term "
      "intercept, then each moderator's name): the estimate on z, its standard error, z (or with --test knha "
      "Knapp and Hartung's t with k - p df), p and the confidence interval; then the row QM, the omnibus test "
      "that every moderator's coefficient is 0 (chi-square with as many df as moderators, or F with k - p "
      "df2 with knha), the row QE, the residual heterogeneity (Q with the weights 1/v, k - p df), and the "
      "rows tau2, I2 and H2 with their Q-profile intervals, and R2, the percent of tau^2 the moderators "
      "explain against the model without them (at least 0). The text form writes each row as a line after "
      "its term. Each row's columns are the same: those that do not apply to it are NA.";
  command.formSummary =
      "Whether the studies' correlations change with a moderator (a meta-regression on Fisher's z), with the "
      "heterogeneity left.";
  command.shape = Shape::table;
  command.inputs = Inputs;
  command.columns = Columns;
  command.m_compute = compute;
  command.m_text = text;
  command.m_apa = appended<sentence>;
  return command;
}

}  // namespace statistics
