// The table of commands as the command line, the page and the manual take
// it: names are the interface there, so each must be one a reader can find,
// once; and every command must fit the rooms the code keeps for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "statistics/commands.h"

namespace statistics {
namespace {

bool lowerCaseName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

TEST(CommandTable, NamesEachCommandInputAndColumnOnce) {
  std::set<std::string_view> commandNames;
  for (const Command& command : commands()) {
    SCOPED_TRACE(std::string(command.name));
    EXPECT_TRUE(commandNames.insert(command.name).second);
    EXPECT_EQ(commandNamed(command.name), &command);
    std::set<std::string_view> inputNames, fields;
    for (const Input& input : command.inputs) {
      EXPECT_TRUE(inputNames.insert(input.name).second) << input.name;
      // The page names a field by the input's name without dashes.
      EXPECT_TRUE(fields.insert(input.field()).second) << input.name;
      EXPECT_FALSE(input.help.empty()) << input.name;
      EXPECT_EQ(input.isOption() && input.kind != InputKind::flag, !input.typeName.empty()) << input.name;
    }
    std::set<std::string_view> columnNames;
    for (const Column& column : command.columns) {
      EXPECT_TRUE(lowerCaseName(column.name)) << column.name;
      EXPECT_TRUE(columnNames.insert(column.name).second) << column.name;
    }
  }
}

TEST(CommandTable, FitsTheRoomsOfAResult) {
  for (const Command& command : commands()) {
    SCOPED_TRACE(std::string(command.name));
    EXPECT_LE(command.inputs.size(), MaxInputs);
    EXPECT_LE(command.columns.size(), MaxColumns);
    const auto inRange = [&](InputIndex input) { return input.at < command.inputs.size(); };
    EXPECT_TRUE(std::all_of(command.lineInputs.begin(), command.lineInputs.end(), inRange));
    for (const Design& design : command.designs) {
      EXPECT_TRUE(std::all_of(design.inputs.begin(), design.inputs.end(), inRange)) << design.name;
      EXPECT_TRUE(std::all_of(design.lineInputs.begin(), design.lineInputs.end(), inRange)) << design.name;
    }
  }
}

TEST(CommandTable, GivesEachShapeItsFunctionsAndTexts) {
  for (const Command& command : commands()) {
    SCOPED_TRACE(std::string(command.name));
    EXPECT_FALSE(command.summary.empty());
    EXPECT_FALSE(command.details.empty());
    EXPECT_NE(command.m_text, nullptr);
    EXPECT_NE(command.m_apa, nullptr);
    switch (command.shape) {
      case Shape::values:
        EXPECT_NE(command.m_convert, nullptr);
        EXPECT_EQ(command.lineInputs.size(), 1u);
        break;
      case Shape::lines:
        EXPECT_NE(command.m_compute, nullptr);
        EXPECT_FALSE(command.lineInputs.empty());
        break;
      case Shape::aggregate:
        EXPECT_NE(command.m_start, nullptr);
        break;
      case Shape::table:
        // The table is its one input of that kind, the command line's file.
        EXPECT_NE(command.m_compute, nullptr);
        EXPECT_TRUE(command.lineInputs.empty());
        EXPECT_EQ(std::count_if(command.inputs.begin(), command.inputs.end(),
                                [](const Input& input) { return input.kind == InputKind::table; }),
                  1);
        break;
    }
    // A form on the page says what it is for in its own words.
    if (command.onPage) {
      EXPECT_FALSE(command.formSummary.empty());
    }
  }
}

}  // namespace
}  // namespace statistics
