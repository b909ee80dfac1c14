#pragma once

#include "statistics/command.h"

// Each command's definition, one a file (command_*.cpp); commands.cpp lists
// them in the order the help shows.
namespace statistics {

Command r2zCommand();
Command z2rCommand();
Command ciCommand();
Command compareCommand();
Command averageCommand();
Command testCommand();
Command dependentCommand();
Command powerCommand();
Command sampleSizeCommand();
Command effectCommand();
Command levelCommand();
Command comparePowerCommand();
Command compareSampleSizeCommand();
Command compareEffectCommand();
Command compareLevelCommand();
Command dependentPowerCommand();
Command dependentSampleSizeCommand();
Command dependentEffectCommand();
Command dependentLevelCommand();
Command correlateCommand();
Command leaveOneOutCommand();
Command influenceCommand();
Command biasCommand();
Command metaRegressionCommand();
Command subgroupsCommand();

}  // namespace statistics
