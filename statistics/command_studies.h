#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "statistics/command.h"
#include "statistics/study_table.h"

// What the commands of a table of studies (leave-one-out, influence, bias)
// share: the method's input and word, the reading of the table, and the text
// form of a result of a row a study.
namespace statistics::studies {

inline constexpr Input MethodInput{
    "--method", InputKind::averageMethod, "fixed, DL or REML: the model of the average", "REML", "M",
    "fixed: one true correlation behind every study; DL or REML: a random-effects average, tau^2 by "
    "DerSimonian-Laird or by restricted maximum likelihood"};

AverageMethod methodOf(std::string_view word);
// The word of the method as the table of inputs keeps it: "fixed", "DL", "REML".
std::string_view methodWord(AverageMethod method);
// "Fixed-effect model", "Random-effects model (DerSimonian–Laird)", "Random-effects model (REML)".
std::string modelName(std::string_view methodWord);

struct Read {
  std::vector<plots::Study> studies;
  std::vector<Sample> samples;
  // Each study's label as the rows show it: its own, else "Study 3" (in
  // the outcome's words).
  std::vector<std::string_view> labels;
};

// The columns of r, N and the label that the options name (none: the
// default), and the decimal separator.
StudyColumns columnsAsked(const Arguments& arguments, InputIndex r, InputIndex n, InputIndex study,
                          InputIndex decimal);

// Reads the studies of the table input named by the indices; at least
// `fewest` of them. Nothing, and the outcome's problem, otherwise.
std::optional<Read> readStudies(const Arguments& arguments, InputIndex file, InputIndex r, InputIndex n,
                                InputIndex study, InputIndex decimal, std::size_t fewest, Outcome& outcome);

// A table of text, a header and a row each, the first column to the left
// and the others to the right, two spaces apart.
void appendTable(std::string& out, const std::vector<std::vector<std::string>>& rows);

}  // namespace statistics::studies
