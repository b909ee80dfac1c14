// correlate: the correlation of two columns of a table of data (Pearson,
// Spearman or Kendall, or Pearson's with covariates taken out), or of every
// pair of its columns, with the test and the interval of each.
#include <algorithm>
#include <cmath>
#include <memory>

#include "statistics/apa.h"
#include "statistics/command_list.h"
#include "statistics/correlate_stream.h"
#include "statistics/correlation_methods.h"
#include "statistics/table_reader.h"

namespace statistics {

namespace {

constexpr Input Inputs[] = {
    {"FILE", InputKind::table,
     "The table's file: CSV, TSV, or fields separated by semicolons or blanks, a first row of names or none; "
     "- or none: standard input", {}, {},
     "Paste a table from a spreadsheet, or open a CSV or TSV file: a column a variable, a first row of names or "
     "none. Your data stay on this device: nothing is sent anywhere."},
    {"--x", InputKind::column,
     "The first column: its name in the header, or its number from 1; by default the first column of numbers",
     {}, "COL"},
    {"--y", InputKind::column,
     "The second column: its name in the header, or its number from 1; by default the next column of numbers",
     {}, "COL"},
    {"--covariates", InputKind::columns,
     "Columns to take out of both (the partial correlation, pearson only): names or numbers, separated by commas",
     {}, "COLS"},
    {"--all", InputKind::flag, "Every pair of the table's columns of numbers, p also adjusted by Holm's method"},
    {"--method", InputKind::correlationMethod, "The correlation: pearson, spearman or kendall", "pearson", "M"},
    AlternativeInput,
    LevelInput,
    {"--decimal", InputKind::decimalSeparator, "The table's decimal separator: . or ,", ".", "SEP"}};
constexpr InputIndex File = inputOf(Inputs, "FILE"), X = inputOf(Inputs, "--x"), Y = inputOf(Inputs, "--y"),
                     Covariates = inputOf(Inputs, "--covariates"), All = inputOf(Inputs, "--all"),
                     Method = inputOf(Inputs, "--method"), Side = inputOf(Inputs, "--alternative"),
                     Level = inputOf(Inputs, "--level"), Separator = inputOf(Inputs, "--decimal");

constexpr Column Columns[] = {{"method", Style::word},
                              {"x", Style::word},
                              {"y", Style::word},
                              {"covariates", Style::word},
                              {"n", Style::count},
                              {"n_dropped", Style::count},
                              {"r", Style::rMask},
                              {"alternative", Style::word},
                              {"df", Style::count},
                              {"t", Style::zMask},
                              {"z", Style::zMask},
                              {"p", Style::p},
                              {"p_method", Style::word},
                              {"p_holm", Style::p},
                              {"level", Style::p},
                              {"lower", Style::rMask},
                              {"upper", Style::rMask}};
constexpr ColumnIndex MethodColumn = columnOf(Columns, "method"), XColumn = columnOf(Columns, "x"),
                      YColumn = columnOf(Columns, "y"), CovariatesColumn = columnOf(Columns, "covariates"),
                      NColumn = columnOf(Columns, "n"), Dropped = columnOf(Columns, "n_dropped"),
                      RColumn = columnOf(Columns, "r"), SideColumn = columnOf(Columns, "alternative"),
                      Df = columnOf(Columns, "df"), T = columnOf(Columns, "t"), Z = columnOf(Columns, "z"),
                      P = columnOf(Columns, "p"), PMethod = columnOf(Columns, "p_method"),
                      PHolm = columnOf(Columns, "p_holm"), LevelColumn = columnOf(Columns, "level"),
                      Lower = columnOf(Columns, "lower"), Upper = columnOf(Columns, "upper");

// How p was found: Student's t of Pearson's r (exact for normal data); for
// Spearman's rho without ties the distribution of S over every order (up to
// 9 pairs) or its Edgeworth series (below 1290), else the same t as an
// approximation; for Kendall's tau the exact distribution of S for fewer
// than 50 pairs without ties, else the normal z of S with its variance
// corrected for ties. As R's cor.test does by default.
constexpr std::string_view PearsonP = "t";
constexpr std::string_view SpearmanP = "t-approximation";
constexpr std::string_view SpearmanSeriesP = "edgeworth-series";
constexpr std::string_view KendallP = "normal-approximation";
constexpr std::string_view ExactP = "exact";

Outcome failure(std::string input, std::string message) {
  return {std::nullopt, {problemOf(std::move(input), std::move(message), false)}};
}

bool constant(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [&](double value) { return value == values.front(); });
}

// What every pair of a call shares.
struct Asked {
  std::string_view method;
  Alternative alternative;
  std::string_view side;
  double level;
};

// The result for one pair: `x` and `y` the complete pairs (with covariates:
// what the covariates leave of them, and `k` their number); or why not.
struct PairResult {
  std::optional<Record> record;
  std::string problem;
};

PairResult correlatePair(const Asked& asked, std::string_view xName, std::string_view yName, const CompletePairs& pairs,
                         std::int64_t k = 0) {
  const std::int64_t n = pairs.n, dropped = pairs.dropped;
  // A test needs one degree of freedom: N - 2 - k of them.
  if (n < 3 + k) {
    return {std::nullopt, "fewer than " + apa::integer(3 + k) + " complete " + (k == 0 ? "pairs" : "rows") + " (" +
                              apa::integer(n) + ", " + apa::integer(dropped) + " dropped for a missing value)"};
  }
  if (k == 0) {
    for (const bool first : {true, false}) {
      if (first ? pairs.constantX : pairs.constantY) {
        return {std::nullopt, "column " + std::string(first ? xName : yName) +
                                  ": no variance (the same value in every complete pair), so no correlation"};
      }
    }
  }
  Record record(Columns);
  record.set(MethodColumn, Value::word(asked.method));
  record.set(XColumn, Value::word(xName));
  record.set(YColumn, Value::word(yName));
  record.set(NColumn, Value::count(n));
  record.set(Dropped, Value::count(dropped));
  record.set(SideColumn, Value::word(asked.side));
  const auto interval = [&](const Interval& limits) {
    record.set(LevelColumn, Value::number(asked.level));
    record.set(Lower, Value::number(limits.lower));
    record.set(Upper, Value::number(limits.upper));
  };
  const auto nValue = static_cast<double>(n);
  if (asked.method == "kendall") {
    const Kendall result = kendall(pairs.columns->x, pairs.columns->y);
    record.set(RColumn, Value::number(result.tau));
    record.set(Z, Value::number(result.z));
    const bool exact = n < KendallExactBelow && !result.ties;
    record.set(P, Value::number(exact ? kendallExactP(n, result.concordant, asked.alternative)
                                      : tailP(result.z, 0, asked.alternative)));
    record.set(PMethod, Value::word(exact ? ExactP : KendallP));
    if (n > 4) interval(atanhInterval(result.tau, std::sqrt(0.437 / (nValue - 4)), asked.level, asked.alternative));
    return {record, {}};
  }
  if (asked.method == "spearman") {
    const Spearman result = spearman(pairs.columns->x, pairs.columns->y);
    const double rho = result.rho;
    const TTest test = testZeroCorrelation(Sample{rho, n}, asked.alternative);
    record.set(RColumn, Value::number(rho));
    record.set(Df, Value::count(test.df));
    record.set(T, Value::number(test.t));
    const bool distribution = !result.ties && n < SpearmanSeriesBelow;
    record.set(P, Value::number(distribution ? spearmanP(n, result.s, asked.alternative) : test.p));
    record.set(PMethod, Value::word(!distribution ? SpearmanP : n <= SpearmanExactUpTo ? ExactP : SpearmanSeriesP));
    if (n > 3) interval(atanhInterval(rho, std::sqrt((1 + rho * rho / 2) / (nValue - 3)), asked.level, asked.alternative));
    return {record, {}};
  }
  // Pearson's r, or the partial r of what the covariates leave: its t and
  // its interval as r's from N - k pairs.
  const double r = pairs.pearson;
  const Sample sample{r, n - k};
  const TTest test = testZeroCorrelation(sample, asked.alternative);
  record.set(RColumn, Value::number(r));
  record.set(Df, Value::count(test.df));
  record.set(T, Value::number(test.t));
  record.set(P, Value::number(test.p));
  record.set(PMethod, Value::word(PearsonP));
  if (n - k > 3) interval(correlationInterval(sample, asked.level, asked.alternative));
  return {record, {}};
}

// The pairs of two columns read whole, with Pearson's r where it is asked for.
CompletePairs pairsOf(const PairedColumns& paired, std::string_view method) {
  CompletePairs pairs;
  pairs.n = static_cast<std::int64_t>(paired.x.size());
  pairs.dropped = paired.dropped;
  pairs.constantX = constant(paired.x);
  pairs.constantY = constant(paired.y);
  if (pairs.n >= 3 && method == "pearson") pairs.pearson = pearson(paired.x, paired.y);
  pairs.columns = &paired;
  return pairs;
}

// The scatter plot of the pairs correlated, with the least-squares line for
// Pearson's r (the others are of ranks, which a line of the values does not show).
class Scatter : public Picture {
 public:
  Scatter(PairedColumns paired, std::string xName, std::string yName, bool line)
      : m_paired(std::move(paired)), m_xName(std::move(xName)), m_yName(std::move(yName)), m_line(line) {}

  std::string svg(plots::Size size, const std::string& description) const override {
    const std::string what =
        "Scatter plot of " + m_yName + " against " + m_xName +
        ", N = " + apa::integer(static_cast<std::int64_t>(m_paired.x.size())) +
        (m_paired.x.size() > plots::ScatterPointsAtMost ? " pairs shaded in squares by their count" : " pairs") +
        (m_line ? ", with the least-squares line: " : ": ");
    return plots::scatterPlot(m_paired.x, m_paired.y, m_xName, m_yName, m_line, what + description, size);
  }
  std::string_view fileName() const override { return "scatter-plot.svg"; }

 private:
  PairedColumns m_paired;
  std::string m_xName, m_yName;
  bool m_line;
};

// How the picture names a column: its header's name, else "column 2".
std::string axisName(const Table& table, std::size_t column) {
  return column < table.names.size() ? table.names[column] : "column " + columnName(table, column);
}

// Every pair of the table's columns of numbers (a column whose first value
// is a word, such as a name or a group, is left out), each pair's missing
// values dropped for it alone; p adjusted for the number of pairs.
Outcome every(const Arguments& arguments, const Table& table, const Asked& asked, char decimal,
              std::deque<std::string>& words) {
  if (arguments.given(X) || arguments.given(Y) || arguments.given(Covariates)) {
    return failure("--all", "every pair of columns, so not with --x, --y or --covariates");
  }
  std::vector<std::size_t> columns;
  for (std::size_t column = 0; column < table.columns; ++column) {
    if (!holdsWords(table, column, decimal)) columns.push_back(column);
  }
  if (columns.size() < 2) return failure("--all", "the table has fewer than 2 columns of numbers");
  Outcome outcome;
  std::vector<double> p;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    for (std::size_t j = i + 1; j < columns.size(); ++j) {
      const PairedColumns paired = pairedColumns(table, columns[i], columns[j], decimal);
      if (!paired.problem.empty()) return failure("", paired.problem);
      const std::string_view xName = words.emplace_back(columnName(table, columns[i]));
      const std::string_view yName = words.emplace_back(columnName(table, columns[j]));
      PairResult pair = correlatePair(asked, xName, yName, pairsOf(paired, asked.method));
      if (!pair.record) {
        return failure("", "columns " + std::string(xName) + " and " + std::string(yName) + ": " + pair.problem);
      }
      p.push_back((*pair.record)[P].number());
      if (outcome.record) {
        outcome.more.push_back(std::move(*pair.record));
      } else {
        outcome.record = std::move(pair.record);
      }
    }
  }
  const std::vector<double> adjusted = holm(p);
  outcome.record->set(PHolm, Value::number(adjusted[0]));
  for (std::size_t i = 0; i < outcome.more.size(); ++i) outcome.more[i].set(PHolm, Value::number(adjusted[i + 1]));
  return outcome;
}

// The partial correlation of columns x and y, the covariates taken out by
// least squares; a row missing any of the columns is dropped.
Outcome partial(const Asked& asked, const Table& table, std::size_t x, std::size_t y,
                const std::vector<std::size_t>& covariates, char decimal, std::deque<std::string>& words) {
  std::vector<std::size_t> used = {x, y};
  used.insert(used.end(), covariates.begin(), covariates.end());
  const CompleteColumns complete = completeColumns(table, used, decimal);
  if (!complete.problem.empty()) return failure("", complete.problem);
  const std::span<const std::vector<double>> covariateValues(complete.values.data() + 2, complete.values.size() - 2);
  const Residuals residuals = residualsOf(complete.values[0], complete.values[1], covariateValues);
  const std::string_view xName = words.emplace_back(columnName(table, x));
  const std::string_view yName = words.emplace_back(columnName(table, y));
  const auto k = static_cast<std::int64_t>(covariates.size());
  // Too few rows is said first: with them, anything is collinear.
  if (static_cast<std::int64_t>(complete.values[0].size()) >= 3 + k) {
    if (residuals.collinear) {
      return failure("--covariates", "column " + columnName(table, covariates[*residuals.collinear]) +
                                         " has no variance, or is a linear combination of the covariates before it: "
                                         "take it out");
    }
    if (residuals.xExplained || residuals.yExplained) {
      return failure("", "column " + std::string(residuals.xExplained ? xName : yName) +
                             ": no variance left once the covariates are taken out, so no partial correlation");
    }
  }
  const PairedColumns left{residuals.x, residuals.y, complete.dropped, {}};
  PairResult pair = correlatePair(asked, xName, yName, pairsOf(left, asked.method), k);
  if (!pair.record) return failure("", pair.problem);
  std::string list;
  for (const std::size_t column : covariates) list += (list.empty() ? "" : ",") + columnName(table, column);
  pair.record->set(CovariatesColumn, Value::word(words.emplace_back(std::move(list))));
  return {std::move(pair.record), {}};
}

Outcome compute(const Arguments& arguments) {
  const char decimal = arguments.word(Separator) == "," ? ',' : '.';
  if (!arguments.given(File)) return failure("FILE", "no table");
  const TableReading reading = readTable(arguments.text(File), decimal);
  if (!reading.table) return failure("", reading.problem);
  const Table& table = *reading.table;
  const Asked asked{arguments.word(Method), arguments.alternative(Side), arguments.word(Side),
                    arguments.number(Level)};
  auto words = std::make_shared<std::deque<std::string>>();
  if (arguments.given(All)) {
    Outcome outcome = every(arguments, table, asked, decimal, *words);
    outcome.words = std::move(words);
    return outcome;
  }

  std::string problem;
  std::vector<std::size_t> covariates;
  if (arguments.given(Covariates)) {
    if (asked.method != "pearson") return failure("--covariates", "only with --method pearson");
    for (const std::string_view name : columnListIn(arguments.text(Covariates))) {
      const std::optional<std::size_t> column = columnIn(table, name, problem);
      if (!column) return failure("--covariates", problem);
      covariates.push_back(*column);
    }
  }
  const ChosenColumns chosen =
      chooseColumns(arguments, table, covariates, [&](std::size_t column) { return holdsWords(table, column, decimal); });
  if (!chosen.problem.empty()) return failure(chosen.input, chosen.problem);
  const std::optional<std::size_t> x = chosen.x, y = chosen.y;
  for (const std::size_t column : covariates) {
    if (column == *x || column == *y) {
      return failure("--covariates", "column " + columnName(table, column) + " is also one of the two correlated");
    }
  }

  if (covariates.empty()) {
    const PairedColumns paired = pairedColumns(table, *x, *y, decimal);
    if (!paired.problem.empty()) return failure("", paired.problem);
    return correlated(arguments, table, *x, *y, pairsOf(paired, asked.method));
  }
  Outcome outcome = partial(asked, table, *x, *y, covariates, decimal, *words);
  outcome.words = std::move(words);
  return outcome;
}

}  // namespace

ChosenColumns chooseColumns(const Arguments& arguments, const Table& head, const std::vector<std::size_t>& covariates,
                            const std::function<bool(std::size_t)>& holdsWords) {
  ChosenColumns chosen;
  // A column not named is the first column of numbers not named otherwise.
  const auto choose = [&](InputIndex input, std::optional<std::size_t> other) -> std::optional<std::size_t> {
    if (arguments.given(input)) {
      std::optional<std::size_t> column = columnIn(head, arguments.text(input), chosen.problem);
      if (!column) chosen.input = std::string(Inputs[input.at].name);
      return column;
    }
    const auto named = [&](std::size_t column) {
      return column == other || std::find(covariates.begin(), covariates.end(), column) != covariates.end();
    };
    for (std::size_t column = 0; column < head.columns; ++column) {
      if (!named(column) && !holdsWords(column)) return column;
    }
    chosen.input = std::string(Inputs[input.at].name);
    chosen.problem = "the table has no " + std::string(other ? "second" : "first") + " column of numbers to correlate";
    return std::nullopt;
  };
  // A --y named is kept from the columns --x may take by default.
  std::optional<std::size_t> y;
  if (arguments.given(Y)) {
    y = choose(Y, std::nullopt);
    if (!y) return chosen;
  }
  chosen.x = choose(X, y);
  if (!chosen.x) return chosen;
  chosen.y = y ? y : choose(Y, chosen.x);
  return chosen;
}

CorrelateColumns correlateColumns(const Arguments& arguments) {
  return {arguments.word(Separator) == "," ? ',' : '.',
          arguments.word(Method) == "pearson" && !arguments.given(All) && !arguments.given(Covariates)};
}

Outcome correlateFailure(std::string input, std::string message) { return failure(std::move(input), std::move(message)); }

Outcome correlated(const Arguments& arguments, const Table& table, std::size_t x, std::size_t y,
                   const CompletePairs& pairs) {
  const Asked asked{arguments.word(Method), arguments.alternative(Side), arguments.word(Side),
                    arguments.number(Level)};
  auto words = std::make_shared<std::deque<std::string>>();
  const std::string_view xName = words->emplace_back(columnName(table, x));
  const std::string_view yName = words->emplace_back(columnName(table, y));
  PairResult pair = correlatePair(asked, xName, yName, pairs);
  if (!pair.record) return failure("", pair.problem);
  Outcome outcome{std::move(pair.record), {}};
  outcome.words = std::move(words);
  if (arguments.pictured() && pairs.columns != nullptr) {
    outcome.picture =
        std::make_shared<Scatter>(*pairs.columns, axisName(table, x), axisName(table, y), asked.method == "pearson");
  }
  return outcome;
}

namespace {

void text(std::string& line, const Record& record) { appendColumns(line, record, {RColumn, NColumn, P, Lower, Upper}); }

// How wide a text shows: its characters, not its bytes.
std::size_t widthOf(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string statisticOf(std::string_view method) {
  return method == "kendall" ? "\u03c4_b" : method == "spearman" ? "r_s" : "r";
}

// Every pair as the matrix of a paper's table: the lower triangle, r with
// stars for the Holm-adjusted p; a single pair as its line.
void textRows(std::string& out, std::span<const Record> rows) {
  if (rows.front()[PHolm].missing()) {
    for (const Record& row : rows) {
      text(out, row);
      out += '\n';
    }
    return;
  }
  // The rows come pair by pair, (1, 2), (1, 3), ..., (2, 3), ...
  std::vector<std::string_view> names = {rows.front()[XColumn].word()};
  for (const Record& row : rows) {
    if (row[XColumn].word() != names.front()) break;
    names.push_back(row[YColumn].word());
  }
  const std::size_t m = names.size();
  std::vector<std::vector<std::string>> cells(m, std::vector<std::string>(m));
  std::int64_t fewest = rows.front()[NColumn].count(), most = fewest;
  std::size_t at = 0;
  for (std::size_t i = 0; i < m; ++i) {
    cells[i][i] = "\u2014";
    for (std::size_t j = i + 1; j < m; ++j) {
      const Record& row = rows[at++];
      const double p = row[PHolm].number();
      cells[j][i] = apa::bounded(row[RColumn].number()) + (p < 0.001 ? "***" : p < 0.01 ? "**" : p < 0.05 ? "*" : "");
      fewest = std::min(fewest, row[NColumn].count());
      most = std::max(most, row[NColumn].count());
    }
  }
  std::vector<std::string> labels(m);
  std::size_t labelWidth = 0;
  for (std::size_t i = 0; i < m; ++i) {
    labels[i] = apa::integer(static_cast<std::int64_t>(i + 1)) + ". " + std::string(names[i]);
    labelWidth = std::max(labelWidth, widthOf(labels[i]));
  }
  std::size_t cellWidth = 0;
  for (const auto& line : cells) {
    for (const std::string& cell : line) cellWidth = std::max(cellWidth, widthOf(cell));
  }
  const auto pad = [](std::string& line, std::string_view text, std::size_t width) {
    line += text;
    line.append(width - widthOf(text), ' ');
  };
  const std::string_view method = rows.front()[MethodColumn].word();
  out += statisticOf(method) + " of " + apa::integer(static_cast<std::int64_t>(m)) + " columns, N = " +
         apa::integer(most);
  if (fewest != most) out += " (" + apa::integer(fewest) + " for some pairs, missing values dropped pair by pair)";
  out += "; Holm-adjusted for " + apa::integer(static_cast<std::int64_t>(rows.size())) +
         " pairs: * p < .05, ** p < .01, *** p < .001\n";
  std::string line;
  pad(line, "", labelWidth);
  for (std::size_t j = 0; j < m; ++j) {
    line += "  ";
    pad(line, apa::integer(static_cast<std::int64_t>(j + 1)), cellWidth);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out += line + '\n';
  for (std::size_t i = 0; i < m; ++i) {
    line.clear();
    pad(line, labels[i], labelWidth);
    for (std::size_t j = 0; j <= i; ++j) {
      line += "  ";
      pad(line, cells[i][j], cellWidth);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + '\n';
  }
}

std::string sentence(const Record& record) {
  const bool oneSided = record[SideColumn].word() != "two-sided";
  const std::string_view method = record[MethodColumn].word();
  std::string text;
  if (!record[PHolm].missing()) {
    text = std::string(record[XColumn].word()) + " and " + std::string(record[YColumn].word()) + ": ";
  }
  const bool partial = !record[CovariatesColumn].missing();
  if (partial) text += "partial ";
  text += statisticOf(method);
  if (method != "kendall") text += "(" + apa::integer(record[Df].count()) + ")";
  text += " = " + apa::bounded(record[RColumn].number());
  if (!record[Lower].missing()) {
    text += apa::interval(record[LevelColumn].number(), record[Lower].number(), record[Upper].number(), apa::bounded,
                          oneSided);
  }
  text += ", " + apa::p(record[P].number(), oneSided);
  if (!record[PHolm].missing()) text += ", Holm-adjusted " + apa::p(record[PHolm].number(), oneSided);
  if (partial) text += ", controlling for " + std::string(record[CovariatesColumn].word());
  return text;
}

// Pearson's r of two columns is the r the other commands take; rho, tau and
// a partial r are not.
bool handsOn(const Record& record) {
  return record[MethodColumn].word() == "pearson" && record[CovariatesColumn].missing() && record[PHolm].missing();
}

}  // namespace

Command correlateCommand() {
  Command command;
  command.name = "correlate";
  command.summary = "Correlation of two columns of a table of data, or of every pair";
  command.details =
      "Reads a table from FILE, or from standard input when FILE is - or absent: CSV (quotes as RFC 4180 has "
      "them), TSV, or fields separated by semicolons or by blanks, the separator found on the first row; a "
      "first row of names is a header; CRLF line ends and a UTF-8 byte order mark are read. Numbers are "
      "decimals without an exponent, with --decimal , a comma before the decimals (then the fields are "
      "separated by semicolons, tabs or blanks). An empty cell, NA or . is missing, and a row missing either "
      "value is dropped. Correlates the columns --x and --y (names of the header, or numbers from 1; by "
      "default the first two columns of numbers): pearson, "
      "with the t test (t = r sqrt(N - 2) / sqrt(1 - r^2), N - 2 degrees of freedom) and Fisher's z interval; "
      "spearman, Pearson's r of the ranks (ties take their mean rank), p from the distribution of the sum of "
      "squared rank differences S over every order for up to 9 pairs without ties, from its Edgeworth series "
      "(Best and Roberts, 1975) below 1290 pairs without ties, else from the same t as an approximation; the "
      "interval of Bonett and Wright (2000), standard error of atanh(rho) sqrt((1 + rho^2 / 2) / (N - 3)); "
      "kendall, tau-b with ties, z of S with the variance corrected for ties, p exact for fewer than 50 pairs "
      "without ties (from the distribution of S over all orders), else from z, the interval of Bonett and "
      "Wright, standard error of atanh(tau) sqrt(0.437 / (N - 4)). p_method names how p was found: t, exact, "
      "edgeworth-series, t-approximation or normal-approximation. "
      "With --covariates, the partial correlation: Pearson's r of what least squares on the covariates leaves "
      "of the two columns, rows missing any of them dropped; its t has N - 2 - k degrees of freedom for k "
      "covariates, and its interval N - 3 - k in Fisher's z. "
      "With --all, every pair of the table's columns of numbers (a column whose first value is a word is left "
      "out), missing values dropped pair by pair, a row for each pair, and p_holm, p adjusted for the number "
      "of pairs by Holm's method; the text form is then the matrix a paper prints, r with stars for the "
      "adjusted p. "
      "The interval is one-sided for a one-sided alternative. Prints r (or rho, or tau), N, p and the limits; "
      "a row is named by its line in the file.";
  command.formSummary = "The correlation of two columns of your data, with its test and confidence interval.";
  command.shape = Shape::table;
  command.inputs = Inputs;
  command.columns = Columns;
  command.m_compute = compute;
  command.m_stream = correlateStream;
  command.m_text = text;
  command.m_apa = appended<sentence>;
  command.m_textRows = textRows;
  command.m_handsOn = handsOn;
  return command;
}

}  // namespace statistics
