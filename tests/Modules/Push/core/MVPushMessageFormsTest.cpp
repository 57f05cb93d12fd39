/*
 * Checks, through a shared helper, that the fields of the two push models survive being written
 * out and read back.
 */
#include "Push/Xpns/MVPushMessage.h"

#include "support/ModelRoundTrip.h"
#include "support/PlatformTest.h"

#include <gtest/gtest.h>

namespace {

using MVPushMessageFormsTest = testing_support::PlatformTest;

TEST_F(MVPushMessageFormsTest, EveryFieldRoundTrips) {
    testing_support::expectEveryFieldRoundTrips(MVApsMessage::modelClass());
    // The notice carries no sound, so an alert part that travels keeps the default one.
    testing_support::expectEveryFieldRoundTrips(MVPushMessage::modelClass(),
                                                {{"aps", [](QBModel& model) {
                                                      // Built by hand with only badge and body set, so the
                                                      // sound stays as create() left it.
                                                      auto aps = MVApsMessage::create();
                                                      aps->badge = 3;
                                                      aps->body = "\u4f60\u597d";
                                                      // The downcast holds because this setter is
                                                      // registered for the class of MVPushMessage, under
                                                      // its "aps" field.
                                                      static_cast<MVPushMessage&>(model).aps = aps;
                                                  }}});
}

} // namespace
