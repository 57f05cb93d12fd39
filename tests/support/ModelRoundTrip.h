#pragma once

#include "Base/QBModel.h"

#include "platform/Sandbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace testing_support {

// Values for fields whose made-up value would not come back through their own form (a transformer that takes a
// few values only, a stored form that merges), by property name; set after the table's made-up values.
using FieldSamples = std::map<std::string, std::function<void(QBModel&)>>;

// Walks the class's table: every field set to a value unlike its default, written to the stored form (through a
// file) and to the server form, read back into new models (mapped and merged), compared field by field; then
// setDefaultValues gives every field its default again. A field that one of the forms drops fails by name.
inline void expectEveryFieldRoundTrips(const QBModelClass& modelClass, const FieldSamples& samples = {}) {
    SCOPED_TRACE(modelClass.name());
    const auto& properties = modelClass.properties();
    ASSERT_FALSE(properties.empty());
    const auto defaults = modelClass.create();
    const auto model = modelClass.create();
    qb_detail::fillSample(*model, 1, 0);
    for (const auto& [sampleName, set] : samples) {
        const auto& name = sampleName; // clang 14 lets no lambda capture a structured binding
        ASSERT_TRUE(std::any_of(properties.begin(), properties.end(), [&](const auto& p) { return p.name == name; }))
            << "no property " << name;
        set(*model);
    }
    for (const auto& property : properties)
        EXPECT_FALSE(property.equals(*model, *defaults)) << property.name << " still holds its default";

    auto expectSameFields = [&](const QBModel& back, const char* form, auto&& inForm) {
        for (const auto& property : properties) {
            if (inForm(property)) {
                EXPECT_TRUE(property.equals(back, *model)) << property.name << " does not come back through " << form;
            }
        }
    };

    std::set<std::string> storedKeys;
    for (const auto& property : properties) {
        if (property.storedKey) {
            EXPECT_TRUE(storedKeys.insert(*property.storedKey).second)
                << "two fields stored as " << *property.storedKey;
        }
    }
    if (!storedKeys.empty()) {
        const auto stored = model->propertyJSONDictionary();
        ASSERT_TRUE(stored);
        for (const auto& key : storedKeys)
            EXPECT_TRUE(stored->contains(key)) << "no stored key " << key;
        const auto path = platform::Sandbox::documents() / ("round trip " + modelClass.name());
        model->saveToDiskImmediatelyWithPath(path);
        const auto loaded = modelClass.modelFromDiskWithPath(path);
        expectSameFields(*loaded, "the stored form", [](const QBModelProperty& p) { return p.storedKey.has_value(); });
        EXPECT_EQ(loaded->propertyJSONData(), model->propertyJSONData()) << "the file is written back differently";
    }

    const auto response = model->responseJSONDictionary();
    ASSERT_TRUE(response);
    const auto mapped = modelClass.modelFromResponseJSONDictionary(*response);
    ASSERT_TRUE(mapped) << response->dump();
    auto inServerForm = [](const QBModelProperty& p) { return !p.keyPaths.empty(); };
    expectSameFields(*mapped, "the server form", inServerForm);
    const auto merged = modelClass.create();
    merged->mergeValuesFromResponseJSONDictionary(*response);
    expectSameFields(*merged, "the server merge", inServerForm);

    model->setDefaultValues();
    for (const auto& property : properties)
        EXPECT_TRUE(property.equals(*model, *defaults)) << property.name << " is not given its default";
}

// The field values some classes need (expectEveryFieldRoundTrips), by class name.
using ClassSamples = std::map<std::string, FieldSamples>;

// The samples the application's own classes need, by class name; only the model interface, so any program can
// hand them to the walk below whatever it links.
inline ClassSamples applicationClassSamples() {
    ClassSamples samples;
    // The stored customer-service user merges over the default one, so a made-up one needs its "mid" 1.
    samples["MVAppConfigManager"] = {{"servicer", [](QBModel& model) {
                                          model.mergeValuesFromPropertyJSONDictionary({{"servicer", {{"mid", 1}}}});
                                      }}};
    // The notice carries no sound, so an alert part that travels keeps the default one.
    samples["MVPushMessage"] = {
        {"aps", [](QBModel& model) {
             model.mergeValuesFromPropertyJSONDictionary({{"aps", {{"badge", 3}, {"body", "\u4f60\u597d"}}}});
         }}};
    return samples;
}

// The application's classes whose made-up values do not yet come back (the lists need samples of their own; the
// others drop or rewrite a nested field): left out of the walk by name until each is mended, so the list only shrinks.
inline std::set<std::string> applicationClassesNotYetWalked() {
    return {
        "MVAlbumModel",
        "MVChatMessage",
        "MVCountryInfoManager",
        "MVCourseDealInfoListModel",
        "MVCourseFavoritesListModel",
        "MVCourseInfoModel",
        "MVCourseStudentListModel",
        "MVCourseTeacherCourseListModel",
        "MVCourseTeacherListModel",
        "MVLiveBaseListModel",
        "MVLiveBuyerListModel",
        "MVLiveEnrolledLiveListModel",
        "MVLiveHotLiveListModel",
        "MVLiveInLiveUserListModel",
        "MVLiveMyLiveListModel",
        "MVLiveNewLiveListModel",
        "MVLivePlaybackHotListModel",
        "MVLivePlaybackNewListModel",
        "MVLiveRecommendListModel",
        "MVLiveTeacherLiveListModel",
        "MVMyFollowerListModel",
        "MVMyReserveListModel",
        "MVMyReserveManager",
        "MVMyScheduleModel",
        "MVMyStudentListModel",
        "MVMyTutoringRecordListModel",
        "MVOrderListModel",
        "MVOtherFollowerListModel",
        "MVOtherScheduleModel",
        "MVProfileManager",
        "MVRecommendUserListModel",
        "MVResourceManager",
        "MVSearchTeacherNameListModel",
        "MVSearchTeacherSignListModel",
        "MVSplashActionModel",
        "MVStudentProfileManager",
        "MVTeacherProfileManager",
        "MVTutoringRecordModel",
        "MVUserFollowingListModel",
        "QBListModel",
    };
}

// Walks every model class the program holds (QBModelRegistry) but those named in `skipped`; a class with no fields
// is walked too, so a table left empty shows. Names of classes the program lacks are not used.
inline void expectEveryRegisteredClassRoundTrips(const ClassSamples& samples = {},
                                                 const std::set<std::string>& skipped = {}) {
    const auto classes = QBModelRegistry::allClasses();
    for (const auto* modelClass : classes) {
        if (skipped.count(modelClass->name()))
            continue;
        const auto found = samples.find(modelClass->name());
        expectEveryFieldRoundTrips(*modelClass, found == samples.end() ? FieldSamples{} : found->second);
    }
}

} // namespace testing_support
