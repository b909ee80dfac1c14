// The tables of studies the meta-analyses read: which columns are taken when
// none is named, and messages that name the row and the column at fault.
#include "statistics/study_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace statistics {
namespace {

struct Read {
  std::vector<std::string> labels;
  std::vector<double> r;
  std::vector<std::int64_t> n;
};

Read readOf(const StudyTable& table) {
  Read read;
  for (const plots::Study& study : table.studies) {
    read.labels.push_back(study.label);
    read.r.push_back(study.sample.r);
    read.n.push_back(study.sample.n);
  }
  return read;
}

struct ChoiceCase {
  const char* name;
  std::string text;
  StudyColumns asked;
  std::vector<std::string> labels;
  std::vector<double> r;
  std::vector<std::int64_t> n;
};

TEST(StudyTable, TakesTheNamedColumnsElseTheUsualOnes) {
  StudyColumns byNumber;
  byNumber.r = "3";
  byNumber.n = "2";
  byNumber.study = "1";
  StudyColumns comma;
  comma.decimal = ',';
  const ChoiceCase cases[] = {
      // The header's names win over the order of the columns.
      {"names", "year;N;Study;R\n1999;20;Ames;0,5\n2004;40;\"Bo \"\"B\"\"\";-0,25\n", comma, {"Ames", "Bo \"B\""},
       {0.5, -0.25}, {20, 40}},
      // No header: the first two columns of numbers, the first of words.
      {"no header", "Ames 0.5 20 1999\nBo -0.25 40 2004\n", {}, {"Ames", "Bo"}, {0.5, -0.25}, {20, 40}},
      {"no labels", "r,n\n0.5,20\n0.1,30\n", {}, {"", ""}, {0.5, 0.1}, {20, 30}},
      {"by number", "a b c\nx 20 0.5\ny 30 0.1\n", byNumber, {"x", "y"}, {0.5, 0.1}, {20, 30}},
  };
  for (const ChoiceCase& c : cases) {
    const StudyTableReading reading = readStudyTable(c.text, c.asked);
    ASSERT_TRUE(reading.table) << c.name << ": " << reading.problem.message;
    const Read read = readOf(*reading.table);
    EXPECT_EQ(read.labels, c.labels) << c.name;
    EXPECT_EQ(read.r, c.r) << c.name;
    EXPECT_EQ(read.n, c.n) << c.name;
  }
}

TEST(StudyTable, ReadsModeratorsAndSubgroups) {
  StudyColumns asked;
  asked.moderators = "year,dose";
  asked.by = "kind";
  const StudyTableReading reading =
      readStudyTable("study,kind,r,n,year,dose\nA,lab,0.5,20,1999,1.5\nB,field,0.3,40,2004,2\n", asked);
  ASSERT_TRUE(reading.table) << reading.problem.message;
  EXPECT_EQ(reading.table->moderatorNames, (std::vector<std::string>{"year", "dose"}));
  EXPECT_EQ(reading.table->moderators, (std::vector<std::vector<double>>{{1999, 2004}, {1.5, 2}}));
  EXPECT_EQ(reading.table->byName, "kind");
  EXPECT_EQ(reading.table->groups, (std::vector<std::string>{"lab", "field"}));
  EXPECT_EQ(readOf(*reading.table).labels, (std::vector<std::string>{"A", "B"}));
}

struct ProblemCase {
  const char* name;
  std::string text;
  StudyColumns asked;
  std::string input;
  std::string message;
};

TEST(StudyTable, NamesTheRowAndColumnAtFault) {
  StudyColumns moderated;
  moderated.moderators = "year";
  StudyColumns twice;
  twice.r = "r";
  twice.moderators = "r";
  StudyColumns unknown;
  unknown.by = "kind";
  const ProblemCase cases[] = {
      {"missing r", "r n\n0.5 20\nNA 30\n", {}, "", "row 3, column r: no value"},
      {"r of 1", "r n\n0.5 20\n1 30\n", {}, "",
       "row 3, column r: not a correlation between -1 and 1 (both excluded): \"1\""},
      {"small n", "r n\n0.5 3\n", {}, "", "row 2, column n: not an integer above 3: \"3\""},
      {"word moderator", "r n year\n0.5 20 old\n", moderated, "", "row 2, column year: not a number: \"old\""},
      {"twice", "r n\n0.5 20\n", twice, "--moderators", "column r is used twice"},
      {"unknown", "r n\n0.5 20\n", unknown, "--by", "the table has no column \"kind\" (its columns: \"r\" \"n\")"},
      {"one column", "0.5\n0.3\n", {}, "", "the table needs a column of r and a column of N"},
  };
  for (const ProblemCase& c : cases) {
    const StudyTableReading reading = readStudyTable(c.text, c.asked);
    EXPECT_FALSE(reading.table) << c.name;
    EXPECT_EQ(reading.problem.input, c.input) << c.name;
    EXPECT_EQ(reading.problem.message, c.message) << c.name;
  }
}

}  // namespace
}  // namespace statistics
