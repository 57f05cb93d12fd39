// Every model class the live rooms' program holds (the live models and those of the modules below them), walked
// through both forms from the model registry.

#include "Modules/ShellTest.h"

#include "support/ModelRoundTrip.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using LiveModelClassesTest = ShellTest;

TEST_F(LiveModelClassesTest, EveryFieldOfEveryModelClassRoundTrips) {
    // A few of the program's, so that a registry that lost its classes cannot pass by walking none.
    std::set<std::string> walked;
    for (const auto* modelClass : QBModelRegistry::allClasses())
        walked.insert(modelClass->name());
    for (const char* name : {
             "MVChatMessage",
             "MVLiveChannelModel",
             "MVLiveModel",
             "MVUserModel",
         })
        EXPECT_TRUE(walked.count(name)) << name << " is not in the registry";

    testing_support::ClassSamples samples;
    // The stored customer-service user merges over the default one, so a made-up one needs its "mid" 1.
    samples["MVAppConfigManager"] = {{"servicer", [](QBModel& model) {
                                          model.mergeValuesFromPropertyJSONDictionary({{"servicer", {{"mid", 1}}}});
                                      }}};
    testing_support::expectEveryRegisteredClassRoundTrips(samples);
}

} // namespace
