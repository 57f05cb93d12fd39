#pragma once

#include "Program/MVProgramModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// Hot or new programs of every album ("ugc/prog/getall" with "stype"). Each kept program gets its publisher from
// "ext"."users" and, when "ext"."cates" names its album, an album that carries that title only (id 0). Keeps no
// file. Main run loop only.
class MVProgramListModel : public QBModelOf<MVProgramListModel, QBListModel, "MVProgramListModel"> {
public:
    MVProgramListType type = MVProgramListTypeHot;

    static std::shared_ptr<MVProgramListModel> initWithType(MVProgramListType type);

    const QBModelClass* itemClass() const override { return &MVProgramModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};

// Hot or new albums ("ugc/prog/catelist" with "stype"). Keeps no file. Main run loop only.
class MVProgramAlbumListModel : public QBModelOf<MVProgramAlbumListModel, QBListModel, "MVProgramAlbumListModel"> {
public:
    MVProgramListType type = MVProgramListTypeHot;

    static std::shared_ptr<MVProgramAlbumListModel> initWithType(MVProgramListType type);

    const QBModelClass* itemClass() const override { return &MVProgramAlbumModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};

// The programs of one album ("ugc/prog/withcate" with "cateid"). The album itself is read from "ent"."cate" on a
// page whose "ext"."offset" is 0 or missing, and every program of the list shares that one album object, so a count
// raised on it shows wherever the album is drawn. Keeps no file. Main run loop only.
class MVProgramInAlbumListModel
    : public QBModelOf<MVProgramInAlbumListModel, QBListModel, "MVProgramInAlbumListModel"> {
public:
    int64_t programAlbumId = 0;
    // None before the first successful page.
    std::shared_ptr<MVProgramAlbumModel> programAlbum;

    static std::shared_ptr<MVProgramInAlbumListModel> initWithProgramAlbumId(int64_t programAlbumId);

    const QBModelClass* itemClass() const override { return &MVProgramModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
