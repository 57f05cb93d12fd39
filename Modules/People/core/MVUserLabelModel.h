#pragma once

#include "Base/QBModel.h"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// One teacher tag from the service's catalogue. Tags are the same tag when their ids match, whatever their
// names say: the catalogue renames tags, the ids stay.
class MVUserLabelModel : public QBModelOf<MVUserLabelModel, QBModel, "MVUserLabelModel"> {
public:
    std::optional<std::string> groupName;
    std::optional<std::string> labelID;
    std::optional<std::string> name;

    static void describeProperties(QBPropertyTable<MVUserLabelModel>& table);

    // Some replies (the "userviews" of teacher lists) carry tags in the stored keys rather than the server
    // keys; reads either, the server key first. Nothing when the value is not an object.
    static std::shared_ptr<MVUserLabelModel> labelWithAnyForm(const nlohmann::json& dictionary);

    // The "···" tag that stands for the tags left out of a folded row; it has no id.
    static std::shared_ptr<MVUserLabelModel> moreLabel();

    // Exactly this class and the same id.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;
};
