// The tag catalogue: its rebuild from the service, its file and the group names.

#include "Modules/ShellTest.h"

#include "Discovery/MVTeacherLabelListModel.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Sandbox.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Fixture for the tag catalogue: it runs the request against the fake service and turns groups
// into plain texts, so that results in memory and read from disk compare directly.
class TeacherLabelListTest : public ShellTest {
protected:
    static std::string labelsPath() { return apiPath(MVTeacherLabelListModel::kLabelsPath); }

    // Runs the catalogue request to its end; answers the failure message, if any.
    std::optional<std::string> upload(const std::shared_ptr<MVTeacherLabelListModel>& model) {
        // Both blocks write to these locals by reference, so the loop has to run until one of them
        // has been called. Success leaves the message unset, and a failure without text gives an
        // empty one, which keeps the two apart.
        bool done = false;
        std::optional<std::string> message;
        model->uploadLabelsWithSuccess([&] { done = true; },
                                       [&](const QBError& error) {
                                           message = error.errMessage.value_or("");
                                           done = true;
                                       });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return message;
    }

    // Each group as "name:id" texts ("-" for an absent value).
    static std::vector<std::vector<std::string>> shape(const MVTeacherLabelListModel& model) {
        // Each text also ends in "@" and the group name, so an entry without id or group reads
        // "不限:-@-".
        std::vector<std::vector<std::string>> groups;
        for (const auto& group : model.groups) {
            groups.emplace_back();
            for (const auto& label : group)
                groups.back().push_back(label->name.value_or("-") + ":" + label->labelID.value_or("-") + "@" +
                                        label->groupName.value_or("-"));
        }
        return groups;
    }

    // Mixes two good groups with an empty one, a text in place of a group and a number among the
    // labels. The empty group is written as json::array() because bare braces would make a null.
    static json ulabels() {
        return {{"ulabels",
                 {{{{"group", "年龄"}, {"label", "a1"}, {"name", "3-6岁"}},
                   {{"group", "年龄"}, {"label", "a2"}, {"name", "7-12岁"}}},
                  json::array(),
                  "not a group",
                  {{{"group", "口音"}, {"label", "b1"}, {"name", "美音"}}, 7}}}};
    }
};

} // namespace

TEST_F(TeacherLabelListTest, RebuildPutsNoLimitFirstWithTheGroupsNameAndSavesAtOnce) {
    service->on(labelsPath(), FakeReply::envelope(ulabels()));
    auto model = MVTeacherLabelListModel::create();
    // Starts with a group of its own to show that the rebuild replaces the old groups instead of
    // adding to them.
    model->groups = {{MVUserLabelModel::create()}};
    ASSERT_EQ(upload(model), std::nullopt);

    // The empty group stays, with just its "不限" entry and no group name. The text and the number
    // are skipped without leaving a gap, so the fourth item sent ends up at index 2.
    const std::vector<std::vector<std::string>> expected = {
        {"不限:-@年龄", "3-6岁:a1@年龄", "7-12岁:a2@年龄"},
        {"不限:-@-"},
        {"不限:-@口音", "美音:b1@口音"},
    };
    EXPECT_EQ(shape(*model), expected);
    EXPECT_EQ(model->labelGroupNameWithIndex(0), "年龄");
    EXPECT_EQ(model->labelGroupNameWithIndex(1), "");
    EXPECT_EQ(model->labelGroupNameWithIndex(2), "口音");
    // Three groups were built, so index 3 is past the end and must answer an empty text.
    EXPECT_EQ(model->labelGroupNameWithIndex(3), "");

    // Written at once; the synthetic entry has no id in the file, and reading it back gives the same groups.
    auto bytes = platform::readFile(platform::Sandbox::documents() / "MVTeacherLabelListModel");
    ASSERT_TRUE(bytes);
    const json file = platform::parseJson(*bytes);
    // Compares the whole object, so an absent id must be left out of the file and not written as
    // null.
    EXPECT_EQ(file["groups"][0][0], (json{{"groupName", "年龄"}, {"name", "不限"}}));
    EXPECT_EQ(shape(*MVTeacherLabelListModel::modelFromDisk()), expected);
}

TEST_F(TeacherLabelListTest, FailedRequestKeepsTheSavedGroups) {
    service->on(labelsPath(), FakeReply::envelope(ulabels()));
    auto model = MVTeacherLabelListModel::create();
    ASSERT_EQ(upload(model), std::nullopt);
    const auto before = shape(*model);

    service->on(labelsPath(), FakeReply::envelope({}, -3, "维护中"));
    EXPECT_EQ(upload(model), "维护中");
    EXPECT_EQ(shape(*model), before);
    // Loads a fresh model from the file, which shows that the failure left the saved copy alone as
    // well as the one in memory.
    EXPECT_EQ(shape(*MVTeacherLabelListModel::modelFromDisk()), before);

    // Both blocks may be absent.
    model->uploadLabelsWithSuccess(nullptr, nullptr);
    // The third request counts the two uploads above. Running until idle then lets its failure
    // arrive with no block to call.
    EXPECT_TRUE(loop().runUntil([&] { return service->requestsTo(labelsPath()).size() == 3; }));
    runUntilIdle();
}

TEST_F(TeacherLabelListTest, FileWithoutGroupsOrWithStrayValuesLoadsWhatItCan) {
    const auto path = platform::Sandbox::documents() / "MVTeacherLabelListModel";
    ASSERT_TRUE(platform::writeFileAtomically(path, R"({"other":1})"));
    EXPECT_TRUE(MVTeacherLabelListModel::modelFromDisk()->groups.empty());

    // The number in the first group and the text beside it are dropped. The label after the number
    // moves up to index 1, and the text does not become an empty second group.
    ASSERT_TRUE(
        platform::writeFileAtomically(path, R"({"groups":[[{"name":"不限"},3,{"labelID":"x","name":"X"}],"s"]})"));
    auto model = MVTeacherLabelListModel::modelFromDisk();
    ASSERT_EQ(model->groups.size(), 1u);
    ASSERT_EQ(model->groups[0].size(), 2u);
    EXPECT_EQ(model->groups[0][1]->labelID, "x");
}
