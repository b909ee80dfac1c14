// The output forms of quenmar-cli: the shared table of cases (computed by R,
// tests/statistics/make_cases.R) in every form, and the promises of the data
// forms: one row for each line or call, missing values where none came,
// columns that never depend on an option.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "tests/cli/run_cli.h"

namespace cli {
namespace {

using json = nlohmann::ordered_json;
using testing::Outcome;
using testing::runWith;

// Splits on newlines with getline, so a final newline adds no empty element but an empty line
// inside the text does, e.g. "a\n\nb\n" gives "a", "", "b"; the tests below rely on that empty
// middle element for a failed line, and an empty text gives no lines at all.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

// The fields of a TSV or CSV line; a CSV field in quotes (a word holding a
// comma) without them, its doubled quotes single.
std::vector<std::string> fieldsOf(const std::string& line, char separator) {
  // Starts with one empty field, so an empty line gives one field "" and a trailing separator
  // gives an empty last field; the field counts checked below depend on this.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Quotes are special only for CSV; in TSV a quote is kept as part of the field.
    if (separator == ',' && c == '"') {
      // For example, "a""b",c opens a quote, turns the doubled quote into one quote and closes it,
      // then splits at the comma into a"b and c.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == separator && !quoted) {
      // A separator inside quotes stays part of the field text.
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

json casesTable() {
  // QUENMAR_CASES is a path given at build time; the table is read when the parameterized suite is
  // registered, before any of its cases runs.
  std::ifstream file(QUENMAR_CASES);
  return json::parse(file);
}

// ---- The table of cases ----

class Cases : public ::testing::TestWithParam<json> {};

TEST_P(Cases, GiveRsValuesAndTextsInEveryForm) {
  const json& row = GetParam();
  // The command comes first, then the table's arguments in their order; each must be a JSON
  // string, or get<std::string> throws.
  std::vector<std::string> args = {row["command"].get<std::string>()};
  for (const json& argument : row["arguments"]) args.push_back(argument.get<std::string>());
  // A table of data comes on standard input.
  const std::string input = row.value("input", "");
  // Each call copies the arguments and appends --format with the given form, so every form sees
  // the same command line and input.
  const auto with = [&](const char* form) {
    std::vector<std::string> formArgs = args;
    formArgs.insert(formArgs.end(), {"--format", form});
    return runWith(formArgs, input);
  };

  // Without --format the default text form is used; only this run's status is checked.
  const Outcome text = runWith(args, input);
  EXPECT_EQ(text.status, 0) << text.err;
  // The table's texts have no final newline, while the command ends its output with one.
  EXPECT_EQ(text.out, row["text"].get<std::string>() + "\n");
  EXPECT_EQ(with("apa").out, row["apa"].get<std::string>() + "\n");

  // Every value R gives, to 10 digits (R's own quadratures and iterations
  // stop there); every other column is missing. A result of several rows
  // (every pair of a table's columns) is an object a line.
  const json expected = row.contains("rows") ? row["rows"] : json::array({row["values"]});
  std::vector<json> results;
  // The JSON form writes one object per line; ordered_json keeps the keys in the order they were
  // written, which the TSV and CSV check below needs.
  for (const std::string& line : linesOf(with("json").out)) results.push_back(json::parse(line));
  ASSERT_EQ(results.size(), expected.size());
  for (std::size_t at = 0; at < results.size(); ++at) {
    const json& values = results[at];
    // Only the columns the table names are compared here; the loop after this one checks the rest.
    for (const auto& [name, reference] : expected[at].items()) {
      ASSERT_TRUE(values.contains(name)) << name;
      if (reference.is_string()) {
        EXPECT_EQ(values[name], reference) << name;
        continue;
      }
      ASSERT_TRUE(values[name].is_number()) << name << ": " << values[name];
      const double actual = values[name].get<double>();
      // The bound is relative above magnitude 1 and absolute below it: a reference of 250 allows
      // 2.5e-8, one of 0.03 allows 1e-10.
      EXPECT_LE(std::fabs(actual - reference.get<double>()), 1e-10 * std::fmax(1.0, std::fabs(reference.get<double>())))
          << "row " << at + 1 << ", " << name << ": " << actual << " against " << reference;
    }
    // Any column the command gives that the table does not name must be null.
    for (const auto& [name, value] : values.items()) {
      if (!expected[at].contains(name)) {
        EXPECT_TRUE(value.is_null()) << name << " = " << value;
      }
    }
  }

  // TSV and CSV: the names, then the same values, each reading back to the
  // same double as in JSON.
  for (const char* form : {"tsv", "csv"}) {
    const std::vector<std::string> lines = linesOf(with(form).out);
    // A header line plus one line for each JSON object, so the data forms agree on the number of
    // rows.
    ASSERT_EQ(lines.size(), results.size() + 1) << form;
    const char separator = std::string(form) == "csv" ? ',' : '\t';
    const std::vector<std::string> names = fieldsOf(lines[0], separator);
    for (std::size_t at = 0; at < results.size(); ++at) {
      const json& values = results[at];
      const std::vector<std::string> fields = fieldsOf(lines[at + 1], separator);
      ASSERT_EQ(names.size(), values.size()) << form;
      ASSERT_EQ(fields.size(), values.size()) << form;
      std::size_t i = 0;
      // Walks the JSON keys in their written order, so the i-th key must match the i-th header
      // name and the i-th field.
      for (const auto& [name, value] : values.items()) {
        EXPECT_EQ(names[i], name) << form;
        if (value.is_null()) {
          // A null in JSON is written as NA in TSV and CSV.
          EXPECT_EQ(fields[i], "NA") << form << " " << name;
        } else if (value.is_string()) {
          EXPECT_EQ(fields[i], value.get<std::string>()) << form << " " << name;
        } else {
          // Exact equality: the text of a number must parse back to the very double that the JSON
          // form gave.
          EXPECT_EQ(std::stod(fields[i]), value.get<double>()) << form << " " << name;
        }
        ++i;
      }
    }
  }
}

// The table's "name" becomes the test name, so it must be unique and made only of letters, digits
// and underscores, as googletest requires.
std::string caseName(const ::testing::TestParamInfo<json>& info) { return info.param["name"].get<std::string>(); }

INSTANTIATE_TEST_SUITE_P(FromR, Cases, ::testing::ValuesIn(casesTable().get<std::vector<json>>()), caseName);

// ---- One row for each line ----

struct BatchRow {
  // Used as the test name, which is why it is written compare_n where the command is compare-n.
  const char* name;
  std::vector<std::string> args;
  std::string input;         // three lines, the second of which fails
  // The number of fields in every TSV or CSV line and of keys in every JSON object.
  std::size_t columns;
};

std::string batchName(const ::testing::TestParamInfo<BatchRow>& row) { return row.param.name; }

class DataForms : public ::testing::TestWithParam<BatchRow> {};

TEST_P(DataForms, KeepEachLineInItsPlaceWithMissingValues) {
  const BatchRow& row = GetParam();
  // The text form again; status 1 because one of the three lines fails while the others are
  // computed.
  const Outcome text = runWith(row.args, row.input);
  EXPECT_EQ(text.status, 1);
  const std::vector<std::string> textLines = linesOf(text.out);
  ASSERT_EQ(textLines.size(), 3u);
  // A failed line leaves an empty line, so output line i still belongs to input line i.
  EXPECT_EQ(textLines[1], "");
  for (const char* form : {"tsv", "csv"}) {
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--format", form});
    const Outcome outcome = runWith(args, row.input);
    EXPECT_EQ(outcome.status, 1) << form;
    // Messages go to standard error and must not change with the form.
    EXPECT_EQ(outcome.err, text.err) << form << ": the same messages in every form";
    const std::vector<std::string> lines = linesOf(outcome.out);
    ASSERT_EQ(lines.size(), 4u) << form << ": a header and a row for each line";
    const char separator = std::string(form) == "csv" ? ',' : '\t';
    for (const std::string& line : lines) EXPECT_EQ(fieldsOf(line, separator).size(), row.columns) << line;
    // The header is lines[0], so lines[2] is the failed second input line, with every field NA.
    for (const std::string& field : fieldsOf(lines[2], separator)) EXPECT_EQ(field, "NA");
    // The first row is computed, so it must not begin with NA; a row holding no NA at all also
    // passes.
    EXPECT_NE(lines[1].find("NA"), 0u);
  }
  std::vector<std::string> jsonArgs = row.args;
  jsonArgs.insert(jsonArgs.end(), {"--format", "json"});
  const std::vector<std::string> objects = linesOf(runWith(jsonArgs, row.input).out);
  ASSERT_EQ(objects.size(), 3u);
  // JSON has no header, so three objects, each with all columns even for the failed line.
  for (const std::string& object : objects) EXPECT_EQ(json::parse(object).size(), row.columns) << object;
  const json failed = json::parse(objects[1]);
  for (const auto& [name, value] : failed.items()) EXPECT_TRUE(value.is_null()) << name;
  std::vector<std::string> apaArgs = row.args;
  apaArgs.insert(apaArgs.end(), {"--format", "apa"});
  const std::vector<std::string> sentences = linesOf(runWith(apaArgs, row.input).out);
  ASSERT_EQ(sentences.size(), 3u);
  // APA, like text, leaves an empty line for the failed one.
  EXPECT_EQ(sentences[1], "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DataForms,
    ::testing::Values(BatchRow{"r2z", {"r2z"}, "0.5\n0\n-.3\n", 2}, BatchRow{"z2r", {"z2r"}, "1\nx\n-1\n", 2},
                      BatchRow{"test", {"test"}, "0.5 50\n0.3 x\n0.2 100\n", 11},
                      BatchRow{"test_rho0", {"test", "--rho0", ".2"}, "0.5 50\n0.3 3\n0.2 100\n", 11},
                      BatchRow{"power", {"power"}, "0.3 50\n\n-0.2 80\n", 8},
                      BatchRow{"n", {"n", "--method", "approx"}, "0.3\n0\n-.5\n", 9},
                      BatchRow{"effect", {"effect", "--alternative", "greater", "--covariates", "2"}, "50\n5\n30\n", 9},
                      BatchRow{"alpha", {"alpha", "--rho0", ".2"}, "0.5 50\n0.5 x\n-0.1 30\n", 9},
                      BatchRow{"compare_n", {"compare-n", "--ratio", "2"}, "0.5 0.3\n0.5 1\n0.1 0.4\n", 9},
                      BatchRow{"dependent_n", {"dependent-n"}, ".5 .3 .4\n.9 .9 -.5\n.5 .3 .4 .3 .3 .4\n", 11},
                      // Lines of either design: N2 or N1 alone; r13 r23 or the five.
                      BatchRow{"compare_effect", {"compare-effect"}, "0.5 100 120\n0.5 3 120\n-0.2 150\n", 8},
                      BatchRow{"dependent_effect", {"dependent-effect"}, "200 .3 .4\n200 .9 -.5\n150 .35 .4 .3 .3 .4\n",
                               11}),
    batchName);

TEST(DataForms, GiveARowOfMissingValuesForACallThatFailed) {
  // Single calls that fail; the last one, average with no studies, is among them.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ci", "0.5", "3"}, std::vector<std::string>{"average", "--random", "0.5:50"},
        std::vector<std::string>{"dependent", "50", "--r12", ".9", "--r13", ".9", "--r23", "-.5"},
        std::vector<std::string>{"average"}}) {
    std::vector<std::string> tsv = args;
    tsv.insert(tsv.end(), {"--format", "tsv"});
    const Outcome outcome = runWith(tsv);
    EXPECT_EQ(outcome.status, 1) << args[0];
    const std::vector<std::string> lines = linesOf(outcome.out);
    // A header and one row of NA, where the text form prints nothing.
    ASSERT_EQ(lines.size(), 2u) << args[0];
    for (const std::string& field : fieldsOf(lines[1], '\t')) EXPECT_EQ(field, "NA") << args[0];
    EXPECT_EQ(runWith(args).out, "") << "the text form prints nothing for it";
  }
  // A wrong command line computes nothing and prints nothing.
  EXPECT_EQ(runWith({"ci", "0.5", "--format", "tsv"}).out, "");
  EXPECT_EQ(runWith({"dependent", "50", "--r12", ".5", "--format", "json"}).out, "");
}

TEST(DataForms, WriteAHeaderEvenForNoLines) {
  // Empty input still writes the header and succeeds; its 11 names match the test command's column
  // count in the table above.
  const Outcome outcome = runWith({"test", "--format", "csv"}, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "r,n,rho0,alternative,df,t,z,p,level,lower,upper\n");
}

TEST(DataForms, HaveTheSameColumnsWhateverTheOptions) {
  const auto header = [](std::vector<std::string> args) {
    args.insert(args.end(), {"--format", "tsv"});
    // at(0) throws if nothing was printed, so an empty output fails the test instead of reading
    // past the end.
    return linesOf(runWith(args).out).at(0);
  };
  EXPECT_EQ(header({"test", "0.5", "50"}), header({"test", "0.5", "50", "--rho0", "0.3"}));
  EXPECT_EQ(header({"average", "0.5:50", "0.3:40"}), header({"average", "0.5:50", "0.3:40", "--method", "REML"}));
  EXPECT_EQ(header({"compare", "0.5", "100", "0.3", "120"}), header({"compare", "0.5", "100", "0.3", "120", "--method", "all"}));
  EXPECT_EQ(header({"dependent", "103", "--r12", ".4", "--r13", ".5", "--r23", ".1"}),
            header({"dependent", "103", "--r12", ".4", "--r13", ".5", "--r23", ".1", "--method", "meng"}));
  EXPECT_EQ(header({"dependent", "103", "--r12", ".4", "--r13", ".5", "--r23", ".1"}),
            header({"dependent", "103", "--r12", ".4", "--r13", ".5", "--r23", ".1", "--method", "all"}));
  // Four-variable correlations (r34, r14, r24) give the same columns as the three-variable design.
  EXPECT_EQ(header({"dependent", "103", "--r12", ".4", "--r13", ".5", "--r23", ".1"}),
            header({"dependent", "103", "--r12", ".5", "--r34", ".6", "--r13", ".8", "--r14", ".5", "--r23", ".5",
                    "--r24", ".7"}));
}

// ---- The command line around the forms ----

TEST(CommandLine, TakesTheFormatBeforeOrAfterTheCommandAndTheLastOfAnOption) {
  // The reference output that every other placement and repetition of --format must reproduce.
  const std::string tsv = runWith({"ci", "0.5", "50", "--format", "tsv"}).out;
  EXPECT_EQ(runWith({"--format", "tsv", "ci", "0.5", "50"}).out, tsv);
  EXPECT_EQ(runWith({"--format=tsv", "ci", "0.5", "50"}).out, tsv);
  // When an option is given twice the last one wins, for --format here and for --level below.
  EXPECT_EQ(runWith({"ci", "0.5", "50", "--format", "json", "--format", "tsv"}).out, tsv);
  EXPECT_EQ(runWith({"ci", "0.5", "50", "--level", "0.95", "--level", "0.9"}).out,
            runWith({"ci", "0.5", "50", "--level", "0.9"}).out);
  const Outcome wrong = runWith({"ci", "0.5", "50", "--format", "xml"});
  EXPECT_EQ(wrong.status, 1);
  // An unknown form exits with status 1 and names the accepted forms in the message.
  EXPECT_EQ(wrong.err, "quenmar-cli: --format: not one of text, tsv, csv, json or apa: \"xml\"\n");
}

TEST(CommandLine, GivesTheVersionAfterAnyCommand) {
  // Each command followed by --version must print exactly this and exit with 0.
  const std::string version = runWith({"--version"}).out;
  for (const char* command : {"r2z", "ci", "test", "average", "dependent", "n"}) {
    const Outcome outcome = runWith({command, "--version"});
    EXPECT_EQ(outcome.status, 0) << command << ": " << outcome.err;
    EXPECT_EQ(outcome.out, version) << command;
  }
}

TEST(CommandLine, TestsThreePairsByTheTTestAlone) {
  // With N = 3, df = N - 2 = 1 and t = 0.8 * sqrt(1) / sqrt(1 - 0.64) = 0.8 / 0.6 = 1.333333; the
  // two-sided p is 1 - (2/pi) * atan(1.333333), about .409666.
  EXPECT_EQ(runWith({"test", "0.8", "3"}).out, "+1.333333 1 .409666\n");
  const Outcome z = runWith({"test", "0.8", "3", "--rho0", "0.5"});
  EXPECT_EQ(z.status, 1);
  // A rho0 other than 0 is tested with N - 3 degrees of freedom, which N = 3 does not leave.
  EXPECT_EQ(z.err,
            "quenmar-cli: N: not an integer above 3 (the test of rho0 other than 0 needs N - 3 > 0): \"3\"\n");
  // N = 2 leaves no degree of freedom even for the t test.
  EXPECT_EQ(runWith({"test", "0.8", "2"}).err, "quenmar-cli: N: not an integer above 2: \"2\"\n");
}

TEST(CommandLine, SaysWhyAnROfZeroIsNotConverted) {
  const Outcome outcome = runWith({"r2z", "0"});
  EXPECT_EQ(outcome.status, 1);
  // A failed value still prints its empty line, as in the batch cases above.
  EXPECT_EQ(outcome.out, "\n");
  EXPECT_EQ(outcome.err, "quenmar-cli: value 1: not converted: |r| is below .000001, the smallest the window converts\n");
}

TEST(CommandLine, RefusesRandomWithTheFixedMethod) {
  const Outcome outcome = runWith({"average", "--random", "--method", "fixed", "0.5:50", "0.3:40"});
  // This combination is refused with status 2, not the 1 of a failed computation, before anything
  // is printed.
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
}

}  // namespace
}  // namespace cli
