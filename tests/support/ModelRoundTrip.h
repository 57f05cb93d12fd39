#pragma once

#include "Base/QBListModel.h"
#include "Base/QBModel.h"

#include "platform/Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace testing_support {

// Values for fields whose made-up value would not come back through their own form (a transformer that takes a
// few values only, a stored form that merges), by property name; set after the table's made-up values. A field
// given a sample may keep its default (a field the stored form must match, as a profile's owner).
using FieldSamples = std::map<std::string, std::function<void(QBModel&)>>;

// The property of that name in the model's table; fails the test when there is none.
inline const QBModelProperty* propertyNamed(const QBModel& model, const std::string& name) {
    const auto& properties = model.objectClass().properties();
    const auto found =
        std::find_if(properties.begin(), properties.end(), [&](const auto& property) { return property.name == name; });
    EXPECT_NE(found, properties.end()) << "no property " << name;
    return found == properties.end() ? nullptr : &*found;
}

// A sample that reads the value into the one field as its stored form reads it, so a class's own merge (which
// may clear other fields for keys it misses) is left out.
inline std::function<void(QBModel&)> storedValueSample(std::string name, nlohmann::json value) {
    return [name = std::move(name), value = std::move(value)](QBModel& model) {
        if (const auto* property = propertyNamed(model, name))
            property->mergeStored(model, value);
    };
}

// A sample that reads the field's made-up value back from its own stored form once, for a stored form that fills
// in what the made-up value left out (a nested model below the made-up depth read back bare).
inline std::function<void(QBModel&)> readBackSample(std::string name) {
    return [name = std::move(name)](QBModel& model) {
        if (const auto* property = propertyNamed(model, name))
            if (auto stored = property->toStored(model))
                property->mergeStored(model, *stored);
    };
}

// A sample that gives the field back the value a new model of the class has.
inline std::function<void(QBModel&)> defaultValueSample(std::string name) {
    return [name = std::move(name)](QBModel& model) {
        if (const auto* property = propertyNamed(model, name))
            property->copy(model, *model.objectClass().create());
    };
}

// A list's sample: a page of two made-up items of its item class, read in through the list's own stored form
// with paging state unlike the defaults. A list that names no item class, or whose items keep nothing in a file,
// holds no items.
inline void madeUpPage(QBModel& model) {
    auto* list = dynamic_cast<QBListModel*>(&model);
    ASSERT_TRUE(list) << model.objectClass().name() << " is no list";
    auto page = nlohmann::json::array();
    if (const auto* itemClass = list->itemClass()) {
        for (int seed : {11, 12}) {
            auto item = itemClass->create();
            qb_detail::fillSample(*item, seed, 1);
            // An item that keeps nothing in a file is left out of the list's, as a save leaves it out.
            if (auto stored = item->propertyJSONDictionary())
                page.push_back(std::move(*stored));
        }
    }
    model.mergeValuesFromPropertyJSONDictionary({{"list", page}, {"hasMore", true}, {"offset", 40}});
}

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
    for (const auto& property : properties) {
        if (!samples.count(property.name)) {
            EXPECT_FALSE(property.equals(*model, *defaults)) << property.name << " still holds its default";
        }
    }

    // `back` and `again` are two reads of one form. A field whose value is equal only to itself (the two reads
    // differ, as slots are) comes back when it writes that form again as it was written.
    using FormOf = std::optional<nlohmann::json> (*)(const QBModelProperty&, const QBModel&);
    auto expectSameFields = [&](const QBModel& back, const QBModel& again, const char* form, auto&& inForm,
                                FormOf formOf) {
        for (const auto& property : properties) {
            if (!inForm(property))
                continue;
            const auto written = formOf(property, *model);
            const auto read = formOf(property, back);
            const bool same = property.equals(back, again) ? property.equals(back, *model) : written && written == read;
            EXPECT_TRUE(same)
                << property.name << " does not come back through " << form << ": "
                << nlohmann::json::diff(written.value_or(nlohmann::json()), read.value_or(nlohmann::json())).dump();
        }
    };
    const FormOf storedForm = [](const QBModelProperty& p, const QBModel& m) { return p.toStored(m); };
    const FormOf serverForm = [](const QBModelProperty& p, const QBModel& m) { return p.toResponse(m); };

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
        expectSameFields(
            *loaded, *modelClass.modelFromDiskWithPath(path), "the stored form",
            [](const QBModelProperty& p) { return p.storedKey.has_value(); }, storedForm);
        EXPECT_EQ(loaded->propertyJSONData(), model->propertyJSONData())
            << "the file is written back differently: "
            << nlohmann::json::diff(model->propertyJSONDictionary().value_or(nlohmann::json()),
                                    loaded->propertyJSONDictionary().value_or(nlohmann::json()))
                   .dump();
    }

    const auto response = model->responseJSONDictionary();
    ASSERT_TRUE(response);
    const auto mapped = modelClass.modelFromResponseJSONDictionary(*response);
    ASSERT_TRUE(mapped) << response->dump();
    auto inServerForm = [](const QBModelProperty& p) { return !p.keyPaths.empty(); };
    expectSameFields(*mapped, *modelClass.modelFromResponseJSONDictionary(*response), "the server form", inServerForm,
                     serverForm);
    const auto merged = modelClass.create();
    merged->mergeValuesFromResponseJSONDictionary(*response);
    const auto mergedAgain = modelClass.create();
    mergedAgain->mergeValuesFromResponseJSONDictionary(*response);
    expectSameFields(*merged, *mergedAgain, "the server merge", inServerForm, serverForm);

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
    // The note flag belongs to texts and pictures (and the read flag, true for them, to received clips): a text.
    samples["MVChatMessage"] = {{"messageType", storedValueSample("messageType", 1)}};
    // A course's pictures travel as their two addresses alone.
    const nlohmann::json pictures = nlohmann::json::array(
        {{{"thumbUrl", "https://img/t1.jpg"}, {"oriUrl", "https://img/o1.jpg"}}, {{"oriUrl", "https://img/o2.jpg"}}});
    // A course stored without its subject, sub-subject or rating detail reads back with bare ones: the courses
    // below the made-up depth are read back once.
    samples["MVCourseInfoModel"] = {{"mvImages", storedValueSample("mvImages", pictures)},
                                    {"introPics", storedValueSample("introPics", pictures)},
                                    {"recommendedCourses", readBackSample("recommendedCourses")}};
    samples["MVTutoringRecordModel"] = {{"course", readBackSample("course")}};
    // The profile file is read only into the profile of the account it names: the one signed in.
    for (const char* profile : {"MVProfileManager", "MVStudentProfileManager", "MVTeacherProfileManager"})
        samples[profile] = {{"ownerId", defaultValueSample("ownerId")}};
    return samples;
}

// A class with an empty table keeps nothing in a file and sends nothing in the server form; one that writes a form of
// its own by hand, beside an empty table, fails here by name.
inline void expectNoFormsWithoutATable(const QBModelClass& modelClass) {
    SCOPED_TRACE(modelClass.name());
    ASSERT_TRUE(modelClass.properties().empty());
    const auto model = modelClass.create();
    const auto stored = model->propertyJSONDictionary();
    EXPECT_TRUE(!stored || stored->empty()) << "a stored form beside an empty table: " << stored->dump();
    const auto response = model->responseJSONDictionary();
    EXPECT_TRUE(!response || response->empty()) << "a server form beside an empty table: " << response->dump();
}

// One class of the registry walk: a class with no fields has no forms either; a list is given a made-up page
// unless its samples name one; every other field as expectEveryFieldRoundTrips walks it.
inline void expectClassRoundTrips(const QBModelClass& modelClass, FieldSamples samples = {}) {
    if (modelClass.properties().empty()) {
        expectNoFormsWithoutATable(modelClass);
        return;
    }
    if (modelClass.isSubclassOfClass(QBListModel::modelClass()))
        samples.try_emplace("list", madeUpPage);
    expectEveryFieldRoundTrips(modelClass, samples);
}

// Walks every model class the program holds (QBModelRegistry), each with its samples (by class name).
inline void expectEveryRegisteredClassRoundTrips(const ClassSamples& samples = {}) {
    for (const auto* modelClass : QBModelRegistry::allClasses()) {
        const auto found = samples.find(modelClass->name());
        expectClassRoundTrips(*modelClass, found == samples.end() ? FieldSamples{} : found->second);
    }
}

} // namespace testing_support
