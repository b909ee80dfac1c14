#include "statistics/commands.h"

#include "statistics/command_list.h"

namespace statistics {

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {r2zCommand(),
                                             z2rCommand(),
                                             ciCommand(),
                                             compareCommand(),
                                             averageCommand(),
                                             testCommand(),
                                             dependentCommand(),
                                             powerCommand(),
                                             sampleSizeCommand(),
                                             effectCommand(),
                                             levelCommand(),
                                             comparePowerCommand(),
                                             compareSampleSizeCommand(),
                                             compareEffectCommand(),
                                             compareLevelCommand(),
                                             dependentPowerCommand(),
                                             dependentSampleSizeCommand(),
                                             dependentEffectCommand(),
                                             dependentLevelCommand(),
                                             correlateCommand(),
                                             leaveOneOutCommand(),
                                             influenceCommand(),
                                             biasCommand(),
                                             metaRegressionCommand(),
                                             subgroupsCommand()};
  return table;
}

const Command* commandNamed(std::string_view name) {
  for (const Command& command : commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace statistics
