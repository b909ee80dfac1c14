#pragma once

#include <string>
#include <vector>

#include "statistics/inference.h"
#include "statistics/plots.h"

// The pictures of the sensitivity of an average of correlations: the
// averages with each study left out, and the funnel plot of the studies
// against their standard errors. Laid out, and marked with data-*
// attributes, as the other pictures are (plots.h).
namespace statistics::plots {

struct LeftOut {
  std::string label;  // the study left out
  MetaAnalysis average;
};

// A row for each study left out: the average of the others with its
// interval; the line of the average of all.
std::string leaveOneOutPlot(const std::vector<LeftOut>& rows, const MetaAnalysis& all, double level,
                            const std::string& description, Size size);

struct FunnelStudy {
  std::string label;
  double z = 0;   // Fisher's z
  double se = 0;  // its standard error, 1 / sqrt(n - 3)
  bool filled = false;  // added by trim and fill: drawn hollow
};

// Each study's z against its standard error, 0 at the top; the pooled z's
// line and the region z -/+ q se of the level about it; r on the axis.
std::string funnelPlot(const std::vector<FunnelStudy>& studies, double pooledZ, double level,
                       const std::string& description, Size size);

}  // namespace statistics::plots
