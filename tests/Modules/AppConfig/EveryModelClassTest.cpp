// Every model class the shell's modules hold, walked through both forms from the model registry: a class added
// later is walked without being named here.

#include "Modules/ShellTest.h"

#include "support/ModelRoundTrip.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using EveryModelClassTest = ShellTest;

TEST_F(EveryModelClassTest, EveryFieldOfEveryModelClassRoundTrips) {
    // A few of each module's, so that a registry that lost its classes cannot pass by walking none.
    std::set<std::string> walked;
    for (const auto* modelClass : QBModelRegistry::allClasses())
        walked.insert(modelClass->name());
    for (const char* name : {
             "MVBannerModel",
             "MVChatInfoSingle",
             "MVChatMessage",
             "MVCourseInfoModel",
             "MVReserveModel",
             "MVRtcRoomModel",
             "MVTeacherModel",
             "MVUserModel",
             "MVWalletRecordModel",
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
