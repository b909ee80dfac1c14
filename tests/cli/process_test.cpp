// The real quenmar-cli as a separate process: exit statuses, and results and
// messages on their own streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "quenmar/identity.h"
#include "tests/conversion/row_name.h"

extern char** environ;

namespace {

using conversion::testing::RowName;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Runs the binary with `args`, `input` on its standard input, and the two
// output streams in separate files, which no pipe buffer can block.
Outcome runProcess(const std::vector<std::string>& args, const std::string& input,
                   const std::vector<std::string>& extraEnvironment = {}) {
  const char* tmp = std::getenv("TMPDIR");
  std::string directory = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quenmar-cli-test-XXXXXX";
  if (mkdtemp(directory.data()) == nullptr) return {};
  const std::string inPath = directory + "/in", outPath = directory + "/out", errPath = directory + "/err";
  std::ofstream(inPath, std::ios::binary) << input;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> words = {QUENMAR_CLI_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = extraEnvironment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  Outcome outcome;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, QUENMAR_CLI_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  outcome.out = readFile(outPath);
  outcome.err = readFile(errPath);
  for (const std::string& path : {inPath, outPath, errPath}) unlink(path.c_str());
  rmdir(directory.c_str());
  return outcome;
}

struct ProcessRow {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;
  std::string err;  // exactly, or with a trailing "*" its beginning
  friend void PrintTo(const ProcessRow& row, std::ostream* os) { *os << row.name; }
};

class CliProcess : public ::testing::TestWithParam<ProcessRow> {};

TEST_P(CliProcess, ExitsWithItsStatusAndSeparatesTheStreams) {
  const ProcessRow& row = GetParam();
  const Outcome outcome = runProcess(row.args, row.input);
  EXPECT_EQ(outcome.status, row.status);
  EXPECT_EQ(outcome.out, row.out);
  if (!row.err.empty() && row.err.back() == '*') {
    EXPECT_EQ(outcome.err.rfind(row.err.substr(0, row.err.size() - 1), 0), 0u) << outcome.err;
  } else {
    EXPECT_EQ(outcome.err, row.err);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliProcess,
    ::testing::Values(
        ProcessRow{"clean_value", {"z2r", "0.549306"}, "", 0, "+.500000\n", ""},
        ProcessRow{"clean_column", {"r2z"}, "0.5\n-.3\n", 0, "+0.549306\n-0.309520\n", ""},
        ProcessRow{"column_with_bad_lines",
                   {"r2z"},
                   "0.5\n0,5\n1\n0.25",
                   1,
                   "+0.549306\n\n\n+0.255413\n",
                   "quenmar-cli: line 2: not a decimal number: \"0,5\"\n"
                   "quenmar-cli: line 3: r values must range from -1.00 to +1.00\n"},
        ProcessRow{"result_and_message",
                   {"z2r", "0"},
                   "",
                   1,
                   "+.000000\n",
                   "quenmar-cli: value 1: r values must range from -1.00 to +1.00\n"},
        ProcessRow{"compare", {"compare", "0.5", "100", "0.3", "120"}, "", 0, "+1.746211 .080774\n", ""},
        ProcessRow{"usage_error", {"ci", "0.5", "2"}, "", 2, "", "quenmar-cli: N: not an integer above 3: \"2\"\n*"},
        ProcessRow{"no_command", {}, "", 2, "", "quenmar-cli: *"},
        ProcessRow{"version",
                   {"--version"},
                   "",
                   0,
                   std::string("quenmar-cli (Quenmar) ") + quenmar::identity::shortVersion + "\n" +
                       quenmar::identity::copyrightLine + "\n",
                   ""}),
    RowName{});

// A comma-decimal locale changes nothing: the full stop is read and written.
TEST(CliProcess, IgnoresTheLocale) {
  const Outcome outcome = runProcess({"r2z"}, "0.5\n0,5\n", {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "+0.549306\n\n");
}

// A long column comes back with exactly one line for each.
TEST(CliProcess, KeepsALongColumnAligned) {
  std::string input;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    input += i % 7 == 3 ? "x\n" : "0.5\n";
    expected += i % 7 == 3 ? "\n" : "+0.549306\n";
  }
  const Outcome outcome = runProcess({"r2z"}, input);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, expected);
  EXPECT_EQ(outcome.err.find("line 4: not a decimal number: \"x\"\n"), 13u);
}

}  // namespace
