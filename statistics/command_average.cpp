// average: the fixed-effect or random-effects average of correlations, with
// its forest plot.
#include <limits>

#include "statistics/apa.h"
#include "statistics/command_list.h"
#include "statistics/meta_model.h"

namespace statistics {

namespace {

// The command's inputs, the one argument first and then the options, in the order the command line
// and the form show them. --method has an empty default so that start() can choose fixed or DL
// from whether --random is given.
constexpr Input Inputs[] = {
    {"R:N", InputKind::pair, "A correlation and its number of pairs, like 0.5:50"},
    {"--random", InputKind::flag, "The random-effects average (DerSimonian-Laird)"},
    {"--method", InputKind::averageMethod,
     "fixed, DL, REML, ML, PM, SJ, HE, HS, EB or bare-bones (fixed, or DL with --random)", "", "M",
     "fixed: one true correlation behind every study; DL, REML, ML, PM, SJ, HE, HS or EB: a random-effects "
     "average, tau^2 by DerSimonian-Laird, restricted or full maximum likelihood, Paule-Mandel, Sidik-Jonkman, "
     "Hedges, Hunter-Schmidt or empirical Bayes; bare-bones: Hunter and Schmidt's average of raw r"},
    {"--test", InputKind::metaTest, "z, or knha: Knapp-Hartung t tests with k - 1 df", "z", "T",
     "z: normal tests and intervals; knha: Knapp and Hartung's t with k - 1 df and their scaled standard error"},
    LevelInput};
// Places in Inputs, found by name at compile time; renaming an input in the list without renaming
// it here stops the build.
constexpr InputIndex Random = inputOf(Inputs, "--random"), MethodOption = inputOf(Inputs, "--method"),
                     TestInput = inputOf(Inputs, "--test"), Level = inputOf(Inputs, "--level");

// The columns of every record this command makes. A record sets only those its method and test
// produce: t and z are never both set, and the bare-bones record leaves z, p and Q unset.
constexpr Column Columns[] = {
    {"k", Style::count},         {"n", Style::count},          {"r", Style::rMask},
    {"level", Style::p},         {"lower", Style::rMask},      {"upper", Style::rMask},
    {"se", Style::zMask},        {"z", Style::zMask},          {"p", Style::p},
    {"q", Style::zMask},         {"df", Style::count},         {"p_q", Style::p},
    {"i2", Style::zMask},        {"h2", Style::zMask},         {"tau2", Style::zMask},
    {"tau", Style::zMask},       {"pi_lower", Style::rMask},   {"pi_upper", Style::rMask},
    {"method", Style::word},     {"test", Style::word},        {"t", Style::zMask},
    {"tau2_lower", Style::zMask}, {"tau2_upper", Style::zMask}, {"tau_lower", Style::zMask},
    {"tau_upper", Style::zMask}, {"i2_lower", Style::zMask},   {"i2_upper", Style::zMask},
    {"h2_lower", Style::zMask},  {"h2_upper", Style::zMask},   {"var_r", Style::zMask},
    {"var_e", Style::zMask},     {"cr_lower", Style::rMask},   {"cr_upper", Style::rMask}};
// Column places, found by name at compile time as the inputs' are.
constexpr ColumnIndex K = columnOf(Columns, "k"), NColumn = columnOf(Columns, "n"), R = columnOf(Columns, "r"),
                      LevelColumn = columnOf(Columns, "level"), Lower = columnOf(Columns, "lower"),
                      Upper = columnOf(Columns, "upper"), Se = columnOf(Columns, "se"), Z = columnOf(Columns, "z"),
                      P = columnOf(Columns, "p"), Q = columnOf(Columns, "q"), Df = columnOf(Columns, "df"),
                      PQ = columnOf(Columns, "p_q"), I2 = columnOf(Columns, "i2"), H2 = columnOf(Columns, "h2"),
                      Tau2 = columnOf(Columns, "tau2"), Tau = columnOf(Columns, "tau"),
                      PiLower = columnOf(Columns, "pi_lower"), PiUpper = columnOf(Columns, "pi_upper"),
                      MethodColumn = columnOf(Columns, "method"), TestColumn = columnOf(Columns, "test"),
                      T = columnOf(Columns, "t"), Tau2Lower = columnOf(Columns, "tau2_lower"),
                      Tau2Upper = columnOf(Columns, "tau2_upper"), TauLower = columnOf(Columns, "tau_lower"),
                      TauUpper = columnOf(Columns, "tau_upper"), I2Lower = columnOf(Columns, "i2_lower"),
                      I2Upper = columnOf(Columns, "i2_upper"), H2Lower = columnOf(Columns, "h2_lower"),
                      H2Upper = columnOf(Columns, "h2_upper"), VarR = columnOf(Columns, "var_r"),
                      VarE = columnOf(Columns, "var_e"), CrLower = columnOf(Columns, "cr_lower"),
                      CrUpper = columnOf(Columns, "cr_upper");

// The methods of --method, in the order of their words.
enum class Method { fixed, dl, reml, ml, pm, sj, he, hs, eb, bareBones };

// One row of the method table: the estimator handed to the general model, and the texts the
// sentence and the forest plot show.
struct MethodName {
  Method method;
  Tau2Method tau2;
  std::string_view model;  // in the sentence: "Random-effects model (Paule\u2013Mandel)"
  std::string_view label;  // in the forest plot
  std::string_view shortLabel;
};

// The rows follow the order of Method and of the words of --method, because methodNamed picks a
// row by a word's position. The random-effects models leave their parenthesis open for sentence()
// to add the test and close it. Bare-bones must stay last, where bareBonesSentence looks for it.
constexpr MethodName MethodNames[] = {
    {Method::fixed, Tau2Method::fixed, "Fixed-effect model", "Fixed effect", "Fixed"},
    {Method::dl, Tau2Method::dersimonianLaird, "Random-effects model (DerSimonian\u2013Laird", "Random effects (DL)",
     "Random (DL)"},
    {Method::reml, Tau2Method::restrictedMaximumLikelihood, "Random-effects model (REML", "Random effects (REML)",
     "Random (REML)"},
    {Method::ml, Tau2Method::maximumLikelihood, "Random-effects model (ML", "Random effects (ML)", "Random (ML)"},
    {Method::pm, Tau2Method::pauleMandel, "Random-effects model (Paule\u2013Mandel", "Random effects (PM)",
     "Random (PM)"},
    {Method::sj, Tau2Method::sidikJonkman, "Random-effects model (Sidik\u2013Jonkman", "Random effects (SJ)",
     "Random (SJ)"},
    {Method::he, Tau2Method::hedges, "Random-effects model (Hedges", "Random effects (HE)", "Random (HE)"},
    {Method::hs, Tau2Method::hunterSchmidt, "Random-effects model (Hunter\u2013Schmidt", "Random effects (HS)",
     "Random (HS)"},
    {Method::eb, Tau2Method::empiricalBayes, "Random-effects model (empirical Bayes", "Random effects (EB)",
     "Random (EB)"},
    {Method::bareBones, Tau2Method::fixed, "Bare-bones meta-analysis (Hunter\u2013Schmidt)", "Bare-bones (HS)",
     "Bare-bones"}};

// The method of a word of --method (the table's order).
const MethodName& methodNamed(std::string_view word) {
  // Walks the space-separated word list, counting the words until one equals `word`.
  std::string_view words = wordsOf(InputKind::averageMethod);
  std::size_t at = 0;
  while (!words.empty()) {
    const std::size_t space = words.find(' ');
    if (words.substr(0, space) == word) break;
    // The last word has no space after it; npos empties the list and ends the walk.
    words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
    ++at;
  }
  // A word that is not found leaves `at` at the number of words, and the min clamps that to the
  // last row. With ten words and ten rows, at = 10 becomes 9, the bare-bones row.
  return MethodNames[std::min(at, std::size(MethodNames) - 1)];
}

constexpr char TotalTooLarge[] = "the total N is too large";

// Adds n to a total unless the total would leave std::int64_t.
bool addToTotal(std::int64_t& total, std::int64_t n) {
  // With n at least 0, max - n cannot itself overflow, so the test is exact. A total at max - 10
  // takes n = 10 but refuses n = 11.
  if (total > std::numeric_limits<std::int64_t>::max() - n) return false;
  total += n;
  return true;
}

// The forest plot of the averages as computed.
class Forest : public Picture {
 public:
  // Keeps its own copies of the studies and the averages, so the plot can be drawn after the
  // accumulator that made it is gone.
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

// The accumulator of average. add() takes the pairs one at a time; result() then computes the
// chosen method once, from the running sums and, where they were kept, the samples themselves.
class Average : public Accumulator {
 public:
  Average(const MethodName& method, std::string_view methodWord, MetaTest test, std::string_view testWord,
          double level)
      : m_method(method), m_methodWord(methodWord), m_test(test), m_testWord(testWord), m_level(level) {}

  std::optional<Problem> add(Sample sample, std::string_view label) override {
    // The total is checked before anything is added, so a refused pair leaves the sums and the
    // kept studies as they were.
    if (!addToTotal(m_totalN, sample.n)) return problemOf("R:N", TotalTooLarge, false);
    m_sums.add(sample);
    // The fixed-effect average of a stream needs only the sums; the others,
    // and a picture, each sample.
    if (!streamed() || m_keepStudies) m_studies.push_back({std::string(label), sample});
    return std::nullopt;
  }

  // The count is the sums', so it counts only the pairs add() accepted.
  std::int64_t count() const override { return m_sums.count(); }

  Outcome result(bool pictured) const override {
    // The checks run in this order: no pairs at all, then too few for a random-effects method,
    // then too few for Knapp-Hartung, whose k - 1 df would be 0.
    if (m_sums.count() == 0) return {std::nullopt, {problemOf("", "no samples to average", false)}};
    if (m_method.method != Method::fixed && m_sums.count() < 2) {
      return {std::nullopt, {problemOf("", "the random-effects average needs at least two pairs", false)}};
    }
    if (m_test == MetaTest::knappHartung && m_sums.count() < 2) {
      return {std::nullopt, {problemOf("", "the Knapp-Hartung test needs at least two pairs", false)}};
    }
    // In the streamed fixed-effect case without a picture no study was kept, so this list is
    // empty; that path then uses only the sums.
    std::vector<Sample> samples;
    for (const plots::Study& study : m_studies) samples.push_back(study.sample);
    if (m_method.method == Method::bareBones) return bareBonesResult(samples, pictured);

    // The fixed-effect average is computed from the sums every time. It is the result for fixed
    // with z, the base fromModel copies k, N and Q from, and the second average of the forest
    // plot.
    const MetaAnalysis fixed = fixedEffectAverage(m_sums, m_level);
    MetaAnalysis average = fixed;
    std::optional<MetaAnalysis> random;
    std::optional<double> t;
    // DL and REML come straight from randomEffectsAverage. Every other random method leaves
    // `random` empty here and is fitted by the general model below.
    if (m_method.method == Method::dl || m_method.method == Method::reml) {
      random = randomEffectsAverage(
          samples, m_method.method == Method::dl ? AverageMethod::dersimonianLaird : AverageMethod::reml, m_level);
    }
    // The general model runs for Knapp-Hartung with any method, and for the random methods other
    // than DL and REML.
    if (m_test == MetaTest::knappHartung || (m_method.method != Method::fixed && !random)) {
      // The general model; the tau^2 of DL and REML as the average above
      // has it, so that the test alone tells the two apart.
      const std::optional<double> given =
          random ? random->tauSquared : m_method.method == Method::fixed ? std::optional(0.0) : std::nullopt;
      const MetaOutcome model = fitMetaModel(zData(samples), m_method.tau2, m_test, m_level, given);
      // A fit that fails ends the result, with the model's own message as the problem.
      if (!model.fit) return {std::nullopt, {problemOf("", model.problem, false)}};
      MetaAnalysis modelled = fromModel(fixed, *model.fit);
      // fromModel puts the coefficient's statistic in z; under Knapp-Hartung that statistic is a
      // t, which recordOf moves to its own column.
      if (m_test == MetaTest::knappHartung) t = modelled.z;
      // For a random method the model's average replaces the one above. For fixed it becomes the
      // average itself and `random` stays empty, so neither the heterogeneity intervals nor a
      // second average in the plot follow.
      random = m_method.method == Method::fixed ? std::nullopt : std::optional(modelled);
      if (m_method.method == Method::fixed) average = modelled;
    }
    if (random) average = *random;
    // The plot's labels come from the method row, whichever routine computed the average.
    average.label = m_method.label;
    average.shortLabel = m_method.shortLabel;
    Record record = recordOf(average, t);
    // The Q-profile intervals are added only to a random-effects average; where they cannot be
    // found, the eight columns stay unset.
    if (random) {
      const MetaData data = zData(samples);
      if (const std::optional<HeterogeneityIntervals> intervals =
              qProfileIntervals(data, typicalVariance(data), m_level)) {
        record.set(Tau2Lower, Value::number(intervals->tau2.lower));
        record.set(Tau2Upper, Value::number(intervals->tau2.upper));
        record.set(TauLower, Value::number(intervals->tau.lower));
        record.set(TauUpper, Value::number(intervals->tau.upper));
        record.set(I2Lower, Value::number(intervals->i2.lower));
        record.set(I2Upper, Value::number(intervals->i2.upper));
        record.set(H2Lower, Value::number(intervals->h2.lower));
        record.set(H2Upper, Value::number(intervals->h2.upper));
      }
    }
    Outcome outcome({record, {}});
    if (pictured) {
      // The fixed-effect average is drawn beside a random one, with its label cleared. A
      // fixed-effect result passes only its one average.
      MetaAnalysis shownFixed = fixed;
      shownFixed.label = {};
      outcome.picture =
          std::make_shared<Forest>(m_studies, average, random ? std::optional(shownFixed) : std::nullopt, m_level);
    }
    return outcome;
  }

  // Each study is kept (for the forest plot) even by the fixed-effect method.
  void keepStudies() { m_keepStudies = true; }

 private:
  // Only the sums are kept: the fixed-effect average with z tests.
  bool streamed() const { return m_method.method == Method::fixed && m_test == MetaTest::z; }

  // The average as the general model gives it, on the fixed-effect one's
  // counts and heterogeneity.
  MetaAnalysis fromModel(const MetaAnalysis& fixed, const MetaFit& fit) const {
    // Starts from the fixed-effect average, so k, N, Q, its df and its p carry over. Only the mean
    // and, for random methods, the heterogeneity come from the fit.
    MetaAnalysis made = fixed;
    const MetaCoefficient& mean = fit.coefficients.front();
    // The model works on Fisher's z, so the estimate and its limits go back through tanh: an
    // estimate of 0.5493 gives r of about 0.5.
    made.r = std::tanh(mean.estimate);
    made.interval = {std::tanh(mean.interval.lower), std::tanh(mean.interval.upper)};
    made.se = mean.se;
    made.z = mean.statistic;
    made.p = mean.p;
    // For the fixed method the fixed-effect heterogeneity is kept and no prediction interval is
    // made.
    if (m_method.method != Method::fixed) {
      made.method = m_method.method == Method::dl ? AverageMethod::dersimonianLaird : AverageMethod::reml;
      made.iSquared = fit.i2;
      made.hSquared = fit.h2;
      made.tauSquared = fit.tau2;
      // tau is the square root of the fitted tau^2: 0.04 gives 0.2.
      made.tau = std::sqrt(fit.tau2);
      // The prediction interval is taken on the z scale, then turned into r.
      const Interval prediction = predictionInterval(fit, m_level);
      made.prediction = Interval{std::tanh(prediction.lower), std::tanh(prediction.upper)};
    }
    return made;
  }

  // The bare-bones record. The test columns stay unset; tau2 and tau hold the residual variance
  // and SD of the true correlations; var_r, var_e and the credibility limits are set only here.
  Outcome bareBonesResult(const std::vector<Sample>& samples, bool pictured) const {
    const BareBones bones = bareBones(samples, m_level);
    Record record(Columns);
    record.set(K, Value::count(bones.k));
    record.set(NColumn, Value::count(bones.totalN));
    record.set(R, Value::number(bones.r));
    record.set(LevelColumn, Value::number(m_level));
    record.set(Lower, Value::number(bones.interval.lower));
    record.set(Upper, Value::number(bones.interval.upper));
    record.set(Se, Value::number(bones.se));
    record.set(Tau2, Value::number(bones.residualVariance));
    record.set(Tau, Value::number(bones.residualSd));
    record.set(MethodColumn, Value::word(m_methodWord));
    record.set(VarR, Value::number(bones.observedVariance));
    record.set(VarE, Value::number(bones.samplingVariance));
    record.set(CrLower, Value::number(bones.credibility.lower));
    record.set(CrUpper, Value::number(bones.credibility.upper));
    Outcome outcome({record, {}});
    if (pictured) {
      // The plot takes only the count, the total N, the mean, the interval and the labels, so only
      // those are filled in.
      MetaAnalysis shown;
      shown.method = AverageMethod::dersimonianLaird;
      shown.k = bones.k;
      shown.totalN = bones.totalN;
      shown.r = bones.r;
      shown.interval = bones.interval;
      shown.label = m_method.label;
      shown.shortLabel = m_method.shortLabel;
      outcome.picture = std::make_shared<Forest>(m_studies, shown, std::nullopt, m_level);
    }
    return outcome;
  }

  // Either t or z is set, never both, and sentence() tells a Knapp-Hartung result by t being
  // present.
  Record recordOf(const MetaAnalysis& average, std::optional<double> t) const {
    Record record(Columns);
    record.set(K, Value::count(average.k));
    record.set(NColumn, Value::count(average.totalN));
    record.set(R, Value::number(average.r));
    record.set(LevelColumn, Value::number(m_level));
    record.set(Lower, Value::number(average.interval.lower));
    record.set(Upper, Value::number(average.interval.upper));
    record.set(Se, Value::number(average.se));
    if (t) {
      record.set(T, Value::number(*t));
    } else {
      record.set(Z, Value::number(average.z));
    }
    record.set(P, Value::number(average.p));
    record.set(Q, Value::number(average.q));
    record.set(Df, Value::count(average.df));
    // These may be absent. sentence() prints Q, its p and I^2 only when p_q is set, and tau^2 only
    // when tau2 is.
    record.set(PQ, Value::optional(average.pQ));
    record.set(I2, Value::optional(average.iSquared));
    record.set(H2, Value::optional(average.hSquared));
    record.set(Tau2, Value::optional(average.tauSquared));
    record.set(Tau, Value::optional(average.tau));
    // A prediction interval exists only where fromModel or the random-effects average made one.
    if (average.prediction) {
      record.set(PiLower, Value::number(average.prediction->lower));
      record.set(PiUpper, Value::number(average.prediction->upper));
    }
    record.set(MethodColumn, Value::word(m_methodWord));
    record.set(TestColumn, Value::word(m_testWord));
    return record;
  }

  // A row of MethodNames, which lasts for the whole program, so the reference never dangles.
  const MethodName& m_method;
  // The words as the arguments read them. The record's method and test columns show them, and
  // text() and sentence() choose by them.
  std::string_view m_methodWord;
  MetaTest m_test;
  std::string_view m_testWord;
  double m_level;
  // Running sums of every accepted pair; on their own they give the fixed-effect average with z
  // tests.
  StudySums m_sums;
  // Each pair with its label, kept unless streamed() holds and no picture was asked for.
  std::vector<plots::Study> m_studies;
  // The total N of the accepted pairs, guarded against overflow by addToTotal.
  std::int64_t m_totalN = 0;
  bool m_keepStudies = false;
};

// Builds the accumulator from the options. On a problem it pushes that problem and returns
// nullptr.
std::unique_ptr<Accumulator> start(const Arguments& arguments, std::vector<Problem>& problems) {
  const bool random = arguments.given(Random);
  // These slices assume the word list begins with the five-letter word for fixed, then a space,
  // then the two-letter word for DL.
  const std::string_view fixedWord = wordsOf(InputKind::averageMethod).substr(0, 5);
  const std::string_view dlWord = wordsOf(InputKind::averageMethod).substr(6, 2);
  // An explicit --method wins; without one, the method is DL when --random is given and fixed
  // otherwise. So --random --method REML gives REML.
  const std::string_view method = arguments.given(MethodOption) ? arguments.word(MethodOption) : random ? dlWord : fixedWord;
  // --random and --method fixed contradict each other, so this is marked a usage problem rather
  // than a bad value.
  if (random && method == fixedWord) {
    Problem problem = problemOf("", "--random asks for a random-effects average, and --method fixed for none", false);
    problem.usage = true;
    problems.push_back(problem);
    return nullptr;
  }
  const std::string_view test = arguments.word(TestInput);
  // Any test word but z is refused for bare-bones, which prints no test statistic.
  if (test != "z" && methodNamed(method).method == Method::bareBones) {
    problems.push_back(problemOf("--test", "the bare-bones average has no test of its own", false));
    return nullptr;
  }
  // number(Level) holds the value Command::read stored for --level.
  auto average = std::make_unique<Average>(methodNamed(method), method,
                                           test == "z" ? MetaTest::z : MetaTest::knappHartung, test,
                                           arguments.number(Level));
  // A picture needs every study, so even the streamed fixed-effect case keeps them.
  if (arguments.pictured()) average->keepStudies();
  return average;
}

// The text form's line. Fixed prints only the mean, its limits and N; bare-bones adds its
// variances, its SD and the credibility limits; every random method adds Q, df, the p of Q, I^2
// and tau^2.
void text(std::string& line, const Record& record) {
  const std::string_view method = record[MethodColumn].word();
  // The words compared must match the --method words as the record keeps them. A fixed-effect
  // Knapp-Hartung result prints like any other fixed one.
  if (method == "fixed") {
    appendColumns(line, record, {R, Lower, Upper, NColumn});
  } else if (method == "bare-bones") {
    appendColumns(line, record, {R, Lower, Upper, NColumn, VarR, VarE, Tau, CrLower, CrUpper});
  } else {
    appendColumns(line, record, {R, Lower, Upper, NColumn, Q, Df, PQ, I2, Tau2});
  }
}

// The model text comes from the last MethodNames row, the bare-bones one. The 80% in the text
// matches the 1.2816 multiplier the details name.
std::string bareBonesSentence(const Record& record) {
  return std::string(MethodNames[std::size(MethodNames) - 1].model) + ": r = " + apa::bounded(record[R].number()) +
         apa::interval(record[LevelColumn].number(), record[Lower].number(), record[Upper].number(), apa::bounded) +
         ", k = " + apa::integer(record[K].count()) + ", N = " + apa::integer(record[NColumn].count()) +
         ", var(r) = " + apa::small(record[VarR].number()) + ", var(e) = " + apa::small(record[VarE].number()) +
         ", SD\u03c1 = " + apa::small(record[Tau].number()) + ", 80% CrI [" + apa::bounded(record[CrLower].number()) +
         ", " + apa::bounded(record[CrUpper].number()) + "]";
}

// The APA sentence, built from the record alone: the method row is found again from the record's
// method word.
std::string sentence(const Record& record) {
  const MethodName& method = methodNamed(record[MethodColumn].word());
  if (method.method == Method::bareBones) return bareBonesSentence(record);
  // t is set only under Knapp-Hartung (see recordOf), so its presence chooses between t with df
  // and z.
  const bool knappHartung = !record[T].missing();
  std::string text(method.model);
  // The fixed model's text is complete, so the test goes in parentheses of its own. A random
  // model's text ends with an open parenthesis, closed here: "Random-effects model (REML,
  // Knapp-Hartung)".
  if (method.method == Method::fixed) {
    if (knappHartung) text += " (Knapp\u2013Hartung)";
  } else {
    if (knappHartung) text += ", Knapp\u2013Hartung";
    text += ')';
  }
  text += ": r = " + apa::bounded(record[R].number()) +
          apa::interval(record[LevelColumn].number(), record[Lower].number(), record[Upper].number(), apa::bounded);
  if (knappHartung) {
    // The df printed with t is the record's df column, the number of pairs less one.
    text += ", t(" + apa::integer(record[Df].count()) + ") = " + apa::statistic(record[T].number());
  } else {
    text += ", z = " + apa::statistic(record[Z].number());
  }
  text += ", " + apa::p(record[P].number()) + ", k = " + apa::integer(record[K].count()) +
          ", N = " + apa::integer(record[NColumn].count());
  // Q, its p and I^2 appear only when p_q was set.
  if (!record[PQ].missing()) {
    text += ", Q(" + apa::integer(record[Df].count()) + ") = " + apa::statistic(record[Q].number()) + ", " +
            apa::p(record[PQ].number()) + ", I\u00b2 = " + apa::statistic(record[I2].number()) + "%";
  }
  if (!record[Tau2].missing()) text += ", \u03c4\u00b2 = " + apa::small(record[Tau2].number());
  // The prediction interval is printed at the record's own level, as a percent.
  if (!record[PiLower].missing()) {
    text += ", " + apa::percent(record[LevelColumn].number()) + "% PI [" + apa::bounded(record[PiLower].number()) +
            ", " + apa::bounded(record[PiUpper].number()) + "]";
  }
  return text;
}

}  // namespace

// Fills in the command. Its shape is aggregate, so callers take its accumulator through m_start
// and no compute function is set. The text and the sentence are written from the records alone.
Command averageCommand() {
  Command command;
  command.name = "average";
  command.summary = "Fixed-effect, random-effects or bare-bones average of correlations";
  command.details =
      "Fixed-effect average of correlations: the mean of their z weighted by N - 3, with its confidence "
      "interval from the standard error 1 / sqrt(sum of (N - 3)). Prints the mean r, the lower and the "
      "upper r, and the total N. The running sums of the pairs (kept with twice a double's digits, so that "
      "Q over millions of pairs keeps every digit printed) are all it keeps: a stream of any length is "
      "averaged in constant memory. The other forms add the mean's standard error, z and p, and Cochran's Q "
      "with its df and p, I^2 and H^2 = Q/df. With --random (or --method DL), the random-effects average on "
      "z: y = atanh(R) with variance v = 1/(N - 3), Cochran's Q about the fixed-effect mean, and tau^2 by "
      "the DerSimonian-Laird estimator, max(0, (Q - df) / (sum w - sum w^2 / sum w)) with w = 1/v; by "
      "restricted maximum likelihood (--method REML) or maximum likelihood (ML), each by Fisher scoring; by "
      "Paule and Mandel (PM: the tau^2 at which Q with the weights 1/(v + tau^2) equals its df) or empirical "
      "Bayes (EB, whose equation has the same root); by Sidik and Jonkman (SJ: from the variance of y about "
      "its plain mean, rescaled once); by Hedges (HE: from the unweighted spread of y) or by Hunter and "
      "Schmidt (HS: (Q - k) / sum w); each at least 0. Then the mean of y weighted by 1/(v + tau^2) with its "
      "confidence interval, back through tanh. It prints the heterogeneity after the total N: Q, its df "
      "(the number of pairs less one), its p from the chi-square distribution, I^2 in percent and tau^2; "
      "the other forms add tau, H^2 and the prediction interval of a new sample's r, mean -/+ q sqrt(se^2 + "
      "tau^2) at the level, and the Q-profile confidence intervals of tau^2, tau, I^2 and H^2 (where Q with "
      "the weights 1/(v + tau^2) meets the chi-square quantiles; a limit below 0 is 0). I^2 and H^2 compare "
      "tau^2 with the typical sampling variance df / (sum w - sum w^2 / sum w). --test knha gives Knapp and "
      "Hartung's test instead of z: the standard error scaled by Q with the weights 1/(v + tau^2) over k - 1, "
      "and Student's t with k - 1 df for the test, the confidence interval and the prediction interval "
      "(column t in place of z). --method bare-bones is Hunter and Schmidt's bare-bones meta-analysis of raw "
      "r: the mean r weighted by N, its interval from the standard error sqrt(var(r) / k), the observed "
      "variance of r about it weighted by N (var_r), the variance sampling error alone gives it, (1 - mean^2)^2 "
      "/ (mean N - 1) (var_e), the residual SD of the true correlations sqrt(var_r - var_e) (tau; tau2 its "
      "square; 0 when var_e is larger) and the 80% credibility interval mean -/+ 1.2816 SD (cr_lower, "
      "cr_upper); its text form prints the mean r, lower, upper, N, var_r, var_e, the SD and the credibility "
      "interval. Every method but fixed needs at least two pairs, and keeps each pair until the end. Without "
      "R:N arguments, reads one \"R N\" pair per line of standard input (or \"R,N\"; a first line that names "
      "the columns, like \"r n\", is a header); a wrong line is named on standard error and nothing is "
      "printed; empty lines are skipped, wherever they stand.";
  command.formSummary =
      "The average of correlations from several studies (a meta-analysis on Fisher's z), with "
      "the heterogeneity and a forest plot.";
  command.shape = Shape::aggregate;
  command.inputs = Inputs;
  command.columns = Columns;
  command.m_start = start;
  command.m_text = text;
  // appended<sentence> adapts the string-returning sentence to the appending form the table takes.
  command.m_apa = appended<sentence>;
  return command;
}

}  // namespace statistics
