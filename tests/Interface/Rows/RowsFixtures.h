#pragma once

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rows_test {

using nlohmann::json;

// Stand-ins for the people models, with the class names and property names the avatar row reads.
class RowUser : public QBModelOf<RowUser, QBModel, "MVUserModel"> {
public:
    int64_t userId = 0;
    std::string avatarThumbUrl;

    std::optional<json> propertyJSONDictionary() const override {
        auto d = QBModel::propertyJSONDictionary().value_or(json::object());
        d["userId"] = userId;
        d["avatarThumbUrl"] = avatarThumbUrl;
        return d;
    }
};

class RowTeacher : public QBModelOf<RowTeacher, RowUser, "MVTeacherModel"> {
public:
    int64_t status = 0;

    std::optional<json> propertyJSONDictionary() const override {
        auto d = RowUser::propertyJSONDictionary().value_or(json::object());
        d["status"] = status;
        return d;
    }
};

// A kind of teacher: still shown with marks.
class RowOfficialTeacher : public QBModelOf<RowOfficialTeacher, RowTeacher, "MVOfficialTeacherModel"> {};

inline std::vector<std::shared_ptr<QBModel>> students(int count) {
    std::vector<std::shared_ptr<QBModel>> users;
    for (int i = 0; i < count; ++i) {
        auto user = RowUser::create();
        user->userId = 100 + i;
        users.push_back(user);
    }
    return users;
}

template <class Teacher = RowTeacher> std::vector<std::shared_ptr<QBModel>> teachers(std::vector<int64_t> statuses) {
    std::vector<std::shared_ptr<QBModel>> users;
    int64_t id = 200;
    for (auto status : statuses) {
        auto teacher = Teacher::create();
        teacher->userId = id++;
        teacher->status = status;
        users.push_back(teacher);
    }
    return users;
}

inline int64_t userIdOf(const std::shared_ptr<QBModel>& user) {
    auto d = user ? user->propertyJSONDictionary() : std::nullopt;
    return d ? int64ValueForKey(*d, "userId") : 0;
}

// Lines joined by line breaks, so the text has exactly that many lines at any width that holds each.
inline std::string linesOfText(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += "\n";
        text += "第" + std::to_string(i + 1) + "行：孩子们每天练习口语。";
    }
    return text;
}

} // namespace rows_test
