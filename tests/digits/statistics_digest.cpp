// The statistics sweep: thousands of requests of every command of the
// statistics view, their answers (every value's texts, the sentence, the
// TSV, the pictures) folded into one FNV-1a digest. The page's WebAssembly
// and quenmar-cli's native build must print the same digest: every text the
// page shows is quenmar-cli's, digit for digit.
#include <cstdint>
#include <cstdio>
#include <string>

#include "statistics/request.h"
#include "tests/digits/sweep.h"

namespace {

// A small generator of its own, so that every platform makes the same
// requests (the standard library's distributions may differ).
class Generator {
 public:
  std::uint64_t next() {
    m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return m_state >> 33;
  }
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
  // A correlation as typed: a sign, then up to six decimals, within (-1, 1).
  std::string correlation() {
    std::string text = below(4) == 0 ? "-0." : "0.";
    const std::uint64_t digits = 1 + below(6);
    for (std::uint64_t i = 0; i < digits; ++i) text += static_cast<char>('0' + below(10));
    return text;
  }
  std::string size(std::uint64_t from, std::uint64_t span) { return std::to_string(from + below(span)); }

 private:
  std::uint64_t m_state = 20261214;
};

}  // namespace

// With an argument, every request and its answer too, one a line: where two
// platforms differ, a diff of the two listings shows the text.
int main(int argc, char**) {
  Generator g;
  digits::Digest digest;
  const statistics::plots::Size size{640, 16};
  const bool listing = argc > 1;
  const auto answer = [&](const std::string& request, const std::string& table = {}) {
    const std::string text = statistics::answerJson(request, size, table);
    digest.written(0.0, {}, text);
    if (listing) std::fputs((request + "\n" + text + "\n").c_str(), stdout);
  };
  // One draw a statement: the operands of + are evaluated in no set order,
  // and compilers differ.
  const char* levels[] = {"0.8", "0.9", "0.95", "0.99", "0.999"};
  const char* alternatives[] = {"two-sided", "less", "greater"};
  const char* methods[] = {"fixed", "DL", "REML"};
  const char* sharingTests[] = {"pearson-filon", "hotelling", "williams", "olkin", "dunn-clark",
                                "hendrickson", "steiger", "meng", "hittner", "zou"};
  const char* separateTests[] = {"pearson-filon", "dunn-clark", "steiger", "raghunathan", "silver", "zou"};
  for (int i = 0; i < 600; ++i) {
    std::string ci = "ci?R=" + g.correlation();
    ci += "&N=" + g.size(4, 100000);
    ci += std::string("&level=") + levels[g.below(5)];
    answer(ci);
    std::string test = "test?R=" + g.correlation();
    test += "&N=" + g.size(3, 5000);
    test += "&rho0=";
    test += g.below(2) ? g.correlation() : std::string("0");
    test += std::string("&alternative=") + alternatives[g.below(3)];
    answer(test);
    std::string compare = "compare?R1=" + g.correlation();
    compare += "&N1=" + g.size(4, 3000);
    compare += "&R2=" + g.correlation();
    compare += "&N2=" + g.size(4, 3000);
    compare += std::string("&level=") + levels[g.below(5)];
    answer(compare);
    std::string dependent = "dependent?N=" + g.size(4, 1000);
    for (const char* name : {"&r12=", "&r13=", "&r23="}) dependent += name + g.correlation();
    const bool separate = g.below(2) == 0;
    if (separate) {
      for (const char* name : {"&r34=", "&r14=", "&r24="}) dependent += name + g.correlation();
    }
    dependent += std::string("&alternative=") + alternatives[g.below(3)];
    // Each test of the design, or its default.
    const std::uint64_t chosen = g.below(separate ? 7 : 11);
    if (chosen > 0) dependent += std::string("&method=") + (separate ? separateTests : sharingTests)[chosen - 1];
    answer(dependent);
  }
  for (int i = 0; i < 200; ++i) {
    std::string average = std::string("average?method=") + methods[g.below(3)];
    average += std::string("&level=") + levels[g.below(5)];
    const std::uint64_t k = 1 + g.below(12);
    for (std::uint64_t study = 0; study < k; ++study) {
      average += "&study=" + g.correlation();
      average += ":" + g.size(4, 2000);
    }
    answer(average);
  }
  for (int i = 0; i < 60; ++i) {
    const std::string alpha = g.below(2) ? "0.05" : "0.01";
    const std::string method = g.below(2) ? "exact" : "approx";
    std::string power = "power?R=" + g.correlation();
    power += "&N=" + g.size(4, 2000);
    power += "&alpha=" + alpha;
    power += std::string("&alternative=") + alternatives[g.below(3)];
    answer(power + "&method=" + method);
    // The sample size of a correlation not too small, so that the curve ends soon.
    std::string n = "n?R=0." + std::to_string(1 + g.below(9));
    n += std::to_string(g.below(10));
    answer(n + "&power=0.8&alpha=" + alpha + "&method=" + method);
  }
  // correlate's tables, of a few pairs to many more than the scatter plot
  // draws as points; a value a line, up to three decimals, some missing.
  const char* correlations[] = {"pearson", "spearman", "kendall"};
  for (int i = 0; i < 40; ++i) {
    const std::uint64_t rows = i % 10 == 9 ? 2001 + g.below(3000) : 5 + g.below(300);
    std::string table = "x\ty\n";
    for (std::uint64_t row = 0; row < rows; ++row) {
      const std::uint64_t x = g.below(100000);
      const std::uint64_t noise = g.below(60000);
      table += g.below(50) == 0 ? std::string("NA") : std::to_string(x / 1000) + "." + std::to_string(x % 1000);
      table += "\t" + std::to_string((x + noise) / 700) + "\n";
    }
    std::string request = std::string("correlate?method=") + correlations[g.below(3)];
    request += std::string("&alternative=") + alternatives[g.below(3)];
    request += std::string("&level=") + levels[g.below(5)];
    answer(request, table);
  }
  // Tables of studies, of three to forty, for the commands that fit a
  // model to them by each method (REML's iterations too) and draw it.
  const char* studyCommands[] = {"leave-one-out", "bias"};
  for (int i = 0; i < 40; ++i) {
    const std::uint64_t studies = 3 + g.below(38);
    std::string table = "study,r,n\n";
    for (std::uint64_t row = 0; row < studies; ++row) {
      table += "S" + std::to_string(row + 1) + ",";
      table += g.correlation() + ",";
      table += g.size(4, 500) + "\n";
    }
    std::string request = studyCommands[i % 2];
    request += std::string("?method=") + methods[g.below(3)];
    request += std::string("&level=") + levels[g.below(5)];
    answer(request, table);
  }
  // Every estimator of average with either test, and tables of studies for
  // the meta-regression and the subgroups.
  const char* estimators[] = {"fixed", "DL", "REML", "ML", "PM", "SJ", "HE", "HS", "EB", "bare-bones"};
  for (int i = 0; i < 100; ++i) {
    const char* estimator = estimators[g.below(10)];
    std::string average = std::string("average?method=") + estimator;
    if (std::string(estimator) != "bare-bones" && g.below(2)) average += "&test=knha";
    average += std::string("&level=") + levels[g.below(5)];
    const std::uint64_t k = 2 + g.below(12);
    for (std::uint64_t study = 0; study < k; ++study) {
      average += "&study=" + g.correlation();
      average += ":" + g.size(4, 2000);
    }
    answer(average);
  }
  for (int i = 0; i < 40; ++i) {
    const std::uint64_t k = 4 + g.below(30);
    std::string table = "r\tn\tage\tquality\tdesign\n";
    for (std::uint64_t study = 0; study < k; ++study) {
      // A draw a statement: the order of the operands of + is the compiler's.
      table += g.correlation();
      table += "\t" + g.size(4, 2000);
      table += "\t" + std::to_string(18 + g.below(50));
      table += "\t" + std::to_string(1 + g.below(5));
      table += study < 2 ? "\ta\n" : study < 4 ? "\tb\n" : g.below(2) ? "\ta\n" : "\tb\n";
    }
    const char* estimator = estimators[g.below(9)];
    const std::string test = g.below(2) ? "&test=knha" : "";
    const std::string moderators = g.below(2) ? "age" : "age,quality";
    answer("metareg?moderators=" + moderators + "&method=" + estimator + test, table);
    const std::string common = g.below(2) ? "&tau2=common" : "";
    answer(std::string("subgroups?by=design&method=") + estimator + test + common, table);
  }
  const std::string line = digits::digestLine(digest) + "\n";
  return std::fputs(line.c_str(), stdout) < 0 ? 1 : 0;
}
