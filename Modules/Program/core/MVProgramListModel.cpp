/*
 * Fetches three kinds of paged lists and completes their items. Each postWithParameters adds the
 * list's own selector and posts through postPage; each dealEntity drops repeats with newItems, and
 * the two program lists then join publishers and albums from the same reply. Repeats are judged
 * against list_, so dealEntity has to run before the page's items are added there, or it would
 * drop them all.
 */
#include "Program/MVProgramListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "platform/MainLoopChecker.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

std::shared_ptr<QBRequestHandle> postPage(const std::string& suffix, const nlohmann::json& parameters,
                                          QBListModel::ResponseBlock success, QBListModel::FailureBlock failure) {
    // The wrappers let a caller pass empty blocks, and they leave out the optional string that
    // comes with a successful reply.
    return MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

// The items of a page that are not listed yet, in page order, cast to T. "Listed" counts the list before this
// page and the page's own earlier items, so a repeat never shows twice, whatever its counts say.
template <class T>
std::vector<std::shared_ptr<T>> newItems(const std::vector<std::shared_ptr<QBModel>>& listed,
                                         const std::vector<std::shared_ptr<QBModel>>& page, int64_t T::*id) {
    // Ids count only from items whose class is exactly T, compared by address; that check is also
    // what makes the static_cast valid.
    std::unordered_set<int64_t> held;
    for (const auto& item : listed)
        if (item && &item->objectClass() == &T::modelClass())
            held.insert(static_cast<const T&>(*item).*id);
    std::vector<std::shared_ptr<T>> kept;
    kept.reserve(page.size());
    for (const auto& item : page) {
        auto typed = std::dynamic_pointer_cast<T>(item);
        if (!typed || &typed->objectClass() != &T::modelClass())
            continue;
        // insert() tells in one step whether the id is new and remembers it for the rest of the
        // page. With 1 and 2 listed, a page of 2, 3, 3 keeps a single 3.
        if (!held.insert((*typed).*id).second)
            continue;
        kept.push_back(std::move(typed));
    }
    return kept;
}

// The page's persons read once, the first of each id, as a look-up by id would find them.
std::unordered_map<int64_t, std::shared_ptr<MVUserModel>> usersOf(const std::optional<nlohmann::json>& extend) {
    std::unordered_map<int64_t, std::shared_ptr<MVUserModel>> users;
    for (const auto& element : arrayValueForKey(extend.value_or(nlohmann::json::object()), "users")) {
        if (!element.is_object())
            continue;
        auto person = MVUserModel::modelFromResponseJSONDictionary(element);
        // Id 0 is left out, so a program whose userId is 0 gets no user. emplace() leaves an entry
        // that is already there unchanged.
        if (person && person->mid != 0)
            users.emplace(person->mid, person);
    }
    return users;
}

std::shared_ptr<MVUserModel> userOf(const std::unordered_map<int64_t, std::shared_ptr<MVUserModel>>& users,
                                    int64_t userId) {
    // find() rather than operator[], which would need a map that is not const and would insert an
    // empty entry for an unknown id.
    auto found = users.find(userId);
    return found == users.end() ? nullptr : found->second;
}

template <class T> std::vector<std::shared_ptr<QBModel>> asModels(std::vector<std::shared_ptr<T>> items) {
    // The pointers are moved into the base-class vector, so the argument is used up; callers pass
    // their list with std::move.
    return {std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())};
}

} // namespace

// ---- MVProgramListModel

std::shared_ptr<MVProgramListModel> MVProgramListModel::initWithType(MVProgramListType type) {
    MV_CHECK_MAIN_LOOP();
    auto list = create();
    list->type = type;
    return list;
}

std::shared_ptr<QBRequestHandle> MVProgramListModel::postWithParameters(nlohmann::json parameters,
                                                                        ResponseBlock successBlock,
                                                                        FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    // Set on this call's own copy of the parameters, replacing any "stype" already in it.
    parameters["stype"] = static_cast<int64_t>(type);
    return postPage("ugc/prog/getall", parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVProgramListModel::dealEntity(const std::optional<nlohmann::json>&,
                                                                     const std::optional<nlohmann::json>& extend,
                                                                     std::vector<std::shared_ptr<QBModel>> list) {
    MV_CHECK_MAIN_LOOP();
    // Repeats go first, so the joins below run for kept programs only.
    auto kept = newItems<MVProgramModel>(list_, list, &MVProgramModel::programId);
    const auto users = usersOf(extend);
    const auto cates = arrayValueForKey(extend.value_or(nlohmann::json::object()), "cates");
    for (const auto& program : kept) {
        program->user = userOf(users, program->userId);
        // Stays null when no entry of "cates" matches, so code that draws these programs has to
        // allow for a missing album.
        program->programAlbum = nullptr;
        for (const auto& cate : cates) {
            // The first entry with the program's album id wins. With program album id 5 and
            // entries 3, 5, 5, the second entry gives the title and the third is not looked at.
            if (!cate.is_object() || int64ValueForKey(cate, "cateid") != program->programAlbumId)
                continue;
            // The title only: the album's own id stays 0, so its plays raise no album view's count.
            auto album = MVProgramAlbumModel::create();
            album->title = stringValueForKey(cate, "title");
            program->programAlbum = std::move(album);
            break;
        }
    }
    return asModels(std::move(kept));
}

// ---- MVProgramAlbumListModel

std::shared_ptr<MVProgramAlbumListModel> MVProgramAlbumListModel::initWithType(MVProgramListType type) {
    MV_CHECK_MAIN_LOOP();
    auto list = create();
    list->type = type;
    return list;
}

std::shared_ptr<QBRequestHandle> MVProgramAlbumListModel::postWithParameters(nlohmann::json parameters,
                                                                             ResponseBlock successBlock,
                                                                             FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    parameters["stype"] = static_cast<int64_t>(type);
    return postPage("ugc/prog/catelist", parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVProgramAlbumListModel::dealEntity(const std::optional<nlohmann::json>&,
                                                                          const std::optional<nlohmann::json>&,
                                                                          std::vector<std::shared_ptr<QBModel>> list) {
    MV_CHECK_MAIN_LOOP();
    // Albums need no join with the rest of the reply, so dropping repeats is all that happens
    // here.
    return asModels(newItems<MVProgramAlbumModel>(list_, list, &MVProgramAlbumModel::programAlbumId));
}

// ---- MVProgramInAlbumListModel

std::shared_ptr<MVProgramInAlbumListModel> MVProgramInAlbumListModel::initWithProgramAlbumId(int64_t programAlbumId) {
    MV_CHECK_MAIN_LOOP();
    auto list = create();
    list->programAlbumId = programAlbumId;
    return list;
}

std::shared_ptr<QBRequestHandle> MVProgramInAlbumListModel::postWithParameters(nlohmann::json parameters,
                                                                               ResponseBlock successBlock,
                                                                               FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    // The album id picks the programs here, where the other two lists send their type.
    parameters["cateid"] = programAlbumId;
    return postPage("ugc/prog/withcate", parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>>
MVProgramInAlbumListModel::dealEntity(const std::optional<nlohmann::json>& entity,
                                      const std::optional<nlohmann::json>& extend,
                                      std::vector<std::shared_ptr<QBModel>> list) {
    MV_CHECK_MAIN_LOOP();
    const auto ext = extend.value_or(nlohmann::json::object());
    // A later page keeps the album object that is already held. With offsets 0, 20 and 40, only
    // the first page reads "cate"; making a new object for each page would split the rows between
    // several albums, and a count raised on one would not show on the others. A later page still
    // reads it when no album is held yet.
    if (int64ValueForKey(ext, "offset") == 0 || !programAlbum) {
        auto album = MVProgramAlbumModel::modelFromResponseJSONDictionary(
            dictionaryValueForKey(entity.value_or(nlohmann::json::object()), "cate"));
        // A blank album stands in when "cate" cannot be read, so the programs below still share
        // one object.
        programAlbum = album ? album : MVProgramAlbumModel::create();
    }
    auto kept = newItems<MVProgramModel>(list_, list, &MVProgramModel::programId);
    const auto users = usersOf(extend);
    for (const auto& program : kept) {
        // A publisher the page does not name leaves user null, while the program itself stays in
        // the list.
        program->user = userOf(users, program->userId);
        program->programAlbum = programAlbum;
    }
    return asModels(std::move(kept));
}
