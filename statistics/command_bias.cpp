// bias: whether the small studies of a table tell another story than the
// large ones (Egger's regression test, Begg and Mazumdar's rank correlation
// test, trim and fill), with the funnel plot.
#include <cmath>

#include "statistics/apa.h"
#include "statistics/command_list.h"
#include "statistics/command_studies.h"
#include "statistics/meta_bias.h"
#include "statistics/plots_bias.h"

namespace statistics {

namespace {

constexpr Input Inputs[] = {StudiesInput,       RColumnInput, NColumnInput,       StudyColumnInput,
                            studies::MethodInput, LevelInput,   StudiesDecimalInput};
constexpr InputIndex File = inputOf(Inputs, "FILE"), RInput = inputOf(Inputs, "--r"), NInput = inputOf(Inputs, "--n"),
                     StudyInput = inputOf(Inputs, "--study"), Method = inputOf(Inputs, "--method"),
                     Level = inputOf(Inputs, "--level"), Separator = inputOf(Inputs, "--decimal");

// One record: the three tests answer different questions with different
// numbers, so a row each would be a table of mostly missing cells.
constexpr Column Columns[] = {
    {"k", Style::count},          {"method", Style::word},       {"level", Style::p},
    {"egger_z", Style::zMask},    {"egger_p", Style::p},         {"limit_r", Style::rMask},
    {"limit_lower", Style::rMask}, {"limit_upper", Style::rMask}, {"rank_tau", Style::rMask},
    {"rank_p", Style::p},         {"k0", Style::count},          {"k0_se", Style::zMask},
    {"side", Style::word},        {"filled_k", Style::count},    {"filled_r", Style::rMask},
    {"filled_lower", Style::rMask}, {"filled_upper", Style::rMask}, {"filled_p", Style::p},
    {"filled_tau2", Style::zMask}};
constexpr ColumnIndex K = columnOf(Columns, "k"), MethodColumn = columnOf(Columns, "method"),
                      LevelColumn = columnOf(Columns, "level"), EggerZ = columnOf(Columns, "egger_z"),
                      EggerP = columnOf(Columns, "egger_p"), LimitR = columnOf(Columns, "limit_r"),
                      LimitLower = columnOf(Columns, "limit_lower"), LimitUpper = columnOf(Columns, "limit_upper"),
                      RankTau = columnOf(Columns, "rank_tau"), RankP = columnOf(Columns, "rank_p"),
                      K0 = columnOf(Columns, "k0"), K0Se = columnOf(Columns, "k0_se"), Side = columnOf(Columns, "side"),
                      FilledK = columnOf(Columns, "filled_k"), FilledR = columnOf(Columns, "filled_r"),
                      FilledLower = columnOf(Columns, "filled_lower"), FilledUpper = columnOf(Columns, "filled_upper"),
                      FilledP = columnOf(Columns, "filled_p"), FilledTau2 = columnOf(Columns, "filled_tau2");

constexpr std::string_view Left = "left", Right = "right";

class Funnel : public Picture {
 public:
  Funnel(std::vector<plots::FunnelStudy> studies, double pooled, double level)
      : m_studies(std::move(studies)), m_pooled(pooled), m_level(level) {}
  std::string svg(plots::Size size, const std::string& description) const override {
    return plots::funnelPlot(m_studies, m_pooled, m_level, "Funnel plot of " + description, size);
  }
  std::string_view fileName() const override { return "funnel-plot.svg"; }

 private:
  std::vector<plots::FunnelStudy> m_studies;
  double m_pooled;
  double m_level;
};

Outcome compute(const Arguments& arguments) {
  Outcome outcome;
  const std::optional<studies::Read> read =
      studies::readStudies(arguments, File, RInput, NInput, StudyInput, Separator, 3, outcome);
  if (!read) return outcome;
  const AverageMethod method = studies::methodOf(arguments.word(Method));
  const double level = arguments.number(Level);
  const double q = twoSidedQuantile(level);
  const Effects effects = effectsOf(read->samples);
  const EggerTest egger = eggerTest(effects, method);
  const RankTest rank = rankTest(effects);
  const TrimAndFill filled = trimAndFill(effects, method);
  const double filledZ = filled.fit.b0 / std::sqrt(filled.fit.v00);

  Record record(Columns);
  record.set(K, Value::count(static_cast<std::int64_t>(read->samples.size())));
  record.set(MethodColumn, Value::word(studies::methodWord(method)));
  record.set(LevelColumn, Value::number(level));
  record.set(EggerZ, Value::number(egger.z));
  record.set(EggerP, Value::number(egger.p));
  record.set(LimitR, Value::number(std::tanh(egger.limit)));
  record.set(LimitLower, Value::number(std::tanh(egger.limit - q * egger.limitSe)));
  record.set(LimitUpper, Value::number(std::tanh(egger.limit + q * egger.limitSe)));
  record.set(RankTau, Value::number(rank.tau));
  record.set(RankP, Value::number(rank.p));
  record.set(K0, Value::count(filled.k0));
  record.set(K0Se, Value::number(filled.k0Se));
  record.set(Side, Value::word(filled.left ? Left : Right));
  record.set(FilledK, Value::count(filled.fit.k));
  const double se = std::sqrt(filled.fit.v00);
  record.set(FilledR, Value::number(std::tanh(filled.fit.b0)));
  record.set(FilledLower, Value::number(std::tanh(filled.fit.b0 - q * se)));
  record.set(FilledUpper, Value::number(std::tanh(filled.fit.b0 + q * se)));
  record.set(FilledP, Value::number(twoSidedP(filledZ)));
  if (method != AverageMethod::fixed) record.set(FilledTau2, Value::number(filled.fit.tauSquared));
  outcome.record = record;

  if (arguments.pictured()) {
    std::vector<plots::FunnelStudy> marks;
    for (std::size_t i = 0; i < effects.y.size(); ++i) {
      marks.push_back({std::string(read->labels[i]), effects.y[i], std::sqrt(effects.v[i]), false});
    }
    for (std::size_t i = 0; i < filled.filled.y.size(); ++i) {
      marks.push_back({"Filled " + apa::integer(static_cast<std::int64_t>(i + 1)), filled.filled.y[i],
                       std::sqrt(filled.filled.v[i]), true});
    }
    const OnePredictorFit all = fitOnePredictor(effects.y, effects.v, {}, method);
    outcome.picture = std::make_shared<Funnel>(std::move(marks), all.b0, level);
  }
  return outcome;
}

void text(std::string& line, const Record& record) {
  appendColumns(line, record, {EggerZ, EggerP, RankTau, RankP, K0, Side, FilledR, FilledLower, FilledUpper});
}

std::string sentence(const Record& record) {
  const double level = record[LevelColumn].number();
  // Egger's test needs studies of more than one N, the rank test standardized
  // deviations that are not all alike.
  std::string text = "Egger\u2019s test: ";
  if (record[EggerZ].missing()) {
    text += "not defined";
  } else {
    text += "z = " + apa::statistic(record[EggerZ].number()) + ", " + apa::p(record[EggerP].number()) +
            ", limit estimate r = " + apa::bounded(record[LimitR].number()) +
            apa::interval(level, record[LimitLower].number(), record[LimitUpper].number(), apa::bounded);
  }
  text += "; rank correlation test: ";
  if (record[RankTau].missing()) {
    text += "not defined";
  } else {
    text += "Kendall\u2019s \u03c4 = " + apa::bounded(record[RankTau].number()) + ", " + apa::p(record[RankP].number());
  }
  text += "; trim and fill: " + apa::integer(record[K0].count()) + " studies missing on the " +
          std::string(record[Side].word()) + " side (SE = " + apa::statistic(record[K0Se].number()) + ")";
  if (record[K0].count() > 0) {
    text += ", adjusted r = " + apa::bounded(record[FilledR].number()) +
            apa::interval(level, record[FilledLower].number(), record[FilledUpper].number(), apa::bounded) + ", " +
            apa::p(record[FilledP].number()) + ", k = " + apa::integer(record[FilledK].count());
  }
  return text;
}

}  // namespace

Command biasCommand() {
  Command command;
  command.name = "bias";
  command.summary = "Small-study effects of a table of studies: Egger's and the rank test, trim and fill";
  command.details =
      "Reads a table of studies, a row each with its correlation r and its number of pairs N (and a label), "
      "and asks whether the small studies tell another story than the large ones, on Fisher's z (y = "
      "atanh(r), standard error sqrt(v), v = 1/(N - 3)), by the model of --method (REML unless told). "
      "Egger's regression test: y regressed on its standard error in that model (weights 1/(v + tau^2), "
      "tau^2 of the residuals); the slope's z and p, and the intercept, the estimate at a standard error of "
      "0, as r with its confidence interval at the level (limit_r). Begg and Mazumdar's rank correlation "
      "test: Kendall's tau between (y - mean) / sqrt(v - se^2) about the fixed-effect mean and v, with its "
      "exact p without ties up to 200 studies, else from the normal distribution of its S. Duval and Tweedie's trim "
      "and fill (estimator L0): on the side where Egger's slope says studies are missing (left unless it is "
      "negative), the most extreme studies are trimmed until the number missing, k0, settles; that many are "
      "mirrored about the trimmed average and added, and the average of all is the adjusted r with its "
      "interval, p and tau^2; k0's standard error is Duval and Tweedie's. One record; the text form prints "
      "Egger's z and p, tau and its p, k0, the side and the adjusted r with its interval. The page draws "
      "the funnel plot: each study's z against its standard error, the average's line and the region of the "
      "level about it, the filled studies hollow. Needs at least three studies.";
  command.formSummary =
      "Whether the small studies tell another story than the large ones: Egger's regression test, the rank "
      "correlation test, trim and fill, and the funnel plot.";
  command.shape = Shape::table;
  command.inputs = Inputs;
  command.columns = Columns;
  command.m_compute = compute;
  command.m_text = text;
  command.m_apa = appended<sentence>;
  return command;
}

}  // namespace statistics
