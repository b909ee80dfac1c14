// The real quenmar-cli as a separate process: exit statuses, and results and
// messages on their own streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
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
  long peakKilobytes = 0;  // the largest resident set of the process
};

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Runs the binary with `args`, `input` on its standard input, and the two
// output streams in separate files, which no pipe buffer can block.
Outcome runProcess(const std::vector<std::string>& args, const std::string& input,
                   const std::vector<std::string>& extraEnvironment = {});

std::string temporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string directory = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quenmar-cli-test-XXXXXX";
  if (mkdtemp(directory.data()) == nullptr) return {};
  return directory;
}

// The same with standard input from the file `inPath`, which it removes.
Outcome runProcessOnFile(const std::vector<std::string>& args, const std::string& directory, const std::string& inPath,
                         const std::vector<std::string>& extraEnvironment = {}) {
  const std::string outPath = directory + "/out", errPath = directory + "/err";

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
  rusage usage{};
  if (spawned == 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  outcome.peakKilobytes = usage.ru_maxrss;
  outcome.out = readFile(outPath);
  outcome.err = readFile(errPath);
  for (const std::string& path : {inPath, outPath, errPath}) unlink(path.c_str());
  rmdir(directory.c_str());
  return outcome;
}

Outcome runProcess(const std::vector<std::string>& args, const std::string& input,
                   const std::vector<std::string>& extraEnvironment) {
  const std::string directory = temporaryDirectory();
  if (directory.empty()) return {};
  const std::string inPath = directory + "/in";
  std::ofstream(inPath, std::ios::binary) << input;
  return runProcessOnFile(args, directory, inPath, extraEnvironment);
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
        ProcessRow{"byte_order_mark_of_a_windows_editor",
                   {"r2z"},
                   "\xef\xbb\xbf" "0.5\r\n-.3\r\n",
                   0,
                   "+0.549306\n-0.309520\n",
                   ""},
        ProcessRow{"result_and_message",
                   {"z2r", "0"},
                   "",
                   1,
                   "+.000000\n",
                   "quenmar-cli: value 1: converted, but |r| is below .000001 before rounding, where the window shows \"r values "
                   "must range from -1.00 to +1.00\"\n"},
        ProcessRow{"compare", {"compare", "0.5", "100", "0.3", "120"}, "", 0, "+1.746211 .080774\n", ""},
        ProcessRow{"value_error", {"ci", "0.5", "2"}, "", 1, "", "quenmar-cli: N: not an integer above 3: \"2\"\n"},
        ProcessRow{"usage_error", {"ci", "0.5"}, "", 2, "", "quenmar-cli: N is required\n*"},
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

// ---- A failed write ends the run at once ----

struct EndlessOutcome {
  int status = -1;
  std::string err;
  std::uint64_t bytesTaken = 0;  // of the endless input, before the program let go of it
  bool timedOut = false;
};

// Runs the binary with an endless standard input (`line` written again and
// again through a pipe) and standard output on `outFd`. A program that does
// not end within 20 seconds is killed, so a regression fails instead of
// hanging the suite.
EndlessOutcome runOnEndlessInput(const std::vector<std::string>& args, const std::string& line, int outFd) {
  // Writes into a pipe whose reader has gone give EPIPE here, not a signal;
  // the child inherits the ignored SIGPIPE, as under `trap '' PIPE`.
  std::signal(SIGPIPE, SIG_IGN);
  EndlessOutcome outcome;
  int input[2];
  if (pipe(input) != 0) return outcome;
  const char* tmp = std::getenv("TMPDIR");
  std::string errPath = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quenmar-cli-err-XXXXXX";
  const int errFd = mkstemp(errPath.data());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  std::vector<std::string> words = {QUENMAR_CLI_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, QUENMAR_CLI_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  if (spawned != 0) return outcome;

  fcntl(input[1], F_SETFL, O_NONBLOCK);
  std::string chunk;
  while (chunk.size() < 65536) chunk += line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  bool ended = false;
  while (!ended) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      outcome.timedOut = true;
      waitpid(pid, &status, 0);
      break;
    }
    pollfd writable{input[1], POLLOUT, 0};
    if (poll(&writable, 1, 50) > 0) {
      const ssize_t written = write(input[1], chunk.data(), chunk.size());
      if (written > 0) outcome.bytesTaken += static_cast<std::uint64_t>(written);
      // EPIPE: the program closed its input by ending.
      if (written < 0 && errno != EAGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  close(input[1]);
  if (ended && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  outcome.err = readFile(errPath);
  close(errFd);
  unlink(errPath.c_str());
  return outcome;
}

struct EndlessRow {
  const char* name;
  std::vector<std::string> args;
  std::string line;
  friend void PrintTo(const EndlessRow& row, std::ostream* os) { *os << row.name; }
};

class CliWriteFailure : public ::testing::TestWithParam<EndlessRow> {};

void expectStoppedAtOnce(const EndlessOutcome& outcome) {
  EXPECT_FALSE(outcome.timedOut) << "still reading after 20 seconds";
  EXPECT_EQ(outcome.status, 3);
  // One message, and none of the range messages of lines after the failure.
  const std::string failure = "quenmar-cli: the results could not be written\n";
  ASSERT_GE(outcome.err.size(), failure.size()) << outcome.err;
  EXPECT_EQ(outcome.err.find(failure), outcome.err.size() - failure.size()) << outcome.err.substr(0, 300);
  EXPECT_LT(outcome.err.size(), 100 * failure.size()) << "messages went on after the failure";
  // What the pipe and the program's own buffer hold, not the whole stream.
  EXPECT_LT(outcome.bytesTaken, 4u << 20) << "read on after the failure";
}

TEST_P(CliWriteFailure, ToAFullDeviceEndsAtOnce) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  expectStoppedAtOnce(runOnEndlessInput(GetParam().args, GetParam().line, full));
  close(full);
}

TEST_P(CliWriteFailure, ToAClosedPipeEndsAtOnce) {
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  close(output[0]);  // the reader has gone, like `head -1` after its line
  expectStoppedAtOnce(runOnEndlessInput(GetParam().args, GetParam().line, output[1]));
  close(output[1]);
}

INSTANTIATE_TEST_SUITE_P(Batches, CliWriteFailure,
                         ::testing::Values(EndlessRow{"r2z", {"r2z"}, "0.5\n"},
                                           EndlessRow{"r2z_range_messages", {"r2z"}, "1\n"},
                                           EndlessRow{"test", {"test"}, "0.5 50\n"}, EndlessRow{"n", {"n"}, "0.5\n"}),
                         RowName{});

// ---- The average of a long stream ----

// The average keeps running sums, not the pairs: its memory does not grow
// with the stream. Three million pairs kept would take 48 MB and more.
TEST(CliProcess, AveragesALongStreamInConstantMemory) {
  // Written to the file line by line: a child starts with the memory of its
  // parent counted, which must not hold the stream either.
  const std::string directory = temporaryDirectory();
  ASSERT_FALSE(directory.empty());
  const std::string inPath = directory + "/in";
  {
    std::ofstream file(inPath, std::ios::binary);
    for (int i = 0; i < 3'000'000; ++i) file << "0.5 50\n";
  }
  const Outcome outcome = runProcessOnFile({"average"}, directory, inPath);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out.substr(0, 8), "+.500000");
  EXPECT_LT(outcome.peakKilobytes, QUENMAR_CLI_MEMORY_KB) << "kB at the peak";
  std::cout << "peak resident set: " << outcome.peakKilobytes << " kB\n";
}

}  // namespace
