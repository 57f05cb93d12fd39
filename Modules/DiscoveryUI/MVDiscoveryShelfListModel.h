#pragma once

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Which catalogue a shelf list samples: program albums ("ugc/prog/catelist") or programs ("ugc/prog/getall").
enum class MVDiscoveryShelfKind { Album, Program };

// What the discovery page shows of one album or program: enough for a tile or a row and to open its page.
class MVDiscoveryShelfItem : public QBModelOf<MVDiscoveryShelfItem, QBModel, "MVDiscoveryShelfItem"> {
public:
    // The album's "cateid" or the program's "lid".
    int64_t itemId = 0;
    std::string title;
    // The album's cover, or the program's poster (a video's) or first picture's thumbnail; empty when none.
    std::string coverUrl;
    int64_t playCount = 0;
    // An album's number of programs; 0 for a program.
    int64_t programCount = 0;
    // A program's album title, joined from the page's ext "cates"; empty for an album or when none matches.
    std::string albumTitle;
    // A program's publication time, seconds since 1970.
    int64_t createdTime = 0;

    static void describeProperties(QBPropertyTable<MVDiscoveryShelfItem>& table);
    // Read from one entry of a page's "items"; none for an entry that is no object or carries no positive id.
    static std::shared_ptr<MVDiscoveryShelfItem> itemFromServer(MVDiscoveryShelfKind kind, const nlohmann::json& entry,
                                                                const std::optional<nlohmann::json>& extend);
};

// The popular ("stype" 2) albums or programs, a page at a time, {offset} → ent {offset, more, items}. Items already
// listed (by id) are dropped. Keeps no file. Main run loop only.
class MVDiscoveryShelfListModel
    : public QBModelOf<MVDiscoveryShelfListModel, QBListModel, "MVDiscoveryShelfListModel"> {
public:
    static constexpr int64_t kHotListType = 2;

    MVDiscoveryShelfKind kind = MVDiscoveryShelfKind::Album;

    static std::shared_ptr<MVDiscoveryShelfListModel> initWithKind(MVDiscoveryShelfKind kind);
    static std::string pathOf(MVDiscoveryShelfKind kind);

    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    // Items are read here rather than through a class table: a program's cover and album come from beside it.
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;

    std::shared_ptr<MVDiscoveryShelfItem> itemAt(size_t index) const;
};
