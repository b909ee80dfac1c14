// What R's cases cannot show of the meta-analytic model: the estimators at
// the bound tau^2 = 0, and the models it must refuse.
#include "statistics/meta_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace statistics {
namespace {

// Three studies whose z lie closer together than their sampling variances
// allow: Q = 0.06 on 2 df.
MetaData homogeneous() {
  MetaData data;
  data.y = {0.30, 0.31, 0.305};
  data.v = {1.0 / 47, 1.0 / 77, 1.0 / 117};
  return data;
}

TEST(MetaModel, StopsAtZeroWhereTheDataLeaveNoHeterogeneity) {
  for (const Tau2Method method :
       {Tau2Method::dersimonianLaird, Tau2Method::hunterSchmidt, Tau2Method::maximumLikelihood,
        Tau2Method::restrictedMaximumLikelihood, Tau2Method::pauleMandel, Tau2Method::empiricalBayes}) {
    const MetaOutcome outcome = fitMetaModel(homogeneous(), method, MetaTest::z, 0.95);
    ASSERT_TRUE(outcome.fit) << outcome.problem;
    EXPECT_EQ(outcome.fit->tau2, 0.0) << static_cast<int>(method);
    EXPECT_EQ(outcome.fit->i2, 0.0);
  }
  // Neither limit of the Q-profile interval is reached above 0.
  const std::optional<HeterogeneityIntervals> intervals =
      qProfileIntervals(homogeneous(), typicalVariance(homogeneous()), 0.95);
  ASSERT_TRUE(intervals);
  EXPECT_EQ(intervals->tau2.lower, 0.0);
  EXPECT_EQ(intervals->tau2.upper, 0.0);
}

TEST(MetaModel, NamesCollinearModeratorsAsAProblem) {
  MetaData data;
  data.y = {0.1, 0.4, 0.2, 0.5, 0.3};
  data.v = {0.02, 0.03, 0.01, 0.04, 0.02};
  data.p = 3;
  // The second moderator is twice the first less 1.
  for (const double x : {1.0, 2.0, 3.0, 4.0, 5.0}) data.x.insert(data.x.end(), {1.0, x, 2 * x - 1});
  const MetaOutcome collinear = fitMetaModel(data, Tau2Method::restrictedMaximumLikelihood, MetaTest::z, 0.95);
  EXPECT_FALSE(collinear.fit);
  EXPECT_NE(collinear.problem.find("collinear"), std::string::npos) << collinear.problem;
  // A moderator with one value is the intercept again.
  data.p = 2;
  data.x = {1, 3, 1, 3, 1, 3, 1, 3, 1, 3};
  EXPECT_FALSE(fitMetaModel(data, Tau2Method::fixed, MetaTest::z, 0.95).fit);
  // One that varies is not.
  data.x[3] = 4;
  EXPECT_TRUE(fitMetaModel(data, Tau2Method::fixed, MetaTest::z, 0.95).fit);
}

TEST(MetaModel, NeedsMoreStudiesThanCoefficientsToEstimateTau2) {
  MetaData one;
  one.y = {0.3};
  one.v = {0.02};
  EXPECT_FALSE(fitMetaModel(one, Tau2Method::restrictedMaximumLikelihood, MetaTest::z, 0.95).fit);
  EXPECT_FALSE(fitMetaModel(one, Tau2Method::fixed, MetaTest::knappHartung, 0.95).fit);
  // The fixed-effect mean of one study is that study.
  const MetaOutcome alone = fitMetaModel(one, Tau2Method::fixed, MetaTest::z, 0.95);
  ASSERT_TRUE(alone.fit);
  EXPECT_EQ(alone.fit->coefficients.front().estimate, 0.3);
  EXPECT_FALSE(alone.fit->qeP);

  MetaData two = one;
  two.y.push_back(0.5);
  two.v.push_back(0.03);
  two.p = 2;
  two.x = {1, 10, 1, 20};
  const MetaOutcome saturated = fitMetaModel(two, Tau2Method::dersimonianLaird, MetaTest::z, 0.95);
  EXPECT_FALSE(saturated.fit);
  EXPECT_NE(saturated.problem.find("more studies than coefficients"), std::string::npos) << saturated.problem;
}

}  // namespace
}  // namespace statistics
