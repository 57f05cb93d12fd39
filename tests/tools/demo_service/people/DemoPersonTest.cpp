// A person as the demo service's replies carry one, the same from every area.

#include "DemoAccounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using nlohmann::json;

TEST(DemoPersonTest, AnAccountsFormCarriesItsPictureOnlyWhenItHasOne) {
    demo::DemoAccounts accounts({});
    const auto student =
        accounts.phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, /*cate=*/1);
    ASSERT_TRUE(student);
    EXPECT_EQ(demo::demoPerson(&accounts, student->mid), (json{{"id", student->mid},
                                                               {"name", student->name},
                                                               {"gender", student->gender},
                                                               {"cate", 1},
                                                               {"avatar", demo::DemoAccounts::kDemoStudentAvatar}}));

    // A guest has no picture: the key is left out, so a picture the client holds for the id is not blanked.
    const auto guest = accounts.registerGuest(1, "device-1");
    ASSERT_EQ(guest.ret, 1) << guest.msg;
    const int64_t guestMid = guest.data.value("mid", int64_t{0});
    ASSERT_GT(guestMid, 0);
    const auto form = demo::demoPerson(&accounts, guestMid);
    EXPECT_EQ(form.value("id", int64_t{0}), guestMid);
    EXPECT_FALSE(form.contains("avatar")) << form.dump();
    EXPECT_TRUE(form.contains("name") && form.contains("gender") && form.contains("cate")) << form.dump();

    // No such account, or no accounts at all: the id alone.
    for (const int64_t mid : {int64_t{0}, int64_t{-1}, int64_t{987654321}, std::numeric_limits<int64_t>::max()}) {
        EXPECT_EQ(demo::demoPerson(&accounts, mid), (json{{"id", mid}}));
        EXPECT_EQ(demo::demoPerson(nullptr, mid), (json{{"id", mid}}));
    }
}
