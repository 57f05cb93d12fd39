// A link shared from a route (an action, a link message's page, the me tab) reaches the share controller as a
// free link.

#include "Modules/ShellTest.h"

#include "Routing/MVRoutingHooks.h"
#include "Share/MVShareViewHelper.h"

#include <gtest/gtest.h>

#include <optional>

using RouteLinkShareTest = ShellTest;

TEST_F(RouteLinkShareTest, TheDefaultServicesHandAFreeLinkToTheShareController) {
    MVRouteServices::shared()->shareLinkWithUrl("https://x.example/a?b=1", "Title", std::nullopt, "http://t/1.png");
    const auto shares = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_FALSE(shares[0].offersChat) << "a free link offers no chat";
    const auto& link = *shares[0].content;
    EXPECT_EQ(link.shareUrlWithBaseUrl("https://share.example"), "https://x.example/a?b=1");
    EXPECT_EQ(link.shareTitle(), "Title");
    EXPECT_EQ(link.shareDescription(), "");
    EXPECT_EQ(link.shareThumbnailUrl(), "http://t/1.png");
    EXPECT_EQ(MVShareContentTypeOf(link), MVShareContentTypeLink);
}
