// The page's requests of correlate: the table comes beside the address,
// never in it, and a Pearson r goes on into the other forms as the record
// wrote it.
#include "statistics/request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace statistics {
namespace {

using json = nlohmann::json;

const std::string Heights = "height\tweight\n151\t63\n174\t81\n138\t56\n186\t91\n128\t47\n136\t57\n";

json answer(const std::string& request, const std::string& table = {}) {
  return json::parse(answerJson(request, {640, 16}, table));
}

std::string value(const json& answered, const std::string& name) {
  for (const json& each : answered["values"]) {
    if (each["name"] == name) return each["data"];
  }
  return "";
}

TEST(CorrelateRequest, TakesTheTableBesideTheAddressNeverInIt) {
  const json given = answer("correlate?x=weight&y=height", Heights);
  ASSERT_TRUE(given["problems"].empty()) << given.dump();
  EXPECT_EQ(value(given, "x"), "weight");
  EXPECT_EQ(value(given, "n"), "6");
  EXPECT_FALSE(given["inputs"].contains("FILE"));
  EXPECT_EQ(given["pictureFile"], "scatter-plot.svg");

  const json inAddress = answer("correlate?FILE=a%09b%0A1%092%0A2%093%0A3%091%0A4%095&x=a");
  EXPECT_FALSE(inAddress.contains("values"));
  ASSERT_EQ(inAddress["problems"].size(), 1u);
  EXPECT_EQ(inAddress["problems"][0]["message"], "no input FILE of correlate");

  const json none = answer("correlate?x=height");
  ASSERT_EQ(none["problems"].size(), 1u);
  EXPECT_EQ(none["problems"][0]["input"], "FILE");
  EXPECT_EQ(none["problems"][0]["message"], "required");
}

// Every method at once is offered, and a result of several rows comes
// whole: a row of values, a line of the text form, a sentence and a TSV
// row each.
TEST(MethodRequest, OffersAllAndAnswersEveryRow) {
  const json table = json::parse(commandsJson());
  int methods = 0;
  for (const json& command : table) {
    if (command["name"] != "compare" && command["name"] != "dependent") continue;
    for (const json& input : command["inputs"]) {
      if (input["name"] != "--method") continue;
      ++methods;
      EXPECT_EQ(input["words"].back(), "all") << command["name"];
    }
  }
  EXPECT_EQ(methods, 2);

  const json all = answer("dependent?N=103&r12=0.4&r13=0.5&r23=0.1&method=all");
  ASSERT_TRUE(all["problems"].empty()) << all.dump();
  const std::size_t rows = all["rows"].size();
  ASSERT_GT(rows, 1u);
  EXPECT_EQ(all["rows"][0], all["values"]);
  const auto lines = [](const std::string& text) {
    return static_cast<std::size_t>(1 + std::count(text.begin(), text.end(), '\n'));
  };
  EXPECT_EQ(lines(all["printed"]), rows);
  EXPECT_EQ(lines(all["sentences"]), rows);
  EXPECT_EQ(lines(all["tsv"]), rows + 2);  // the header, and the last line's end
  std::string methodsShown;
  for (const json& row : all["rows"]) {
    for (const json& each : row) {
      if (each["name"] == "method") methodsShown += each["data"].get<std::string>() + " ";
    }
  }
  EXPECT_EQ(methodsShown.substr(0, 24), "williams pearson-filon h");
  EXPECT_FALSE(all.contains("uses"));

  const json one = answer("dependent?N=103&r12=0.4&r13=0.5&r23=0.1&method=hotelling");
  ASSERT_TRUE(one["problems"].empty()) << one.dump();
  EXPECT_EQ(value(one, "method"), "hotelling");
  EXPECT_EQ(one["rows"].size(), 1u);
  EXPECT_EQ(one["printed"], one["text"]);
  EXPECT_EQ(one["sentences"], one["apa"]);
}

// The commands that plan a study are the page's section Plan.
TEST(PlanSection, HoldsThePowerCommands) {
  std::vector<std::string> plan;
  for (const json& command : json::parse(commandsJson())) {
    if (command["section"] == "Plan") {
      EXPECT_TRUE(command["onPage"].get<bool>()) << command["name"];
      plan.push_back(command["name"]);
    }
  }
  for (const char* name : {"power", "n", "effect", "alpha", "compare-power", "compare-n", "compare-effect",
                           "compare-alpha", "dependent-power", "dependent-n", "dependent-effect", "dependent-alpha"}) {
    EXPECT_NE(std::find(plan.begin(), plan.end(), name), plan.end()) << name;
  }
}

// An argument is asked for only in its design: N2 where N2 is given, not
// where it comes as a ratio of N1.
TEST(DesignRequest, AsksForTheArgumentsOfTheDesignChosen) {
  const json ratio = json::parse(answerJson("compare-effect?R1=0.3&N1=80&ratio=1.5", {640, 16}, ""));
  EXPECT_TRUE(ratio["problems"].empty()) << ratio.dump();
  EXPECT_TRUE(ratio.contains("values"));
  const json none = json::parse(answerJson("compare-effect?R1=0.3&N1=80", {640, 16}, ""));
  ASSERT_EQ(none["problems"].size(), 1u) << none.dump();
  EXPECT_EQ(none["problems"][0]["input"], "N2");
  EXPECT_EQ(none["problems"][0]["message"], "required");
}

TEST(CorrelateRequest, APearsonRGoesOnWithItsNAsTheRecordWroteThem) {
  const json pearson = answer("correlate?x=height&y=weight", Heights);
  const std::string r = value(pearson, "r"), n = value(pearson, "n");
  ASSERT_EQ(pearson["uses"].size(), 5u);
  EXPECT_EQ(pearson["uses"][0]["request"], "ci?R=" + r + "&N=" + n);
  EXPECT_EQ(pearson["uses"][3]["request"], "compare?R2=" + r + "&N2=" + n);
  // The next form reads them as they are, and takes the same r.
  for (const json& use : pearson["uses"]) {
    const json next = answer(use["request"]);
    for (const json& problem : next["problems"]) EXPECT_EQ(problem["message"], "required") << use.dump();
  }
  EXPECT_EQ(value(answer(pearson["uses"][0]["request"]), "r"), r);
  // rho and tau are not the r the others take.
  for (const char* method : {"spearman", "kendall"}) {
    EXPECT_FALSE(answer(std::string("correlate?method=") + method, Heights).contains("uses")) << method;
  }
}

TEST(CorrelateRequest, OffersTheHeadersColumnsElseTheirNumbers) {
  EXPECT_EQ(json::parse(tableColumnsJson(Heights, ".")), json({"height", "weight"}));
  EXPECT_EQ(json::parse(tableColumnsJson("1;2,5;3\n2;3,5;1\n", ",")), json({"1", "2", "3"}));
  EXPECT_EQ(json::parse(tableColumnsJson("", ".")), json::array());
}

// Every method of average draws its forest plot, the pooled diamond of the
// method at the r and limits its record gives, as a random-effects one but
// for the fixed-effect average.
TEST(AverageRequest, DrawsTheForestPlotOfEveryMethod) {
  const std::string studies = "&study=0.5:40&study=0.6:90&study=0.4:25&study=0.2:400&study=0.7:60";
  for (const char* method : {"fixed", "DL", "REML", "ML", "PM", "SJ", "HE", "HS", "EB", "bare-bones"}) {
    for (const char* test : {"z", "knha"}) {
      if (std::string(method) == "bare-bones" && std::string(test) == "knha") continue;
      SCOPED_TRACE(std::string(method) + " " + test);
      const json given = answer("average?method=" + std::string(method) + "&test=" + test + studies);
      ASSERT_TRUE(given.contains("picture")) << given.dump();
      const std::string svg = given["picture"];
      const std::string model = std::string(method) == "fixed" ? "fixed" : "random";
      const std::string diamond = "<g class=\"pooled\" data-r=\"" + value(given, "r") + "\" data-lower=\"" +
                                  value(given, "lower") + "\" data-upper=\"" + value(given, "upper") +
                                  "\" data-label=\"" + model + "\">";
      EXPECT_NE(svg.find(diamond), std::string::npos) << diamond;
    }
  }
}

}  // namespace
}  // namespace statistics
