#pragma once

#include "Share/MVShareContent.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBModel.h"
#include "People/MVUserModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What a program is; the service may send other values, which have no handling of their own.
enum MVProgramType : int64_t {
    MVProgramTypeAudio = 1,
    MVProgramTypeVideo = 2,
    MVProgramTypeLink = 3,
};

// The kinds of the hot and new lists, sent as "stype".
enum MVProgramListType : int64_t {
    MVProgramListTypeNew = 1,
    MVProgramListTypeHot = 2,
};

// An album of programs. Server form: "cateid", "avatar", "bkgimg", "title", "text", "play", "progcn"; the stored
// form keeps the same seven fields under their property names. Two albums are equal when both are exactly this
// class with the same programAlbumId, so a repeat on a later page is the same album whatever its counts say.
class MVProgramAlbumModel : public QBModelOf<MVProgramAlbumModel, QBModel, "MVProgramAlbumModel"> {
public:
    int64_t programAlbumId = 0;
    std::optional<std::string> avatarImageUrl;
    std::optional<std::string> backgroundImageUrl;
    std::optional<std::string> title;
    std::optional<std::string> brief;
    int64_t playCount = 0;
    int64_t programCount = 0;

    static void describeProperties(QBPropertyTable<MVProgramAlbumModel>& table);

    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

    // ---- shared outside (a link)
    std::string shareTitle() const;
    std::string shareDescription() const { return title.value_or(""); }
    std::optional<std::string> shareThumbnailUrl() const { return avatarImageUrl; }
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const;

    // ---- an album card (message type 21) in a chat: opens the album page
    int64_t chatMessageType() const;
    nlohmann::json chatContent() const;
};

// A curated episode: audio, video or a web page, in an album. Server form: "lid", "uid", "title", "text", "audio",
// "audiolen", "pictures" ([{"tiny", "origin"}], read one way), "ct", "replycn", "play", "video", "cover", "link",
// "cateid", "ptype". The stored form keeps those fifteen fields under their property names; the publisher, the
// follow flag and the album are never stored. Two programs are equal when both are exactly this class with the same
// programId.
class MVProgramModel : public QBModelOf<MVProgramModel, QBModel, "MVProgramModel"> {
public:
    using ProgramSuccess = std::function<void(const std::shared_ptr<MVProgramModel>& program)>;

    // The service's code for a program that no longer exists.
    static constexpr int64_t kDeletedProgramCode = 2;
    // Only the service's own refusal says the program is gone; a transport code that happens to be 2 says nothing.
    static bool isProgramDeleted(const QBError& error) {
        return error.errorType == QBErrorTypeServer && error.errorCode == kDeletedProgramCode;
    }

    int64_t programId = 0;
    int64_t userId = 0;
    std::optional<std::string> title;
    std::optional<std::string> brief;
    std::optional<std::string> audioUrl;
    // Whole seconds.
    int64_t audioDuration = 0;
    std::vector<std::shared_ptr<MVImageModel>> mvImages;
    // Seconds since 1970.
    int64_t createdTime = 0;
    int64_t replyCount = 0;
    int64_t playCount = 0;
    std::optional<std::string> videoUrl;
    std::optional<std::string> videoImageUrl;
    std::optional<std::string> link;
    int64_t programAlbumId = 0;
    int64_t type = 0;
    // Joined from a reply's "ext"; not stored.
    std::shared_ptr<MVUserModel> user;
    bool isFollowed = false;
    std::shared_ptr<MVProgramAlbumModel> programAlbum;

    static void describeProperties(QBPropertyTable<MVProgramModel>& table);

    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

    // The video's poster for a video program, else the first picture's thumbnail; none without either.
    std::optional<std::string> thumbImageUrl() const;
    // The album's id as a play report posts it: 0 without an album.
    int64_t playedAlbumId() const { return programAlbum ? programAlbum->programAlbumId : 0; }
    // Every field, the joined ones included, so that whoever holds this object sees the new values.
    void takeValuesFrom(const MVProgramModel& other);

    // "ugc/prog/detail": the program with its publisher, the follow flag and its album (an empty album when the
    // reply has none). A reply without a program fails with an error of no code; isProgramDeleted tells one gone.
    static void getProgramWithProgramId(int64_t programId, ProgramSuccess success, MVErrorFailure failure);

    // ---- shared outside
    std::string shareTitle() const;
    std::string shareDescription() const { return title.value_or(""); }
    std::optional<std::string> shareThumbnailUrl() const { return thumbImageUrl(); }
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const;
    MVShareContentType shareContentType() const;
    std::optional<std::string> shareAudioUrl() const { return audioUrl; }
    std::optional<std::string> shareVideoUrl() const { return videoUrl; }

    // ---- a program card (message type 22) in a chat: opens the program page
    int64_t chatMessageType() const;
    nlohmann::json chatContent() const;
};
