// subgroups: the average of a table of studies' correlations in each
// subgroup of a column, and the test of the difference between them.
#include <algorithm>

#include "statistics/apa.h"
#include "statistics/command_list.h"
#include "statistics/command_studies.h"
#include "statistics/meta_model.h"
#include "statistics/study_table.h"

namespace statistics {

namespace {

constexpr Input Inputs[] = {
    StudiesInput,
    RColumnInput,
    NColumnInput,
    StudyColumnInput,
    {"--by",
     InputKind::column,
     "The column of subgroups: its name or number; each different text a subgroup",
     {},
     "COL"},
    {"--method", InputKind::modelMethod, "The estimator of tau^2: REML, ML, DL, PM, SJ, HE, HS, EB, or fixed for none",
     "REML", "M"},
    {"--tau2", InputKind::tau2Model,
     "separate: a tau^2 for each subgroup; common: one tau^2 for all, from the model of the subgroups", "separate",
     "HOW"},
    {"--test", InputKind::metaTest, "z, or knha: Knapp-Hartung t tests", "z", "T"},
    LevelInput,
    StudiesDecimalInput};
constexpr InputIndex File = inputOf(Inputs, "FILE"), RInput = inputOf(Inputs, "--r"), NInput = inputOf(Inputs, "--n"),
                     StudyInput = inputOf(Inputs, "--study"), By = inputOf(Inputs, "--by"),
                     MethodInput = inputOf(Inputs, "--method"), Tau2Input = inputOf(Inputs, "--tau2"),
                     TestInput = inputOf(Inputs, "--test"), Level = inputOf(Inputs, "--level"),
                     Decimal = inputOf(Inputs, "--decimal");

constexpr Column Columns[] = {
    {"term", Style::word}, {"group", Style::word},     {"k", Style::count},     {"n", Style::count},
    {"r", Style::rMask},   {"level", Style::p},        {"lower", Style::rMask}, {"upper", Style::rMask},
    {"se", Style::zMask},  {"z", Style::zMask},        {"t", Style::zMask},     {"df", Style::count},
    {"p", Style::p},       {"tau2", Style::zMask},     {"q", Style::zMask},     {"df_q", Style::count},
    {"df2", Style::count}, {"p_q", Style::p},          {"i2", Style::zMask},    {"method", Style::word},
    {"test", Style::word}, {"tau2_model", Style::word}};
constexpr ColumnIndex Term = columnOf(Columns, "term"), Group = columnOf(Columns, "group"), K = columnOf(Columns, "k"),
                      NColumn = columnOf(Columns, "n"), R = columnOf(Columns, "r"),
                      LevelColumn = columnOf(Columns, "level"), Lower = columnOf(Columns, "lower"),
                      Upper = columnOf(Columns, "upper"), Se = columnOf(Columns, "se"), Z = columnOf(Columns, "z"),
                      T = columnOf(Columns, "t"), Df = columnOf(Columns, "df"), P = columnOf(Columns, "p"),
                      Tau2 = columnOf(Columns, "tau2"), Q = columnOf(Columns, "q"), DfQ = columnOf(Columns, "df_q"),
                      Df2 = columnOf(Columns, "df2"), PQ = columnOf(Columns, "p_q"), I2 = columnOf(Columns, "i2"),
                      MethodColumn = columnOf(Columns, "method"), TestColumn = columnOf(Columns, "test"),
                      Tau2Model = columnOf(Columns, "tau2_model");

constexpr std::string_view RowWords = "subgroup overall between";
constexpr std::string_view SubgroupWord = RowWords.substr(0, 8), OverallWord = RowWords.substr(9, 7),
                           BetweenWord = RowWords.substr(17, 7);

Outcome failure(std::string input, std::string message) {
  return {std::nullopt, {problemOf(std::move(input), std::move(message), false)}};
}

// The forest plot of the subgroups, with the estimate of all.
class Forest : public Picture {
 public:
  Forest(std::vector<plots::Subgroup> groups, MetaAnalysis overall, plots::SubgroupTest test, std::string label,
         std::string shortLabel, double level)
      : m_groups(std::move(groups)),
        m_overall(std::move(overall)),
        m_test(test),
        m_label(std::move(label)),
        m_shortLabel(std::move(shortLabel)),
        m_level(level) {}

  std::string svg(plots::Size size, const std::string& description) const override {
    MetaAnalysis overall = m_overall;
    overall.label = m_label;
    overall.shortLabel = m_shortLabel;
    return plots::subgroupForestPlot(m_groups, overall, m_test, m_level, "Forest plot of " + description, size);
  }
  std::string_view fileName() const override { return "forest-plot.svg"; }

 private:
  std::vector<plots::Subgroup> m_groups;
  MetaAnalysis m_overall;
  plots::SubgroupTest m_test;
  std::string m_label;
  std::string m_shortLabel;
  double m_level;
};

// A pooled estimate on z as the forest plot draws it.
MetaAnalysis pooledOf(const MetaFit& fit, const std::vector<Sample>& samples, double level, bool prediction) {
  MetaAnalysis pooled;
  pooled.method = fit.method == Tau2Method::fixed ? AverageMethod::fixed : AverageMethod::reml;
  pooled.k = static_cast<std::int64_t>(samples.size());
  for (const Sample& sample : samples) pooled.totalN += sample.n;
  const MetaCoefficient& mean = fit.coefficients.front();
  pooled.r = std::tanh(mean.estimate);
  pooled.interval = {std::tanh(mean.interval.lower), std::tanh(mean.interval.upper)};
  pooled.se = mean.se;
  if (prediction && fit.method != Tau2Method::fixed) {
    const Interval limits = predictionInterval(fit, level);
    pooled.prediction = Interval{std::tanh(limits.lower), std::tanh(limits.upper)};
  }
  return pooled;
}

Outcome compute(const Arguments& arguments) {
  if (!arguments.given(By)) return failure("--by", "no column of subgroups named");
  StudyColumns asked = studies::columnsAsked(arguments, RInput, NInput, StudyInput, Decimal);
  asked.by = arguments.text(By);
  const StudyTableReading reading = readStudyTable(arguments.text(File), asked);
  if (!reading.table) return {std::nullopt, {reading.problem}};
  const StudyTable& table = *reading.table;

  const std::string_view methodWord = arguments.word(MethodInput), testWord = arguments.word(TestInput),
                         modelWord = arguments.word(Tau2Input);
  const Tau2Method method = *tau2MethodNamed(methodWord);
  const MetaTest test = testWord == "knha" ? MetaTest::knappHartung : MetaTest::z;
  const bool common = modelWord == "common";
  const double level = arguments.number(Level);

  // The subgroups in the order they first come.
  std::vector<std::string> names;
  std::vector<std::size_t> groupOf;
  for (const std::string& group : table.groups) {
    const auto found = std::find(names.begin(), names.end(), group);
    groupOf.push_back(static_cast<std::size_t>(found - names.begin()));
    if (found == names.end()) names.push_back(group);
  }
  if (names.size() < 2) return failure("--by", "the column holds one subgroup only");
  const std::size_t groups = names.size();
  std::vector<std::vector<Sample>> samples(groups);
  std::vector<std::vector<plots::Study>> studies(groups);
  std::vector<Sample> all;
  for (std::size_t i = 0; i < table.studies.size(); ++i) {
    samples[groupOf[i]].push_back(table.studies[i].sample);
    studies[groupOf[i]].push_back(table.studies[i]);
    all.push_back(table.studies[i].sample);
  }

  const MetaOutcome overall = fitMetaModel(zData(all), method, test, level);
  if (!overall.fit) return failure("", overall.problem);

  // Each subgroup's own fit: its estimate (separate) and heterogeneity.
  std::vector<MetaFit> own, heterogeneity;
  for (std::size_t g = 0; g < groups; ++g) {
    const MetaData data = zData(samples[g]);
    const MetaOutcome fixed = fitMetaModel(data, Tau2Method::fixed, MetaTest::z, level);
    if (!fixed.fit) return failure("--by", "subgroup " + names[g] + ": " + fixed.problem);
    heterogeneity.push_back(*fixed.fit);
    if (!common) {
      const MetaOutcome fit = fitMetaModel(data, method, test, level);
      if (!fit.fit) return failure("--by", "subgroup " + names[g] + ": " + fit.problem);
      own.push_back(*fit.fit);
    }
  }

  // One tau^2 for all: the model of the subgroups' means (a column each),
  // and for the test the same with an intercept and the differences.
  std::vector<MetaCoefficient> estimates;
  std::vector<double> tau2s;
  double between = 0, betweenP = 0;
  std::int64_t betweenDf = static_cast<std::int64_t>(groups) - 1;
  std::optional<std::int64_t> betweenDf2;
  if (common) {
    MetaData means = zData(all), contrasts = zData(all);
    means.p = contrasts.p = groups;
    for (std::size_t i = 0; i < all.size(); ++i) {
      for (std::size_t g = 0; g < groups; ++g) {
        means.x.push_back(groupOf[i] == g ? 1.0 : 0.0);
        contrasts.x.push_back(g == 0 || groupOf[i] == g ? 1.0 : 0.0);
      }
    }
    const MetaOutcome tested = fitMetaModel(contrasts, method, test, level);
    if (!tested.fit) return failure("--by", tested.problem);
    const MetaOutcome fitted = fitMetaModel(means, method, test, level, tested.fit->tau2);
    if (!fitted.fit) return failure("--by", fitted.problem);
    estimates = fitted.fit->coefficients;
    tau2s.assign(groups, tested.fit->tau2);
    between = tested.fit->qm;
    betweenP = tested.fit->qmP;
    if (test == MetaTest::knappHartung) betweenDf2 = tested.fit->testDf;
  } else {
    // The fixed-effect test of the subgroups' estimates with their standard
    // errors: sum (b - mean)^2 / se^2 about their weighted mean.
    MetaData means;
    for (const MetaFit& fit : own) {
      estimates.push_back(fit.coefficients.front());
      tau2s.push_back(fit.tau2);
      means.y.push_back(fit.coefficients.front().estimate);
      means.v.push_back(fit.coefficients.front().se * fit.coefficients.front().se);
    }
    const MetaOutcome ofEstimates = fitMetaModel(means, Tau2Method::fixed, MetaTest::z, level);
    if (!ofEstimates.fit) return failure("--by", ofEstimates.problem);
    between = ofEstimates.fit->qe;
    betweenP = ofEstimates.fit->qeP.value_or(1.0);
  }

  auto words = std::make_shared<std::deque<std::string>>();
  Outcome outcome;
  const auto row = [&](std::string_view term) {
    Record record(Columns);
    record.set(Term, Value::word(term));
    record.set(MethodColumn, Value::word(methodWord));
    record.set(TestColumn, Value::word(testWord));
    record.set(Tau2Model, Value::word(modelWord));
    return record;
  };
  const auto keep = [&](Record record) {
    if (outcome.record) {
      outcome.more.push_back(record);
    } else {
      outcome.record = record;
    }
  };
  const auto pooled = [&](Record& record, const std::vector<Sample>& of, const MetaCoefficient& mean,
                          std::int64_t testDf, std::optional<double> tau2, const MetaFit& fixed) {
    std::int64_t n = 0;
    for (const Sample& sample : of) n += sample.n;
    record.set(K, Value::count(static_cast<std::int64_t>(of.size())));
    record.set(NColumn, Value::count(n));
    record.set(R, Value::number(std::tanh(mean.estimate)));
    record.set(LevelColumn, Value::number(level));
    record.set(Lower, Value::number(std::tanh(mean.interval.lower)));
    record.set(Upper, Value::number(std::tanh(mean.interval.upper)));
    record.set(Se, Value::number(mean.se));
    if (test == MetaTest::knappHartung) {
      record.set(T, Value::number(mean.statistic));
      record.set(Df, Value::count(testDf));
    } else {
      record.set(Z, Value::number(mean.statistic));
    }
    record.set(P, Value::number(mean.p));
    if (method != Tau2Method::fixed) record.set(Tau2, Value::optional(tau2));
    record.set(Q, Value::number(fixed.qe));
    record.set(DfQ, Value::count(fixed.qeDf));
    record.set(PQ, Value::optional(fixed.qeP));
  };
  std::vector<plots::Subgroup> pictured;
  for (std::size_t g = 0; g < groups; ++g) {
    Record record = row(SubgroupWord);
    record.set(Group, Value::word(words->emplace_back(names[g])));
    const std::int64_t testDf = common ? static_cast<std::int64_t>(all.size() - groups) : own[g].testDf;
    pooled(record, samples[g], estimates[g], testDf, tau2s[g], heterogeneity[g]);
    if (!common) record.set(I2, Value::optional(own[g].i2));
    keep(record);
    if (arguments.pictured()) {
      MetaFit shown = common ? MetaFit{} : own[g];
      if (common) {
        shown.method = method;
        shown.coefficients = {estimates[g]};
      }
      pictured.push_back({names[g], studies[g], pooledOf(shown, samples[g], level, false)});
    }
  }
  Record together = row(OverallWord);
  const MetaOutcome allFixed = fitMetaModel(zData(all), Tau2Method::fixed, MetaTest::z, level);
  pooled(together, all, overall.fit->coefficients.front(), overall.fit->testDf, overall.fit->tau2, *allFixed.fit);
  together.set(I2, Value::optional(overall.fit->i2));
  keep(together);
  Record difference = row(BetweenWord);
  difference.set(Q, Value::number(between));
  difference.set(DfQ, Value::count(betweenDf));
  if (betweenDf2) difference.set(Df2, Value::count(*betweenDf2));
  difference.set(PQ, Value::number(betweenP));
  keep(difference);
  outcome.words = std::move(words);

  if (arguments.pictured()) {
    const bool fixed = method == Tau2Method::fixed;
    const std::string label = fixed ? "Fixed effect, all" : "Random effects (" + std::string(methodWord) + "), all";
    const std::string shortLabel = fixed ? "All (fixed)" : "All (" + std::string(methodWord) + ")";
    outcome.picture =
        std::make_shared<Forest>(std::move(pictured), pooledOf(*overall.fit, all, level, true),
                                 plots::SubgroupTest{between, betweenDf, betweenP}, label, shortLabel, level);
  }
  return outcome;
}

void text(std::string& line, const Record& record) {
  const std::string_view term = record[Term].word();
  if (term == BetweenWord) {
    line += term;
    line += ' ';
    appendColumns(line, record, {Q, DfQ, PQ});
    return;
  }
  line += term == SubgroupWord ? record[Group].word() : term;
  line += ' ';
  if (record[Tau2].missing()) {
    appendColumns(line, record, {R, Lower, Upper, NColumn, K});
  } else {
    appendColumns(line, record, {R, Lower, Upper, NColumn, K, Tau2});
  }
}

std::string sentence(const Record& record) {
  const std::string_view term = record[Term].word();
  if (term == BetweenWord) {
    std::string text = "Test of subgroup differences: ";
    text += record[Df2].missing()
                ? "Q(" + apa::integer(record[DfQ].count()) + ")"
                : "F(" + apa::integer(record[DfQ].count()) + ", " + apa::integer(record[Df2].count()) + ")";
    return text + " = " + apa::statistic(record[Q].number()) + ", " + apa::p(record[PQ].number());
  }
  std::string text = term == SubgroupWord ? std::string(record[Group].word()) : "Overall";
  text += ": r = " + apa::bounded(record[R].number()) +
          apa::interval(record[LevelColumn].number(), record[Lower].number(), record[Upper].number(), apa::bounded);
  if (!record[T].missing()) {
    text += ", t(" + apa::integer(record[Df].count()) + ") = " + apa::statistic(record[T].number());
  } else {
    text += ", z = " + apa::statistic(record[Z].number());
  }
  text += ", " + apa::p(record[P].number()) + ", k = " + apa::integer(record[K].count()) +
          ", N = " + apa::integer(record[NColumn].count());
  if (!record[Tau2].missing()) text += ", \u03c4\u00b2 = " + apa::small(record[Tau2].number());
  return text;
}

}  // namespace

Command subgroupsCommand() {
  Command command;
  command.name = "subgroups";
  command.summary = "Average of a table of studies' correlations in each subgroup, and their difference";
  command.details =
      "The average of the studies' correlations on Fisher's z (y = atanh(r), v = 1/(N - 3)) in each subgroup "
      "of the column named by --by (each different text a subgroup, in the order they first come), tau^2 by "
      "--method (REML by default, ML, DL, PM, SJ, HE, HS, EB as average has them; fixed for none). With "
      "--tau2 separate (the default) each subgroup has its own random-effects average and tau^2 (and needs "
      "two studies), and the subgroups differ by the test of their estimates with their standard errors, "
      "Q = sum (b - mean)^2 / se^2 about their weighted mean, chi-square with one df less than subgroups; "
      "with --tau2 common one tau^2 is estimated for all, from the model with a mean for each subgroup, and "
      "the difference is that model's test of the moderators (chi-square, or F with --test knha). --test knha "
      "gives Knapp and Hartung's t tests. Reads a table of studies (a file, or - or none for standard input), "
      "a row a study, with columns chosen by --r, --n and --study. Prints a row for each subgroup (term "
      "subgroup and its name): k, N, the mean r with its confidence interval, the mean z's standard error, z "
      "(or t with its df) and p, tau^2, the subgroup's own Q (weights 1/v) with its df and p and, with "
      "separate tau^2, I^2; then the row overall, the same for every study together; then the row between "
      "with the test of the difference. The text form writes each subgroup's name (or overall), r, lower, "
      "upper, N, k and tau^2, and the line between with Q, its df and p.";
  command.formSummary =
      "Whether the studies' correlations differ between subgroups (a meta-analysis on Fisher's z in each).";
  command.shape = Shape::table;
  command.inputs = Inputs;
  command.columns = Columns;
  command.m_compute = compute;
  command.m_text = text;
  command.m_apa = appended<sentence>;
  return command;
}

}  // namespace statistics
