/*
 * Drives the command-line front end through runWith and run, and checks its standard output,
 * standard error and exit status against exact texts or against the statistics library's own
 * results. Most checks are table-driven: each row struct carries a name that RowName turns into
 * the test's name and that PrintTo shows in failure output, and each TEST_P takes its row from
 * GetParam and runs the command line the row holds. Other tests compare two ways of asking the
 * same thing: lines of standard input against arguments, a named file against piped input, and a
 * terminal against a pipe. The last groups read the manual and the README from the paths in
 * QUENMAR_CLI_MANUAL and QUENMAR_README and check them against the help texts and the commands
 * table.
 */
#include "cli/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "conversion/conversion_rules.h"
#include "quenmar/identity.h"
#include "statistics/commands.h"
#include "statistics/inference.h"
#include "tests/cli/run_cli.h"
#include "tests/conversion/row_name.h"

namespace cli {
namespace {

using conversion::testing::RowName;
using statistics::Alternative;
using statistics::SampleSize;
using statistics::Sample;
using statistics::TTest;
using statistics::ZTest;
using testing::Outcome;
using testing::runWith;

// ---- Results ----

// The expected texts were worked out apart from this code, with Python's
// math.atanh, math.tanh, math.erfc and statistics.NormalDist.
struct ResultRow {
  // The row's name, which RowName makes the test's name and PrintTo writes in failure reports.
  const char* name;
  // The command line without the program's name: its first element is the command, and an empty
  // vector is a run with no command at all.
  std::vector<std::string> args;
  // Fed to the command as standard input; empty where the values come from the arguments.
  std::string input;
  // The whole of standard output, compared exactly, down to each final line end.
  std::string out;
  // gtest calls PrintTo to show a parameter; without it a failure would dump the row's bytes
  // instead of naming the row.
  friend void PrintTo(const ResultRow& row, std::ostream* os) { *os << row.name; }
};

// The fixture holds no state of its own; each test takes its row from GetParam.
class CliResults : public ::testing::TestWithParam<ResultRow> {};

TEST_P(CliResults, ArePrintedWithTheMasks) {
  const ResultRow& row = GetParam();
  // Every row must print exactly its text, write nothing to standard error and end with the clean
  // status.
  const Outcome result = runWith(row.args, row.input);
  EXPECT_EQ(result.out, row.out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, StatusClean);
}

// The r mask drops a zero integer part ("+.500000") and the z mask keeps it ("+0.549306"); both
// write a sign, "+" for zero too. Swapping the two samples of compare flips the sign of z and
// keeps p, and a p below .000001 is written "<.000001". average prints the mean r, its bounds and
// the total N, so 50 + 80 + 120 gives 250. One pair averages to itself: average_one repeats the
// bounds that ci_textbook gives for .6 and 28.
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

// ---- Usage errors: the shape of the command line ----

struct UsageRow {
  const char* name;
  // The command line; every row is run with the same standard input, as the test below shows.
  std::vector<std::string> args;
  std::string message;  // the first line of the message, after "quenmar-cli: "
  std::string help;     // the command whose help the message points to, "" for the program's
  friend void PrintTo(const UsageRow& row, std::ostream* os) { *os << row.name; }
};

class CliUsageErrors : public ::testing::TestWithParam<UsageRow> {};

// Each row must end with the usage status, print nothing, and write a two-line message: the row's
// first line after the program's prefix, then the pointer to a help text.
TEST_P(CliUsageErrors, NameTheArgumentAndExitWithTwo) {
  const UsageRow& row = GetParam();
  // Every row gets "0.5 50" on standard input, a valid pair for the commands that read pairs, so
  // an empty standard output shows nothing was computed even where input was there to read.
  const Outcome result = runWith(row.args, "0.5 50\n");
  EXPECT_EQ(result.status, StatusUsage);
  EXPECT_EQ(result.out, "") << "nothing is computed";
  // An empty help field points to the program's help, any other to the command's: help "ci" gives
  // "Run 'quenmar-cli ci --help' for more information."
  const std::string help = row.help.empty() ? "quenmar-cli" : "quenmar-cli " + row.help;
  EXPECT_EQ(result.err, "quenmar-cli: " + row.message + "\nRun '" + help + " --help' for more information.\n");
}

// An option typed before the command is refused by the program, so its message points to the
// program's help; one typed after the command points to the command's. Unexpected arguments are
// listed in the order typed, with "argument" or "arguments" by their count, and "-.7" after the
// last value is quoted as an extra value rather than read as an option. For dependent, the missing
// correlations are named for the design the given ones begin: r12 with r13 (sharing variable 1)
// lacks only r23, while r12, r34 and r13 lack r14, r23 and r24.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CliUsageErrors,
    ::testing::Values(
        UsageRow{
            "no_command", {}, "a command is required: r2z, z2r, ci, compare, average, test, dependent, power, n, effect, alpha, compare-power, compare-n, compare-effect, compare-alpha, dependent-power, dependent-n, dependent-effect, dependent-alpha, correlate, leave-one-out, influence, bias, metareg or subgroups", ""},
        UsageRow{"unknown_command", {"frob"}, "unknown command \"frob\"", ""},
        UsageRow{"unknown_option_alone", {"--frob"}, "unknown option \"--frob\"", ""},
        UsageRow{"option_before_the_command", {"-x", "r2z", "0.5"}, "unknown option \"-x\"", ""},
        UsageRow{"unknown_option", {"r2z", "--frob"}, "The following argument was not expected: --frob", "r2z"},
        UsageRow{"options_in_the_order_typed",
                 {"r2z", "0.5", "--alpha", "--beta", "--gamma"},
                 "The following arguments were not expected: --alpha --beta --gamma",
                 "r2z"},
        UsageRow{"values_in_the_order_typed",
                 {"ci", "0.5", "50", "7", "8", "9"},
                 "The following arguments were not expected: 7 8 9",
                 "ci"},
        UsageRow{"extra_negative_fraction_as_typed",
                 {"ci", "0.5", "50", "-.7"},
                 "The following argument was not expected: -.7",
                 "ci"},
        UsageRow{"missing_n", {"ci", "0.5"}, "N is required", "ci"},
        UsageRow{"compare_three", {"compare", "0.5", "10", "0.3"}, "N2 is required", "compare"},
        UsageRow{"test_r_without_n", {"test", "0.5"}, "N is required", "test"},
        UsageRow{"power_r_without_n", {"power", "0.5"}, "N is required", "power"},
        UsageRow{"dependent_without_n",
                 {"dependent", "--r12", ".5", "--r13", ".3", "--r23", ".2"},
                 "N is required",
                 "dependent"},
        UsageRow{"dependent_sharing_incomplete",
                 {"dependent", "50", "--r12", ".5", "--r13", ".3"},
                 "missing --r23 for r12 against r13 (sharing variable 1)",
                 "dependent"},
        UsageRow{"dependent_not_sharing_incomplete",
                 {"dependent", "50", "--r12", ".5", "--r34", ".3", "--r13", ".2"},
                 "missing --r14 --r23 --r24 for r12 against r34 (no variable shared)",
                 "dependent"}),
    RowName{});

// ---- Values that cannot be used: the value's fault, wherever it stands ----

struct ValueRow {
  const char* name;
  // The command line, as in ResultRow.
  std::vector<std::string> args;
  std::string input;
  // Standard output expected even on failure: commands that answer value by value write an empty
  // line where a value fails, so "\n" for one bad value and "\n\n" for two bad lines.
  std::string out;
  std::string err;  // the whole of standard error
  friend void PrintTo(const ValueRow& row, std::ostream* os) { *os << row.name; }
};

class CliValueErrors : public ::testing::TestWithParam<ValueRow> {};

// Each row must end with the messages status and match both streams exactly.
TEST_P(CliValueErrors, NameTheValueAndExitWithOne) {
  const ValueRow& row = GetParam();
  const Outcome result = runWith(row.args, row.input);
  EXPECT_EQ(result.status, StatusMessages);
  EXPECT_EQ(result.out, row.out);
  EXPECT_EQ(result.err, row.err);
}

// "0." followed by 400 zeros and a 1: a positive level below the smallest positive double, so it
// cannot be told apart from 0. The message quotes only its first 60 characters, "0." and 58 zeros,
// and then "...".
const std::string Tiny = "0." + std::string(400, '0') + "1";

// N must be written as a plain integer above 3, so "3", "10.0" and "+10" are refused. R and the
// level exclude their ends, and a value typed inside the range that reads as an end, such as "0."
// and seventeen nines, gets its own message. A comma is no decimal point here, and "95" is not
// taken as a percentage. An R:N pair is quoted whole as typed, and Ns whose sum
// 9223372036854775807 + 4 passes the largest N are refused as too large. Table errors name the
// row, counted as a line of the file, and the column.
INSTANTIATE_TEST_SUITE_P(
    Values, CliValueErrors,
    ::testing::Values(
        ValueRow{"n_too_small", {"ci", "0.5", "3"}, "", "", "quenmar-cli: N: not an integer above 3: \"3\"\n"},
        ValueRow{"n_not_integer", {"ci", "0.5", "10.0"}, "", "", "quenmar-cli: N: not an integer above 3: \"10.0\"\n"},
        ValueRow{"n_signed", {"ci", "0.5", "+10"}, "", "", "quenmar-cli: N: not an integer above 3: \"+10\"\n"},
        ValueRow{"n_beyond_what_is_supported",
                 {"ci", "0.5", "9223372036854775808"},
                 "",
                 "",
                 "quenmar-cli: N: beyond the largest N supported, 9223372036854775807: \"9223372036854775808\"\n"},
        ValueRow{"r_one",
                 {"ci", "1", "10"},
                 "",
                 "",
                 "quenmar-cli: R: not a correlation between -1 and 1 (both excluded): \"1\"\n"},
        ValueRow{"r_typed_below_one_reads_as_one",
                 {"ci", "0.99999999999999999", "100"},
                 "",
                 "",
                 "quenmar-cli: R: too close to 1 to be told apart from 1: \"0.99999999999999999\"\n"},
        ValueRow{"r_typed_above_minus_one_reads_as_minus_one",
                 {"ci", "-0.99999999999999999", "100"},
                 "",
                 "",
                 "quenmar-cli: R: too close to -1 to be told apart from -1: \"-0.99999999999999999\"\n"},
        ValueRow{"r_comma",
                 {"ci", "0,5", "10"},
                 "",
                 "",
                 "quenmar-cli: R: not a correlation between -1 and 1 (both excluded): \"0,5\"\n"},
        ValueRow{"level_one",
                 {"ci", "0.5", "10", "--level", "1"},
                 "",
                 "",
                 "quenmar-cli: --level: not a level between 0 and 1 (both excluded): \"1\"\n"},
        ValueRow{"level_percent",
                 {"average", "--level", "95", "0.5:10"},
                 "",
                 "",
                 "quenmar-cli: --level: not a level between 0 and 1 (both excluded): \"95\"\n"},
        ValueRow{"level_typed_below_one",
                 {"ci", "0.5", "10", "--level", "0.99999999999999999"},
                 "",
                 "",
                 "quenmar-cli: --level: too close to 1 to be told apart from 1: \"0.99999999999999999\"\n"},
        ValueRow{
            "level_typed_above_zero",
            {"ci", "0.5", "10", "--level", Tiny},
            "",
            "",
            "quenmar-cli: --level: too close to 0 to be told apart from 0: \"0." + std::string(58, '0') + "\"...\n"},
        ValueRow{"level_not_a_number_after_a_dash",
                 {"ci", "0.5", "10", "--level", "-.5e"},
                 "",
                 "",
                 "quenmar-cli: --level: not a level between 0 and 1 (both excluded): \"-.5e\"\n"},
        ValueRow{"r2_of_compare",
                 {"compare", "0.5", "10", "-1", "10"},
                 "",
                 "",
                 "quenmar-cli: R2: not a correlation between -1 and 1 (both excluded): \"-1\"\n"},
        ValueRow{"pair_without_colon", {"average", "0.5"}, "", "", "quenmar-cli: R:N: not a pair R:N: \"0.5\"\n"},
        ValueRow{"pair_quoted_as_typed",
                 {"average", "-.5:3"},
                 "",
                 "",
                 "quenmar-cli: R:N: N is not an integer above 3: \"-.5:3\"\n"},
        ValueRow{"pair_bad_r",
                 {"average", "1.5:50"},
                 "",
                 "",
                 "quenmar-cli: R:N: R is not a correlation between -1 and 1 (both excluded): \"1.5:50\"\n"},
        ValueRow{"total_too_large",
                 {"average", "0.5:9223372036854775807", "0.5:4"},
                 "",
                 "",
                 "quenmar-cli: R:N: the total N is too large\n"},
        ValueRow{"value_quoted_as_typed",
                 {"r2z", "-.5:x"},
                 "",
                 "\n",
                 "quenmar-cli: value 1: not a decimal number: \"-.5:x\"\n"},
        ValueRow{"not_a_number_after_a_dash",
                 {"r2z", "-.5e"},
                 "",
                 "\n",
                 "quenmar-cli: value 1: not a decimal number: \"-.5e\"\n"},
        ValueRow{"exponent", {"r2z", "-1e-3"}, "", "\n", "quenmar-cli: value 1: not a decimal number: \"-1e-3\"\n"},
        ValueRow{"alternative",
                 {"test", "0.5", "50", "--alternative", "both"},
                 "",
                 "",
                 "quenmar-cli: --alternative: not one of two-sided, less, greater: \"both\"\n"},
        ValueRow{"dependent_correlation",
                 {"dependent", "50", "--r12", ".5", "--r13", "1.3", "--r23", ".2"},
                 "",
                 "",
                 "quenmar-cli: --r13: not a correlation between -1 and 1 (both excluded): \"1.3\"\n"},
        ValueRow{"dependent_method_of_the_other_design",
                 {"dependent", "50", "--r12", ".5", "--r34", ".3", "--r13", ".2", "--r14", ".1", "--r23", ".2", "--r24",
                  ".1", "--method", "hotelling"},
                 "",
                 "",
                 "quenmar-cli: --method: not a test of r12 against r34 (no variable shared): steiger, pearson-filon, "
                 "dunn-clark, raghunathan, silver or zou, or all: \"hotelling\"\n"},
        ValueRow{"dependent_no_such_method",
                 {"dependent", "50", "--r12", ".5", "--r13", ".3", "--r23", ".2", "--method", "fisher"},
                 "",
                 "",
                 "quenmar-cli: --method: not one of pearson-filon, hotelling, williams, olkin, dunn-clark, "
                 "hendrickson, steiger, meng, hittner, raghunathan, silver, zou, all: \"fisher\"\n"},
        ValueRow{"dependent_no_such_sample",
                 {"dependent", "50", "--r12", ".9", "--r13", ".9", "--r23", "-.5"},
                 "",
                 "",
                 "quenmar-cli: --r12 --r13 --r23: the correlations cannot come from one sample: their matrix is "
                 "not positive definite\n"},
        ValueRow{"n_never_reached",
                 {"n", "0"},
                 "",
                 "",
                 "quenmar-cli: R: no N up to 9007199254740992 reaches the power: \"0\"\n"},
        ValueRow{"random_average_of_one",
                 {"average", "--random", "0.5:50"},
                 "",
                 "",
                 "quenmar-cli: the random-effects average needs at least two pairs\n"},
        ValueRow{"test_lines",
                 {"test"},
                 "1 20\n0.5\n",
                 "\n\n",
                 "quenmar-cli: line 1: R is not a correlation between -1 and 1 (both excluded): \"1 20\"\n"
                 "quenmar-cli: line 2: not a pair \"R N\": \"0.5\"\n"},
        ValueRow{"n_lines",
                 {"n"},
                 "x\n0\n",
                 "\n\n",
                 "quenmar-cli: line 1: R is not a correlation between -1 and 1 (both excluded): \"x\"\n"
                 "quenmar-cli: line 2: no N up to 9007199254740992 reaches the power: \"0\"\n"},
        // A table's problems name the row (its line in the file) and the column.
        ValueRow{"correlate_not_a_number",
                 {"correlate"},
                 "x,y\n1,2\n3,abc\n4,5\n",
                 "",
                 "quenmar-cli: row 3, column y: not a number: \"abc\"\n"},
        ValueRow{"correlate_ragged",
                 {"correlate", "-", "--format", "csv"},
                 "1;2\n3;4\n5\n",
                 "method,x,y,covariates,n,n_dropped,r,alternative,df,t,z,p,p_method,p_holm,level,lower,upper\n"
                 "NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA\n",
                 "quenmar-cli: row 3: 1 field where the first row has 2\n"},
        ValueRow{"correlate_no_variance",
                 {"correlate", "--y", "b"},
                 "a,b\n1,2\n2,2\nNA,3\n3,2\n",
                 "",
                 "quenmar-cli: column b: no variance (the same value in every complete pair), so no correlation\n"},
        ValueRow{"correlate_two_pairs",
                 {"correlate", "--method", "kendall"},
                 "1,2\n.,3\n2,4\n",
                 "",
                 "quenmar-cli: fewer than 3 complete pairs (2, 1 dropped for a missing value)\n"},
        ValueRow{"correlate_no_such_column",
                 {"correlate", "--x", "age"},
                 "height\tweight\n1\t2\n",
                 "",
                 "quenmar-cli: --x: the table has no column \"age\" (its columns: \"height\" \"weight\")\n"},
        ValueRow{"correlate_column_beyond",
                 {"correlate", "--y", "3"},
                 "1 2\n3 4\n",
                 "",
                 "quenmar-cli: --y: the table has no column \"3\" (it has no header; its columns are numbered 1 to "
                 "2)\n"},
        ValueRow{"correlate_no_file",
                 {"correlate", "no-such-file.csv"},
                 "",
                 "",
                 "quenmar-cli: FILE: cannot be read: \"no-such-file.csv\"\n"},
        ValueRow{"correlate_folder", {"correlate", "."}, "", "", "quenmar-cli: FILE: cannot be read: \".\"\n"},
        ValueRow{"correlate_method",
                 {"correlate", "--method", "Pearson"},
                 "1,2\n2,3\n3,5\n",
                 "",
                 "quenmar-cli: --method: not one of pearson, spearman, kendall: \"Pearson\"\n"},
        // Covariates that leave nothing to correlate, or that repeat each other.
        ValueRow{"correlate_collinear_covariates",
                 {"correlate", "--covariates", "c,d"},
                 "a,b,c,d\n1,2,1,2\n2,1,2,4\n3,4,3,6\n4,3,4,8\n5,6,5,10\n",
                 "",
                 "quenmar-cli: --covariates: column d has no variance, or is a linear combination of the covariates "
                 "before it: take it out\n"},
        ValueRow{"correlate_explained_by_covariates",
                 {"correlate", "--covariates", "c"},
                 "a,b,c\n1,2,2\n2,1,4\n3,4,6\n4,3,8\n5,6,10\n",
                 "",
                 "quenmar-cli: column a: no variance left once the covariates are taken out, so no partial "
                 "correlation\n"},
        ValueRow{"correlate_too_few_rows_for_covariates",
                 {"correlate", "--covariates", "c,d"},
                 "a,b,c,d\n1,2,1,5\n2,1,3,2\n3,4,2,NA\n4,3,4,4\n",
                 "",
                 "quenmar-cli: fewer than 5 complete rows (3, 1 dropped for a missing value)\n"},
        ValueRow{"correlate_covariates_with_ranks",
                 {"correlate", "--covariates", "c", "--method", "spearman"},
                 "a,b,c\n1,2,2\n2,1,4\n3,4,6\n",
                 "",
                 "quenmar-cli: --covariates: only with --method pearson\n"},
        ValueRow{"correlate_all_with_columns",
                 {"correlate", "--all", "--x", "a"},
                 "a,b,c\n1,2,2\n2,1,4\n3,4,6\n",
                 "",
                 "quenmar-cli: --all: every pair of columns, so not with --x, --y or --covariates\n"},
        ValueRow{"correlate_all_one_column",
                 {"correlate", "--all"},
                 "name,a\nann,1\nbob,2\ncid,3\n",
                 "",
                 "quenmar-cli: --all: the table has fewer than 2 columns of numbers\n"}),
    RowName{});

// ---- Data errors on standard input ----

TEST(CliAverage, NamesEachWrongLineAndPrintsNothing) {
  // Every wrong line is named in order and the empty line passes without a message; average then
  // prints nothing, not even for the good pairs, as its one answer would rest on all of them.
  const Outcome result = runWith({"average"}, "0.5 50\n0.3\n0.5 3\n1 20\n\n0.2 30\n");
  EXPECT_EQ(result.status, StatusMessages);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "quenmar-cli: line 2: not a pair \"R N\": \"0.3\"\n"
            "quenmar-cli: line 3: N is not an integer above 3: \"0.5 3\"\n"
            "quenmar-cli: line 4: R is not a correlation between -1 and 1 (both excluded): \"1 20\"\n");
}

TEST(CliAverage, SkipsEmptyLinesWherever) {
  // The same three pairs as a reference, against variants with a trailing empty line, empty and
  // blank lines between pairs, a CRLF line end, a last line holding only a tab, and a leading
  // UTF-8 byte order mark with no final line end. That mark's literal is closed before "0.3 50"
  // starts because a hex escape runs on through every hex digit, and would take the "0" too.
  const Outcome plain = runWith({"average"}, "0.3 50\n0.5 80\n0.4 120\n");
  for (const char* input : {"0.3 50\n0.5 80\n0.4 120\n\n", "\n0.3 50\n\n0.5 80\n \r\n0.4 120\n\n\n",
                            "0.3 50\n0.5 80\n0.4 120\n\t", "\xef\xbb\xbf" "0.3 50\n0.5 80\n0.4 120"}) {
    const Outcome result = runWith({"average"}, input);
    EXPECT_EQ(result.status, StatusClean) << result.err;
    EXPECT_EQ(result.out, plain.out);
    EXPECT_EQ(result.err, "");
  }
}

TEST(CliAverage, ReadsTheSamePairsFromArgumentsAndLines) {
  // Streamed in running sums, the lines give what the arguments give.
  for (const char* method : {"fixed", "DL", "REML"}) {
    // Four pairs, one with a negative r and a small N, under each of the three methods.
    std::vector<std::string> args = {"average", "0.3:50", "0.5:80", "0.4:120", "-0.1:13", "--method", method};
    std::vector<std::string> lineArgs = {"average", "--method", method};
    // The lines form is the same command with the pairs moved to standard input, so any difference
    // in the printed text comes from how the pairs are taken in.
    EXPECT_EQ(runWith(lineArgs, "0.3 50\n0.5 80\n0.4 120\n-0.1 13\n").out, runWith(args).out);
  }
}

TEST(CliAverage, OfNothingSaysSo) {
  // No input, or only empty lines, is not an average of zero pairs: it ends with the messages
  // status and one fixed message.
  for (const char* input : {"", "\n", "\n\n"}) {
    const Outcome result = runWith({"average"}, input);
    EXPECT_EQ(result.status, StatusMessages);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quenmar-cli: no \"R N\" pairs on standard input\n");
  }
}

// ---- Blanks around values ----

TEST(CliValues, TakeBlanksAroundRAndNAlike) {
  // Leading and trailing spaces and tabs around R or N, and spaces around the parts of an R:N
  // pair, must give the same output as the bare values.
  const std::string expected = runWith({"ci", "0.5", "50"}).out;
  EXPECT_EQ(runWith({"ci", " 0.5", "50"}).out, expected);
  EXPECT_EQ(runWith({"ci", "0.5", " 50"}).out, expected);
  EXPECT_EQ(runWith({"ci", "0.5\t", "50 "}).out, expected);
  EXPECT_EQ(runWith({"average", " 0.5: 50 "}).out, runWith({"average", "0.5:50"}).out);
}

// ---- A failed write ----

// A stream buffer that takes `room` characters and then refuses every write.
class FullBuffer : public std::streambuf {
 public:
  // room is how many characters are taken before every write fails; the write-failure test uses 0,
  // so the first character already fails.
  explicit FullBuffer(std::size_t room) : m_room(room) {}

 protected:
  // No put area is ever set, so each character the stream writes comes here one at a time.
  int_type overflow(int_type c) override {
    // Returning eof tells the ostream the write failed, and it puts the stream in an error state.
    if (m_room == 0) return traits_type::eof();
    --m_room;
    // not_eof returns c itself for a character and a value other than eof when c is eof, so a
    // flush request also succeeds while room lasts.
    return traits_type::not_eof(c);
  }

 private:
  // Goes down by one for each call taken while it is above zero, and never below zero.
  std::size_t m_room;
};

struct FullRow {
  const char* name;
  // The command line; its standard input is the line below, repeated.
  std::vector<std::string> args;
  std::string line;  // repeated as the input
  // The input blocks of 64 KiB read at most: a command of lines writes its
  // first answer at once, so it stops within the block of its first line.
  std::size_t blocks;
  friend void PrintTo(const FullRow& row, std::ostream* os) { *os << row.name; }
};

// A line of a command of lines, padded to 200 columns as a report prints
// it: a block holds 321 of them, fewer than the lines whose answers would
// fill a 64 KiB buffer (n's "29 .813942" is ten bytes), so answering on into
// the buffer after the failure reads block after block.
std::string padded(const std::string& line) { return line + std::string(200 - line.size(), ' ') + '\n'; }

class CliWriteFailure : public ::testing::TestWithParam<FullRow> {};

TEST_P(CliWriteFailure, StopsReadingAndSaysSoOnce) {
  const FullRow& row = GetParam();
  std::string input;
  while (input.size() < (std::size_t{4} << 20)) input += row.line;
  // The line is repeated to at least 4 MiB, 4 << 20 bytes, so reading on to the end would go far
  // past the allowed blocks.
  std::istringstream in(input);
  // With room 0, the first write to out already fails.
  FullBuffer full(0);
  std::ostream out(&full);
  std::ostringstream err;
  // run takes the streams directly, so the test can see both how far in was read and what went to
  // err.
  EXPECT_EQ(run(row.args, in, out, err), StatusFailure);
  const std::string failure = "quenmar-cli: the results could not be written\n";
  const std::string messages = err.str();
  // Checked first, so that the substr below cannot start before the beginning of the messages.
  ASSERT_GE(messages.size(), failure.size());
  EXPECT_EQ(messages.substr(messages.size() - failure.size()), failure) << "the failure is the last message";
  // find returns the first occurrence, so finding it at the very end shows the failure message
  // appears only once.
  EXPECT_EQ(messages.find(failure), messages.size() - failure.size()) << "and the only one of its kind";
  // Input is taken in blocks of 64 KiB and results go out in pieces of
  // 64 KiB, or each line's at once: the reading stopped within a block or
  // two of the failure instead of going on to the end.
  EXPECT_LE(static_cast<std::size_t>(in.tellg()), row.blocks << 16) << "read on after the failure";
  // Caps all messages at 101 × 120 = 12120 bytes, so rows whose every line makes a message, "1"
  // for r2z and "x" for z2r, must stop their messages soon after the write fails, not write one
  // for each line of the 4 MiB.
  EXPECT_LT(messages.size(), 101 * 120u) << "messages went on after the failure";
}

// Rows of short lines may read two blocks, 2 << 16 = 131072 bytes; the padded lines of test, power
// and n must stop within the first block, 65536 bytes.
INSTANTIATE_TEST_SUITE_P(
    Batches, CliWriteFailure,
    ::testing::Values(FullRow{"r2z_results", {"r2z"}, "0.5\n", 2}, FullRow{"r2z_range_messages", {"r2z"}, "1\n", 2},
                      FullRow{"z2r_bad_lines", {"z2r"}, "x\n", 2}, FullRow{"test_lines", {"test"}, padded("0.5 50"), 1},
                      FullRow{"power_lines", {"power"}, padded("0.3 85"), 1}, FullRow{"n_lines", {"n"}, padded("0.5"), 1}),
    RowName{});

// ---- At a terminal ----

struct PromptRow {
  const char* name;
  // The command line; where it gives values as arguments, standard input still holds lines, and no
  // prompt may appear for them.
  std::vector<std::string> args;
  std::string input;
  std::string prompt;  // empty where standard input is not read
  friend void PrintTo(const PromptRow& row, std::ostream* os) { *os << row.name; }
};

class CliPrompt : public ::testing::TestWithParam<PromptRow> {};

// Standard input at a terminal: a command that reads it says first what it
// awaits, and changes nothing else; from a file or a pipe it says nothing.
TEST_P(CliPrompt, SaysWhatItReadsOnlyAtATerminal) {
  const PromptRow& row = GetParam();
  // The reference run: runWith, as in every other test, is not at a terminal.
  const Outcome plain = runWith(row.args, row.input);
  std::istringstream in(row.input);
  std::ostringstream out;
  std::ostringstream err;
  // The fifth argument tells run that standard input is a terminal; status and standard output
  // must match the plain run.
  const int status = run(row.args, in, out, err, true);
  EXPECT_EQ(status, plain.status);
  EXPECT_EQ(out.str(), plain.out);
  const std::string prompt =
      row.prompt.empty() ? "" : "quenmar-cli: reading " + row.prompt + " from standard input, one a line; end with Ctrl+D\n";
  // The prompt, if any, comes first on standard error, followed by exactly what the plain run
  // wrote.
  EXPECT_EQ(err.str(), prompt + plain.err);
  // The plain run's messages hold no "reading", so a prompt written off a terminal would fail
  // here.
  EXPECT_EQ(plain.err.find("reading"), std::string::npos) << plain.err;
}

TEST(CliPrompt, SaysATableIsRead) {
  // A table is read whole rather than one value a line, so its prompt leaves out "one a line".
  std::istringstream in("x,y\n1,2\n2,3\n3,5\n4,4\n");
  std::ostringstream out;
  std::ostringstream err;
  run({"correlate"}, in, out, err, true);
  // rfind from position 0 only matches at the very start, so this checks that the prompt opens
  // standard error.
  EXPECT_EQ(err.str().rfind("quenmar-cli: reading a table from standard input; end with Ctrl+D\n", 0), 0u) << err.str();
  // The prompt changes nothing on standard output.
  EXPECT_EQ(out.str(), runWith({"correlate"}, "x,y\n1,2\n2,3\n3,5\n4,4\n").out);
}

// Commands that read values, pairs or dependent lines prompt even when the input is empty or holds
// wrong lines; given their values as arguments, refused with a usage error, or asked for help,
// they do not, though input is there. The prompt names what is read, "values of Z" for z2r and
// "\"N r12 r13 r23\" lines" for dependent.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliPrompt,
    ::testing::Values(PromptRow{"r2z_column", {"r2z"}, "0.5\nx\n", "values of R"},
                      PromptRow{"z2r_column", {"z2r", "--format", "csv"}, "1\n", "values of Z"},
                      PromptRow{"n_lines", {"n"}, "0.5\n", "values of R"},
                      PromptRow{"test_lines", {"test", "--rho0", "0.1"}, "0.5 50\n0.5\n", "\"R N\" pairs"},
                      PromptRow{"power_lines", {"power"}, "0.3 85\n", "\"R N\" pairs"},
                      PromptRow{"average_lines", {"average"}, "0.3 50\n0.5 80\n", "\"R N\" pairs"},
                      PromptRow{"average_of_nothing", {"average"}, "", "\"R N\" pairs"},
                      PromptRow{"dependent_lines", {"dependent"}, "103 .4 .5 .1\n", "\"N r12 r13 r23\" lines"},
                      PromptRow{"r2z_arguments", {"r2z", "0.5"}, "0.3\n", ""},
                      PromptRow{"n_argument", {"n", "0.5"}, "0.3\n", ""},
                      PromptRow{"test_arguments", {"test", "0.5", "50"}, "0.3 20\n", ""},
                      PromptRow{"average_arguments", {"average", "0.3:50"}, "0.5 80\n", ""},
                      PromptRow{"ci", {"ci", "0.5", "50"}, "", ""},
                      PromptRow{"usage_error", {"test", "--rho0"}, "", ""},
                      PromptRow{"help", {"r2z", "--help"}, "", ""}),
    RowName{});

// ---- The new commands print what the statistics give, with the masks ----

// The fields of an output line.
std::vector<std::string> fieldsOf(const std::string& line) {
  // Splits on any run of whitespace, so the count of fields is the count of printed values on the
  // line.
  std::vector<std::string> fields;
  std::istringstream words(line);
  std::string word;
  while (words >> word) fields.push_back(word);
  return fields;
}

// A printed field read back: six decimals, so within half a unit of the sixth.
void expectPrinted(const std::string& field, double value, const char* mask) {
  // Six decimals: "+0.549306" has 9 characters with its dot at index 2, and 9 − 2 = 7 counts the
  // dot and six digits.
  EXPECT_EQ(field.size() - field.find('.'), 7u) << field;
  // The sign is written for these values, "+" for zero too.
  EXPECT_EQ(field.front(), value < 0 ? '-' : '+') << field;
  // A tolerance just over half a unit of the sixth decimal, so a value rounded at exactly the half
  // still passes.
  EXPECT_NEAR(conversion::Val(field), value, 0.5000001e-6) << field;
  // The r mask leaves out a zero integer part, the z mask writes it.
  EXPECT_EQ(field[1] == '.', std::string(mask) == "r") << field << ": the mask";
}

void expectP(const std::string& field, double p) {
  // A p below .000001 is not rounded to ".000000" but written as "<.000001".
  if (p < 0.000001) {
    EXPECT_EQ(field, "<.000001");
    return;
  }
  // A p that rounds to 1 at six decimals, .9999995 or above, starts with "1" as in "1.000000"; any
  // other starts with the dot, as in ".080774", since p has no sign and no zero integer part.
  EXPECT_EQ(field.front(), p >= 0.9999995 ? '1' : '.') << field;
  EXPECT_NEAR(conversion::Val(field), p, 0.5000001e-6) << field;
}

TEST(CliNewCommands, TestPrintsTDfAndPOrZAndP) {
  // With no --rho0 the command prints the t test of a zero correlation: t, degrees of freedom and
  // p, here 50 − 2 = 48 degrees of freedom.
  const std::vector<std::string> t = fieldsOf(runWith({"test", "0.5", "50"}).out);
  ASSERT_EQ(t.size(), 3u);
  const TTest expected = testZeroCorrelation({0.5, 50}, Alternative::twoSided);
  expectPrinted(t[0], expected.t, "z");
  EXPECT_EQ(t[1], "48");
  expectP(t[2], expected.p);

  const std::vector<std::string> z =
      fieldsOf(runWith({"test", "-.3", "103", "--rho0", "-.5", "--alternative", "greater"}).out);
  // A --rho0 other than zero turns it into a z test of two fields, z and p.
  ASSERT_EQ(z.size(), 2u);
  const ZTest expectedZ = testCorrelation({-0.3, 103}, -0.5, Alternative::greater);
  expectPrinted(z[0], expectedZ.z, "z");
  expectP(z[1], expectedZ.p);
  // r = .99 with N = 1000 gives a p too small to print, so the third field is "<.000001".
  EXPECT_EQ(fieldsOf(runWith({"test", "0.99", "1000"}).out)[2], "<.000001");
}

TEST(CliNewCommands, TestAnswersEachLine) {
  // The empty second line, after a CRLF line end, is a wrong line here, unlike for average: it is
  // named with an empty quote, and the output keeps an empty line in its place between the two
  // answers.
  const Outcome lines = runWith({"test", "--rho0", "0.2"}, "0.5 50\r\n\n-0.3 103\n");
  EXPECT_EQ(lines.status, StatusMessages);
  EXPECT_EQ(lines.out, runWith({"test", "0.5", "50", "--rho0", "0.2"}).out + "\n" +
                           runWith({"test", "-0.3", "103", "--rho0", "0.2"}).out);
  EXPECT_EQ(lines.err, "quenmar-cli: line 2: not a pair \"R N\": \"\"\n");
}

TEST(CliNewCommands, RandomAveragePrintsTheHeterogeneity) {
  // Five samples whose Ns add to 40 + 90 + 25 + 400 + 60 = 615.
  const std::vector<Sample> samples = {{0.5, 40}, {0.6, 90}, {0.4, 25}, {0.2, 400}, {0.7, 60}};
  const std::vector<std::string> f =
      fieldsOf(runWith({"average", "--random", "0.5:40", "0.6:90", "0.4:25", "0.2:400", "0.7:60"}).out);
  // Nine fields: r with its bounds, the total N, Q, its degrees of freedom (5 − 1 = 4), the p of
  // Q, I² and τ².
  ASSERT_EQ(f.size(), 9u);
  // --random without --method is compared with the DerSimonian–Laird estimate at the 0.95 level.
  const statistics::MetaAnalysis expected =
      randomEffectsAverage(samples, statistics::AverageMethod::dersimonianLaird, 0.95);
  expectPrinted(f[0], expected.r, "r");
  expectPrinted(f[1], expected.interval.lower, "r");
  expectPrinted(f[2], expected.interval.upper, "r");
  EXPECT_EQ(f[3], "615");
  expectPrinted(f[4], expected.q, "z");
  EXPECT_EQ(f[5], "4");
  expectP(f[6], *expected.pQ);
  // I² and τ² are printed with the z mask, keeping the zero integer part.
  expectPrinted(f[7], *expected.iSquared, "z");
  expectPrinted(f[8], *expected.tauSquared, "z");
}

TEST(CliNewCommands, DependentTellsTheTestByTheCorrelationsGiven) {
  const std::vector<std::string> t =
      fieldsOf(runWith({"dependent", "100", "--r13", ".4", "--r23", ".5", "--r12", ".3"}).out);
  // Given r12, r13 and r23 in any order, the design shares variable 1 and the command prints
  // Williams's t: t, df 100 − 3 = 97, and p.
  ASSERT_EQ(t.size(), 3u);
  const TTest williams = *williamsT(0.3, 0.4, 0.5, 100, Alternative::twoSided);
  expectPrinted(t[0], williams.t, "z");
  EXPECT_EQ(t[1], "97");
  expectP(t[2], williams.p);

  // All six correlations make the design with no shared variable, answered with Steiger's z and
  // its p under the less alternative.
  const std::vector<std::string> z =
      fieldsOf(runWith({"dependent", "103", "--r12", ".5", "--r34", ".6", "--r13", ".8", "--r14", ".5", "--r23", ".5",
                        "--r24", ".7", "--alternative", "less"})
                   .out);
  ASSERT_EQ(z.size(), 2u);
  const ZTest steiger = *steigerZ({0.5, 0.6, 0.8, 0.5, 0.5, 0.7}, 103, Alternative::less);
  expectPrinted(z[0], steiger.z, "z");
  expectP(z[1], steiger.p);
  // A negative correlation after an option, written without its zero.
  EXPECT_EQ(runWith({"dependent", "100", "--r12", "-.3", "--r13", ".4", "--r23", "-.5"}).status, StatusClean);
}

TEST(CliNewCommands, PowerAndNAgree) {
  // Compared with the library's power at alpha .05, two-sided and exact, so these are what the
  // bare command uses.
  const std::vector<std::string> p = fieldsOf(runWith({"power", "0.3", "84"}).out);
  ASSERT_EQ(p.size(), 1u);
  expectP(p[0], power(0.3, 84, 0.05, Alternative::twoSided, statistics::PowerMethod::exact));
  // n prints N and the power reached there: for .3 it gives 84, and the power it prints matches
  // power's text for 84 exactly.
  const std::vector<std::string> n = fieldsOf(runWith({"n", "0.3"}).out);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0], "84");
  EXPECT_EQ(n[1], p[0]);
  // With --power .9 and --alpha .01, the N printed must match sampleSizeFor's for the same
  // settings.
  const Outcome strict = runWith({"n", "-.4", "--power", "0.9", "--alpha", "0.01"});
  const SampleSize size =
      *sampleSizeFor(-0.4, 0.9, 0.01, Alternative::twoSided, statistics::PowerMethod::exact);
  EXPECT_EQ(fieldsOf(strict.out)[0], std::to_string(size.n));
  // Lines give the answers joined with no empty line between, since every line here is valid.
  const Outcome lines = runWith({"power", "--alpha", "0.01"}, "0.3 85\n-0.4 30\n");
  EXPECT_EQ(lines.out, runWith({"power", "0.3", "85", "--alpha", "0.01"}).out +
                           runWith({"power", "-0.4", "30", "--alpha", "0.01"}).out);
}

// ---- Help, version, manual ----

// correlate reads a file named on the command line as it reads standard
// input, to the last byte (a CRLF table without a final line end).
TEST(CliCorrelate, ReadsTheFileNamedAsStandardInput) {
  // One table with a UTF-8 byte order mark, quoted names, semicolons between fields, commas as
  // decimal points, CRLF line ends and no final line end.
  const std::string table = "\xEF\xBB\xBF\"a\";\"b\"\r\n1,5;2\r\n2;3,5\r\n4;4\r\n5,5;7";
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "quenmar-correlate-test.csv";
  {
    // Binary mode writes the CRLF bytes as they are on every platform.
    std::ofstream out(file, std::ios::binary);
    out << table;
  }
  const std::vector<std::string> options = {"--decimal", ",", "--format", "json"};
  std::vector<std::string> named = {"correlate", file.string()};
  named.insert(named.end(), options.begin(), options.end());
  std::vector<std::string> piped = {"correlate"};
  piped.insert(piped.end(), options.begin(), options.end());
  const Outcome fromFile = runWith(named);
  const Outcome fromInput = runWith(piped, table);
  // The file is removed as soon as both runs are done, before any check.
  std::filesystem::remove(file);
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  // The file named on the command line must give, byte for byte, what the same bytes piped in
  // give.
  EXPECT_EQ(fromFile.out, fromInput.out);
  // R: cor(c(1.5, 2, 4, 5.5), c(2, 3.5, 4, 7)) = 0.935375728794
  EXPECT_NE(fromFile.out.find("\"x\":\"a\",\"y\":\"b\",\"covariates\":null,\"n\":4,\"n_dropped\":0,\"r\":0.93537572879"), std::string::npos)
      << fromFile.out;
}

TEST(CliHelp, DescribesEveryCommand) {
  // The program's help must name every command, the --version option and the exit-status section.
  const Outcome main = runWith({"--help"});
  EXPECT_EQ(main.status, StatusClean);
  EXPECT_EQ(main.err, "");
  for (const char* command :
       {"r2z", "z2r", "ci", "compare", "average", "test", "dependent", "power", "n", "effect", "alpha", "compare-power", "compare-n", "compare-effect", "compare-alpha", "dependent-power", "dependent-n", "dependent-effect", "dependent-alpha", "--version", "Exit status"}) {
    EXPECT_NE(main.out.find(command), std::string::npos) << command;
  }
  // Each command's help, asked for with --help or -h, names its own options and special outputs
  // such as "<.000001".
  EXPECT_NE(runWith({"average", "--help"}).out.find("Fixed-effect average"), std::string::npos);
  EXPECT_NE(runWith({"ci", "-h"}).out.find("--level"), std::string::npos);
  EXPECT_NE(runWith({"compare", "--help"}).out.find("<.000001"), std::string::npos);
  EXPECT_NE(runWith({"average", "--help"}).out.find("--random"), std::string::npos);
  EXPECT_NE(runWith({"dependent", "--help"}).out.find("--r34"), std::string::npos);
  EXPECT_NE(runWith({"n", "--help"}).out.find("--power"), std::string::npos);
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
  // Names are kept in the order they appear; a comma splits "-h,--help" into two.
  std::vector<std::string> names;
  std::istringstream lines(help);
  std::string line;
  // Stops at the exit-status section, whose indented lines are statuses and not commands or
  // options.
  while (std::getline(lines, line) && line.rfind("Exit status:", 0) != 0) {
    const std::size_t first = line.find_first_not_of(' ');
    // Skips unindented lines such as headings, empty or blank lines, and lines of the other kind:
    // with dash only lines starting with "-", without it only the others.
    if (first == 0 || first == std::string::npos || (line[first] == '-') != dash) continue;
    // Takes the text from the first non-space to the next space; with no later space, npos − first
    // is huge and substr takes the rest of the line.
    std::istringstream word(line.substr(first, line.find(' ', first) - first));
    std::string name;
    while (std::getline(word, name, ',')) names.push_back(name);
  }
  return names;
}

// The manual's commands and options are filled in from the table: every
// command and option the help offers must be in it, and it carries the
// identity's version.
TEST(CliManual, DocumentsWhatTheHelpOffers) {
  // The manual's path comes from the QUENMAR_CLI_MANUAL macro, fixed when the test is compiled.
  std::ifstream file(QUENMAR_CLI_MANUAL);
  ASSERT_TRUE(file) << QUENMAR_CLI_MANUAL;
  std::string manual(std::istreambuf_iterator<char>(file), {});
  // roff writes a minus sign as "\-".
  for (std::size_t at = manual.find("\\-"); at != std::string::npos; at = manual.find("\\-", at)) manual.erase(at, 1);
  // The manual must carry the identity's short version in quotes after "Quenmar".
  EXPECT_NE(manual.find(std::string("\"Quenmar ") + quenmar::identity::shortVersion + "\""), std::string::npos);

  const std::string help = runWith({"--help"}).out;
  const std::vector<std::string> commands = listedIn(help, false);
  // The help lists as many commands as the statistics commands table holds.
  EXPECT_EQ(commands.size(), statistics::commands().size()) << help;
  std::vector<std::string> options = listedIn(help, true);
  for (const std::string& command : commands) {
    // Each command must open an entry of the manual written ".BI \"command ".
    EXPECT_NE(manual.find(".BI \"" + command + " "), std::string::npos) << command;
    // Each command's own options join the program's.
    for (const std::string& option : listedIn(runWith({command, "--help"}).out, true)) options.push_back(option);
  }
  // At least three options, so a help text whose options are not found cannot pass the check below
  // with an empty list.
  EXPECT_GE(options.size(), 3u);
  // A plain substring search in the manual with its minus escapes gone, so "--level" matches.
  for (const std::string& option : options) EXPECT_NE(manual.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace cli

namespace cli {
namespace {

// ---- The exit statuses, written once ----

TEST(CliExitStatuses, TheHelpTheManualAndTheReadmeSayWhatTheTableSays) {
  // The minus escapes are removed as in the manual test above, so statuses and meanings compare as
  // plain text.
  std::ifstream manualFile(QUENMAR_CLI_MANUAL);
  std::string manual(std::istreambuf_iterator<char>(manualFile), {});
  for (std::size_t at = manual.find("\\-"); at != std::string::npos; at = manual.find("\\-", at)) manual.erase(at, 1);
  std::ifstream readmeFile(QUENMAR_README);
  ASSERT_TRUE(readmeFile) << QUENMAR_README;
  std::string readme(std::istreambuf_iterator<char>(readmeFile), {});
  // The status list is read from test's help.
  const std::string help = runWith({"test", "--help"}).out;
  // Help, manual and README must each show every entry of the status table.
  for (const ExitStatus& status : ExitStatuses) {
    const std::string meaning(status.meaning);
    // The help writes the number, two spaces and the meaning.
    EXPECT_NE(help.find(std::to_string(status.status) + "  " + meaning), std::string::npos) << meaning;
    // The manual begins the meaning with a capital.
    const char capital = static_cast<char>(std::toupper(static_cast<unsigned char>(meaning.front())));
    // The manual writes ".B" and the number, then on the next line the meaning with its capital.
    EXPECT_NE(manual.find(".B " + std::to_string(status.status) + "\n" + capital + meaning.substr(1)),
              std::string::npos)
        << meaning;
    // The README writes the number, one space and the meaning.
    EXPECT_NE(readme.find(std::to_string(status.status) + " " + meaning), std::string::npos)
        << "README, status " << status.status << ": " << meaning;
  }
}

// The README's table of the results' names has a row for every command,
// its columns in the order the data forms write them.
TEST(CliResultNames, TheReadmeListsEachCommandsColumns) {
  std::ifstream readmeFile(QUENMAR_README);
  ASSERT_TRUE(readmeFile) << QUENMAR_README;
  const std::string readme(std::istreambuf_iterator<char>(readmeFile), {});
  // For each command in the statistics table, a README row of this shape must exist.
  for (const statistics::Command& command : statistics::commands()) {
    // A command named c with columns a and b gives "| `c` | `a b` |" and a line end.
    std::string row = "| `" + std::string(command.name) + "` | `";
    for (const statistics::Column& column : command.columns) {
      // Comparing addresses finds the last column, which closes the code span and the row; every
      // other column is followed by a space.
      row += std::string(column.name) + (&column == &command.columns.back() ? "` |\n" : " ");
    }
    EXPECT_NE(readme.find(row), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace cli

namespace cli {
namespace {

using conversion::testing::RowName;
using testing::Outcome;
using testing::runWith;

// ---- Lines of a table ----

// A line of standard input is the same call as its fields given as
// arguments: spaces, tabs, commas or semicolons between them, a header
// naming the columns in any order and case, a design told by its fields.
struct LineFileRow {
  const char* name;
  std::vector<std::string> options;  // after the command, for both ways
  // Standard input for the lines run; its first line may be a header.
  std::string input;
  // The arguments each line stands for; empty for a header, whose place
  // the text form keeps with an empty line.
  std::vector<std::vector<std::string>> calls;
  friend void PrintTo(const LineFileRow& row, std::ostream* os) { *os << row.name; }
};

class CliLineFiles : public ::testing::TestWithParam<LineFileRow> {};

// For each form, the expected text joins one run for each call, with the call's values given as
// arguments.
TEST_P(CliLineFiles, AnswerEachLineAsItsArguments) {
  const LineFileRow& row = GetParam();
  // Text keeps an empty line for a header; TSV writes its own header line once.
  for (const std::string form : {"text", "tsv"}) {
    std::vector<std::string> options = row.options;
    options.insert(options.end(), {"--format", form});
    std::string expected;
    bool headerDone = false;
    for (const std::vector<std::string>& call : row.calls) {
      if (call.empty()) {
        // In text form a header line of the input is answered with an empty line.
        if (form == "text") expected += '\n';
        continue;
      }
      // The command stays first, the call's values follow, and the other options end the line:
      // options {"ci", "--format", "tsv"} with call {"0.5", "50"} give "ci 0.5 50 --format tsv".
      std::vector<std::string> args = {options.front()};
      args.insert(args.end(), call.begin(), call.end());
      args.insert(args.end(), options.begin() + 1, options.end());
      std::string out = runWith(args).out;
      // One header in TSV, before the first row.
      if (form == "tsv" && headerDone) out.erase(0, out.find('\n') + 1);
      // Set only after a real call, since a header in the input stands for no line of TSV output.
      headerDone = true;
      expected += out;
    }
    // The whole input goes to the command, with only the options as arguments.
    const Outcome lines = runWith(options, row.input);
    EXPECT_EQ(lines.err, "") << form;
    EXPECT_EQ(lines.status, StatusClean) << form;
    EXPECT_EQ(lines.out, expected) << form;
  }
}

// Headers are taken in any case and order, fields are split on spaces, tabs, commas or semicolons,
// mixed even within one input, and dependent tells the design by the count of fields: four are N,
// r12, r13 and r23; seven are N and the six correlations of the design with no shared variable.
INSTANTIATE_TEST_SUITE_P(
    Tables, CliLineFiles,
    ::testing::Values(
        LineFileRow{"ci_csv_with_header", {"ci"}, "r,n\r\n0.5,50\r\n-0.3;103\r\n", {{}, {"0.5", "50"}, {"-0.3", "103"}}},
        LineFileRow{"compare_header_in_another_order",
                    {"compare", "--alternative", "greater"},
                    "N1\tR1\tn2\tr2\n100\t0.5\t120\t0.3\n",
                    {{}, {"0.5", "100", "0.3", "120"}}},
        LineFileRow{"compare_without_header", {"compare"}, "0.5 100 0.3 120\n.6, 28, 0, 28\n",
                    {{"0.5", "100", "0.3", "120"}, {".6", "28", "0", "28"}}},
        LineFileRow{"dependent_each_design",
                    {"dependent"},
                    "103 .4 .5 .1\n103,.5,.6,.8,.5,.5,.7\n",
                    {{"103", "--r12", ".4", "--r13", ".5", "--r23", ".1"},
                     {"103", "--r12", ".5", "--r34", ".6", "--r13", ".8", "--r14", ".5", "--r23", ".5", "--r24", ".7"}}},
        LineFileRow{"dependent_header_names_the_design",
                    {"dependent"},
                    "n,r12,r34,r13,r14,r23,r24\n103,.5,.6,.8,.5,.5,.7\n",
                    {{}, {"103", "--r12", ".5", "--r34", ".6", "--r13", ".8", "--r14", ".5", "--r23", ".5", "--r24", ".7"}}},
        LineFileRow{"dependent_every_method_of_each_design",
                    {"dependent", "--method", "all", "--alternative", "less"},
                    "103 .4 .5 .1\n103,.5,.6,.8,.5,.5,.7\n",
                    {{"103", "--r12", ".4", "--r13", ".5", "--r23", ".1"},
                     {"103", "--r12", ".5", "--r34", ".6", "--r13", ".8", "--r14", ".5", "--r23", ".5", "--r24", ".7"}}},
        LineFileRow{"test_header", {"test", "--rho0", "0.2"}, "R N\n0.5 50\n", {{}, {"0.5", "50", "--rho0", "0.2"}}},
        LineFileRow{"n_header", {"n", "--method", "approx"}, "r\n0.3\n", {{}, {"0.3", "--method", "approx"}}}),
    RowName{});

// The window shows its message after converting the smallest r, whose z
// written with six decimals gives back an r below .000001: the message says
// so, not that |r| is above .999999.
TEST(CliRangeMessages, SayWhichEndOfTheRange) {
  // -0.000001 is converted and printed, yet the messages status is set and standard error explains
  // what the window shows for it.
  const Outcome small = runWith({"r2z", "-0.000001"});
  EXPECT_EQ(small.out, "-0.000001\n");
  EXPECT_EQ(small.status, StatusMessages);
  EXPECT_EQ(small.err,
            "quenmar-cli: value 1: converted, but the z written gives back an r below .000001 in size, where the "
            "window shows \"r values must range from -1.00 to +1.00\"\n");
  // .9999995 leaves |r| above .999999, the other end of the range.
  const Outcome large = runWith({"r2z", "0.9999995"});
  EXPECT_EQ(large.status, StatusMessages);
  EXPECT_EQ(large.err,
            "quenmar-cli: value 1: converted, but |r| is above .999999, where the window shows \"r values must "
            "range from -1.00 to +1.00\"\n");
}

TEST(CliLineFiles, AverageTakesAHeaderAndCsvLines) {
  // A header and comma, semicolon and space separators in one input give, under REML, what the
  // pairs as arguments give.
  const Outcome lines = runWith({"average", "--method", "REML"}, "r,n\n0.3,50\n0.5;80\n0.4 120\n");
  EXPECT_EQ(lines.err, "");
  EXPECT_EQ(lines.out, runWith({"average", "--method", "REML", "0.3:50", "0.5:80", "0.4:120"}).out);
}

TEST(CliLineFiles, WordsThatNameNoColumnAreWrongValues) {
  const Outcome lines = runWith({"ci"}, "r,x\n0.5,50\n");
  EXPECT_EQ(lines.status, StatusMessages);
  EXPECT_EQ(lines.out, "\n" + runWith({"ci", "0.5", "50"}).out);
  EXPECT_EQ(lines.err, "quenmar-cli: line 1: R is not a correlation between -1 and 1 (both excluded): \"r,x\"\n");
}

}  // namespace
}  // namespace cli
