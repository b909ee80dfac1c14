#include "cli/commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "quenmar/identity.h"
#include "tests/conversion/row_name.h"

namespace cli {
namespace {

using conversion::testing::RowName;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome runWith(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = run(args, in, out, err);
  return {status, out.str(), err.str()};
}

// ---- Results ----

// The expected texts were worked out apart from this code, with Python's
// math.atanh, math.tanh, math.erfc and statistics.NormalDist.
struct ResultRow {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  friend void PrintTo(const ResultRow& row, std::ostream* os) { *os << row.name; }
};

class CliResults : public ::testing::TestWithParam<ResultRow> {};

TEST_P(CliResults, ArePrintedWithTheMasks) {
  const ResultRow& row = GetParam();
  const Outcome result = runWith(row.args, row.input);
  EXPECT_EQ(result.out, row.out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, StatusClean);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliResults,
    ::testing::Values(
        ResultRow{"r2z_values", {"r2z", "0.5", "-.3"}, "", "+0.549306\n-0.309520\n"},
        ResultRow{"r2z_column", {"r2z"}, "0.5\n-.3\n", "+0.549306\n-0.309520\n"},
        ResultRow{"z2r_value", {"z2r", "0.549306"}, "", "+.500000\n"},
        ResultRow{"z2r_negative_fraction", {"z2r", "-.549306"}, "", "-.500000\n"},
        ResultRow{"ci_default_level", {"ci", "0.5", "50"}, "", "+.257488 +.683256\n"},
        ResultRow{"ci_textbook", {"ci", ".6", "28"}, "", "+.292369 +.795097\n"},
        ResultRow{"ci_level_99", {"ci", "-0.3", "103", "--level", "0.99"}, "", "-.513228 -.051890\n"},
        ResultRow{"ci_level_first", {"ci", "--level=0.9", "0.5", "50"}, "", "+.299873 +.657974\n"},
        ResultRow{"ci_negative_fraction", {"ci", "-.5", "50"}, "", "-.683256 -.257488\n"},
        ResultRow{"compare", {"compare", "0.5", "100", "0.3", "120"}, "", "+1.746211 .080774\n"},
        ResultRow{"compare_reversed", {"compare", "0.3", "120", "0.5", "100"}, "", "-1.746211 .080774\n"},
        ResultRow{"compare_textbook", {"compare", "0.6", "28", "0", "28"}, "", "+2.450645 .014260\n"},
        ResultRow{"compare_equal", {"compare", ".5", "50", ".5", "60"}, "", "+0.000000 1.000000\n"},
        ResultRow{"compare_tiny_p", {"compare", "0.9", "1000", "0.1", "1000"}, "", "+30.630213 <.000001\n"},
        ResultRow{
            "average_arguments", {"average", "0.3:50", "0.5:80", "0.4:120"}, "", "+.414919 +.305239 +.513735 250\n"},
        ResultRow{"average_lines", {"average"}, "0.3 50\n.5\t80\r\n  0.4  120  \n", "+.414919 +.305239 +.513735 250\n"},
        ResultRow{"average_opposite", {"average", "-.5:50", ".5:50"}, "", "+.000000 -.199445 +.199445 100\n"},
        ResultRow{"average_one", {"average", "0.6:28"}, "", "+.600000 +.292369 +.795097 28\n"}),
    RowName{});

// ---- Usage errors ----

struct UsageRow {
  const char* name;
  std::vector<std::string> args;
  std::string named;  // the argument the message must name
  friend void PrintTo(const UsageRow& row, std::ostream* os) { *os << row.name; }
};

class CliUsageErrors : public ::testing::TestWithParam<UsageRow> {};

TEST_P(CliUsageErrors, NameTheArgumentAndExitWithTwo) {
  const UsageRow& row = GetParam();
  const Outcome result = runWith(row.args, "0.5 50\n");
  EXPECT_EQ(result.status, StatusUsage);
  EXPECT_EQ(result.out, "") << "nothing is computed";
  EXPECT_EQ(result.err.rfind("quenmar-cli: ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find(row.named), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CliUsageErrors,
    ::testing::Values(
        UsageRow{"no_command", {}, "ubcommand"}, UsageRow{"unknown_command", {"frob"}, "\"frob\""},
        UsageRow{"unknown_option", {"r2z", "--frob"}, "--frob"}, UsageRow{"missing_n", {"ci", "0.5"}, "N"},
        UsageRow{"n_too_small", {"ci", "0.5", "3"}, "N: not an integer above 3: \"3\""},
        UsageRow{"n_not_integer", {"ci", "0.5", "10.0"}, "N: not an integer above 3"},
        UsageRow{"n_signed", {"ci", "0.5", "+10"}, "N: not an integer above 3"},
        UsageRow{"n_beyond_int64", {"ci", "0.5", "9223372036854775808"}, "N: not an integer"},
        UsageRow{"r_one", {"ci", "1", "10"}, "R: not a correlation"},
        UsageRow{"r_comma", {"ci", "0,5", "10"}, "R: not a correlation"},
        UsageRow{"level_one", {"ci", "0.5", "10", "--level", "1"}, "--level: not a level"},
        UsageRow{"level_zero", {"ci", "0.5", "10", "--level", "0"}, "--level: not a level"},
        UsageRow{"level_percent", {"average", "--level", "95", "0.5:10"}, "--level: not a level"},
        UsageRow{"extra_argument", {"ci", "0.5", "10", "7"}, "7"},
        UsageRow{"compare_three", {"compare", "0.5", "10", "0.3"}, "N2"},
        UsageRow{"compare_r2", {"compare", "0.5", "10", "-1", "10"}, "R2: not a correlation"},
        UsageRow{"pair_without_colon", {"average", "0.5"}, "R:N: not a pair R:N: \"0.5\""},
        UsageRow{"pair_small_n", {"average", "0.5:50", "0.3:2"}, "R:N: N is not an integer above 3: \"0.3:2\""},
        UsageRow{"pair_bad_r", {"average", "1.5:50"}, "R:N: R is not a correlation"},
        UsageRow{"total_too_large", {"average", "0.5:9223372036854775807", "0.5:4"}, "the total N is too large"}),
    RowName{});

TEST(CliUsageErrors, PointToTheHelpOfTheCommand) {
  EXPECT_NE(runWith({"ci", "0.5"}).err.find("Run 'quenmar-cli ci --help'"), std::string::npos);
  EXPECT_NE(runWith({"frob"}).err.find("Run 'quenmar-cli --help'"), std::string::npos);
}

// ---- Data errors on standard input ----

TEST(CliAverage, NamesEachWrongLineAndPrintsNothing) {
  const Outcome result = runWith({"average"}, "0.5 50\n0.3\n0.5 3\n1 20\n\n0.2 30\n");
  EXPECT_EQ(result.status, StatusMessages);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "quenmar-cli: line 2: not a pair \"R N\": \"0.3\"\n"
            "quenmar-cli: line 3: N is not an integer above 3: \"0.5 3\"\n"
            "quenmar-cli: line 4: R is not a correlation between -1 and 1 (both excluded): \"1 20\"\n"
            "quenmar-cli: line 5: not a pair \"R N\": \"\"\n");
}

TEST(CliAverage, OfNothingSaysSo) {
  const Outcome result = runWith({"average"}, "");
  EXPECT_EQ(result.status, StatusMessages);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "quenmar-cli: no \"R N\" pairs on standard input\n");
}

// ---- Help, version, manual ----

TEST(CliHelp, DescribesEveryCommand) {
  const Outcome main = runWith({"--help"});
  EXPECT_EQ(main.status, StatusClean);
  EXPECT_EQ(main.err, "");
  for (const char* command : {"r2z", "z2r", "ci", "compare", "average", "--version", "Exit status"}) {
    EXPECT_NE(main.out.find(command), std::string::npos) << command;
  }
  EXPECT_NE(runWith({"average", "--help"}).out.find("fixed-effect average"), std::string::npos);
  EXPECT_NE(runWith({"ci", "-h"}).out.find("--level"), std::string::npos);
  EXPECT_NE(runWith({"compare", "--help"}).out.find("<.000001"), std::string::npos);
}

TEST(CliVersion, ComesFromTheIdentity) {
  const Outcome result = runWith({"--version"});
  EXPECT_EQ(result.status, StatusClean);
  EXPECT_EQ(result.out, std::string("quenmar-cli (Quenmar) ") + quenmar::identity::shortVersion + "\n" +
                            quenmar::identity::copyrightLine + "\n");
}

// The first word of each indented line of a help text: with `dash` the
// options ("-h,--help" gives both names, "--level" drops its "L=0.95"),
// without it the commands.
std::vector<std::string> listedIn(const std::string& help, bool dash) {
  std::vector<std::string> names;
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == 0 || first == std::string::npos || (line[first] == '-') != dash) continue;
    std::istringstream word(line.substr(first, line.find(' ', first) - first));
    std::string name;
    while (std::getline(word, name, ',')) names.push_back(name);
  }
  return names;
}

// The manual is written by hand: every command and option the help offers
// must be in it, and it carries the identity's version.
TEST(CliManual, DocumentsWhatTheHelpOffers) {
  std::ifstream file(QUENMAR_CLI_MANUAL);
  ASSERT_TRUE(file) << QUENMAR_CLI_MANUAL;
  std::string manual(std::istreambuf_iterator<char>(file), {});
  // roff writes a minus sign as "\-".
  for (std::size_t at = manual.find("\\-"); at != std::string::npos; at = manual.find("\\-", at)) manual.erase(at, 1);
  EXPECT_NE(manual.find(std::string("\"Quenmar ") + quenmar::identity::shortVersion + "\""), std::string::npos);

  const std::string help = runWith({"--help"}).out;
  const std::vector<std::string> commands = listedIn(help, false);
  EXPECT_EQ(commands.size(), 5u) << help;
  std::vector<std::string> options = listedIn(help, true);
  for (const std::string& command : commands) {
    EXPECT_NE(manual.find(".BI \"" + command + " "), std::string::npos) << command;
    for (const std::string& option : listedIn(runWith({command, "--help"}).out, true)) options.push_back(option);
  }
  EXPECT_GE(options.size(), 3u);
  for (const std::string& option : options) EXPECT_NE(manual.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace cli
