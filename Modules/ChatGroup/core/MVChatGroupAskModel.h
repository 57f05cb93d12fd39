#pragma once

#include "ChatGroup/MVChatGroupBaseModel.h"

#include "People/MVUserModel.h"

#include <cstdint>
#include <memory>

// One pending request of a person to join one of the signed-in account's groups: "ut" (seconds since 1970),
// "user" (a person) and "group" (a flat group). Never without a person or a group: missing ones read as empty.
// Two requests are equal when their times, their applicants' ids and their groups' dialog ids are.
class MVChatGroupAskModel : public QBModelOf<MVChatGroupAskModel, QBModel, "MVChatGroupAskModel"> {
public:
    int64_t askTime = 0;
    std::shared_ptr<MVUserModel> user;
    std::shared_ptr<MVChatGroupBaseModel> chatGroupBase;

    static void describeProperties(QBPropertyTable<MVChatGroupAskModel>& table);
    void setDefaultValues() override;
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

    static std::shared_ptr<MVChatGroupAskModel> askFromServer(const nlohmann::json& dictionary);

private:
    void fillMissing();
};
