#pragma once

#include <string>
#include <string_view>

#include "statistics/plots.h"

// The statistics as the web page asks for them: a request is the text after
// the "#" of the page's address, so that a link brings a result back, and
// every answer is JSON the page shows as it is.
//
// A request is a command and its inputs, as on the command line:
//
//   test?R=0.5&N=50&level=0.9
//   average?study=0.5:40:Smith&study=0.6:90&method=REML
//
// the input names without their dashes ("level" for --level), each value
// percent-encoded where it must be (%XX; "+" is a plus sign). `study` is an
// R:N pair of average, with its label after a second colon, one for each
// row of the table of studies.
namespace statistics {

// The commands of the table the page makes its forms from: each command's
// name, summary, help and shape, its section ("Plan", or "" for none), its
// inputs (name, the field's name without dashes, kind, help, default, the
// words of a choice, "all" among them) and its columns.
std::string commandsJson();

// The answer to a request: the command and the inputs as read (to fill the
// form), the problems (each naming its input: a field, "study <i> R" or
// "study <i> N" for a field of a row of studies, "study <i>" for the row, or
// none), and when there is a result: each named value with
// its texts in the text form and in TSV, the sentence a paper prints, the
// text form's line ("text"), and of every row of a result of several (every
// method, every pair; the first is the one above) the values ("rows"), the
// text form ("printed") and the sentences, a line each ("sentences"); the
// TSV of every row, the requests that take a result's r and N into the
// other forms ("uses": label and request, for a result of one row), and for
// average, correlate and the commands of the section Plan a picture laid
// out for `size`. `table` is the text of a
// command's table of data (correlate's), which never comes in the request:
// the address would hold the user's data.
std::string answerJson(std::string_view request, plots::Size size, std::string_view table = {});

// The columns of a table of data as the page offers them for its fields of
// columns: the header's names, else the numbers from 1; none for a text
// that is no table. `decimal` is the table's decimal separator, . or ,.
std::string tableColumnsJson(std::string_view text, std::string_view decimal);

// The rows of a table of studies pasted from a spreadsheet or from R: a
// line a study, its cells separated by tabs, commas, semicolons or spaces
// (CSV's quotes taken off), the last two numbers of a line its r and N, a
// cell before them that is not a number its label; a first line without
// numbers (a header) and lines without two numbers (R's column names) are
// passed over. JSON: [{"label": ..., "r": ..., "n": ...}, ...], the texts as
// pasted.
std::string pastedStudiesJson(std::string_view pasted);

}  // namespace statistics
