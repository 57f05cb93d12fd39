/*
 * Keeps teachers' podcasts in memory and in a state file, and answers the requests that list,
 * publish, change, delete and play them, plus the uploads their media come from. A request arrives
 * through a handler registered at the end, is checked field by field, and then works on the shared
 * list under one lock; lists are sorted and cut into pages before that lock is let go. Large files
 * take a separate path with its own lock: a client begins an upload, sends numbered blocks, then
 * completes it, and the joined bytes go to the file store. The address returned by the store is
 * what a later publish or change request may name.
 */
#include "DemoPodcasts.h"

#include "DemoClock.h"

#include "DemoAreaState.h"
#include "DemoJson.h"

#include "platform/Md5.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_podcasts {

constexpr size_t kMaxTitleBytes = 200;
constexpr size_t kMaxTextBytes = 20000;
constexpr size_t kMaxPictures = 9;
constexpr size_t kMaxAddressBytes = 2048;
constexpr int64_t kPageSize = 20;
constexpr int64_t kMaxAudioSeconds = 3600;
constexpr int64_t kNoticeType = 10001;
// Blocks of a large upload; the client sends the rest with the last block, so one block may be almost two.
constexpr int64_t kBlockSize = 512 * 1024;
// The file store keeps nothing larger, so no larger upload is begun.
constexpr int64_t kMaxVideoBytes = 4 * 1024 * 1024;
// Block uploads begun and not completed: past an account's own limit its own oldest goes, never another's; with
// all of them taken a new one waits for one to end or lie idle too long.
constexpr size_t kOpenUploadsPerAccount = 2;
constexpr size_t kOpenUploadsKept = 16;
// Compared with a strict "greater than", and only when somebody begins a new upload: one idle for
// exactly 600 seconds stays, and an older one goes at the next begin.
constexpr int64_t kIdleUploadSeconds = 600;

// Holds an audio podcast or a video podcast. There is no kind field: a non-empty video makes it a
// video podcast, so whoever fills one kind has to clear the other's fields.
struct Podcast {
    int64_t id = 0;
    int64_t owner = 0;
    std::string title;
    std::string text;
    // Addresses as kept: "{base}/uploads/NAME" or "{base}/files/NAME".
    std::string audio;
    int64_t audioLength = 0;
    json pictures = json::array();
    std::string video;
    std::string cover;
    int64_t created = 0;
    int64_t plays = 0;
};

// A file on its way in. The map keeps the blocks sorted by index whatever order they arrive in,
// which lets completion join them in a single walk.
struct BlockUpload {
    int64_t id = 0;
    int64_t owner = 0;
    int64_t size = 0;
    std::map<int64_t, std::string> blocks;
    // The sum of the sizes of the stored blocks; a block sent again replaces its old share instead
    // of adding to it.
    int64_t received = 0;
    int64_t touched = 0; // when it last received something, seconds since 1970
};

// A text of the body within its limit; nothing for another kind or a longer text. A missing key is empty.
std::optional<std::string> podcastText(const json& body, const char* key, size_t limit) {
    // Because a missing key counts as empty, a request without a title is refused as blank, and a
    // change without a text clears the old one.
    if (!body.contains(key))
        return std::string();
    return demoText(body, key, limit);
}

// An empty text is blank too, since all_of holds for an empty range. Only the four ASCII
// characters named here count as space.
bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; });
}

// A missing part gives nothing, while a part with no bytes gives an empty string, so callers can
// tell the two apart.
std::optional<std::string> filePart(const std::map<std::string, std::string>& files) {
    auto it = files.find("data");
    return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Two locks split the state: mutex_ covers the podcasts, the counts per teacher, the last number
// and the state file writes, and uploadMutex_ covers the open uploads. No method holds both at
// once; keep it so, or settle an order for them first.
class Podcasts : public DemoPodcasts {
public:
    explicit Podcasts(DemoPodcastsOptions options)
        : options_(std::move(options)),
          file_(options_.stateFile, {{{"podcasts", DemoAreaLayout::byNumber("lid")}}, {}}) {
        // Seeds when no state could be loaded, not when the loaded list is empty: if every podcast
        // was deleted, the list stays empty after a restart.
        if (!load())
            seed();
    }

    // Looks the teacher up with find rather than the index operator, which would add a zero entry
    // for everyone asked about.
    int64_t countOf(int64_t owner) const override {
        std::lock_guard lock(mutex_);
        auto it = perAuthor_.find(owner);
        return it == perAuthor_.end() ? 0 : static_cast<int64_t>(it->second);
    }

    // ---- lists

    DemoReply all(const json& body) const {
        // Type 2 means the most played first, and it is also the fallback when the request names
        // no type.
        const bool hot = demoInteger(body, "type", kDemoCodes, 2) == 2;
        std::lock_guard lock(mutex_);
        // Pointers into podcasts_ hold only while the lock does, so page() sorts and renders them
        // before this method returns.
        std::vector<const Podcast*> chosen;
        for (const auto& p : podcasts_)
            chosen.push_back(&p);
        return page(chosen, body, hot);
    }

    DemoReply ofOwner(const json& body) const {
        // The fallback 0 matches nobody, because stored owners are above zero; such a request gets
        // an empty page.
        const int64_t owner = demoInteger(body, "owner", kDemoIds, 0);
        std::lock_guard lock(mutex_);
        std::vector<const Podcast*> chosen;
        for (const auto& p : podcasts_)
            if (p.owner == owner)
                chosen.push_back(&p);
        return page(chosen, body);
    }

    DemoReply followed(const json& body, int64_t mid) const {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        // The followed teachers are gathered before mutex_ is taken, so the relations are not
        // asked while other podcast requests wait. Without relations the set stays empty and so
        // does the page.
        std::set<int64_t> teachers;
        if (options_.relations)
            for (int64_t teacher : options_.relations->following(mid))
                teachers.insert(teacher);
        std::lock_guard lock(mutex_);
        std::vector<const Podcast*> chosen;
        for (const auto& p : podcasts_)
            if (teachers.count(p.owner))
                chosen.push_back(&p);
        return page(chosen, body);
    }

    DemoReply detail(const json& body, int64_t mid) const {
        const int64_t id = demoInteger(body, "lid", kDemoIds, 0);
        // A copy made under the lock, so the follow lookup and the author's details can be fetched
        // after it is released, even if the podcast is deleted meanwhile.
        std::optional<Podcast> found;
        {
            std::lock_guard lock(mutex_);
            if (const Podcast* p = find(id))
                found = *p;
        }
        if (!found)
            return DemoReply::error(kRetPodcastDeleted, "播客已删除");
        // A caller without an account is shown as not following, without asking the relations.
        const bool follows =
            mid > 0 && options_.relations && options_.relations->has(mid, DemoRelations::Kind::Follow, found->owner);
        return DemoReply::ok({{"ent", {{"info", podcastJson(*found)}}},
                              {"ext", {{"users", json::array({person(found->owner)})}, {"isfollowed", follows}}}});
    }

    // Needs no account, and repeated reports by one caller each add one.
    DemoReply play(const json& body) {
        const int64_t id = demoInteger(body, "lid", kDemoIds, 0);
        std::lock_guard lock(mutex_);
        Podcast* p = find(id);
        if (!p)
            return DemoReply::error(kRetPodcastDeleted, "播客已删除");
        // At the largest value the count stays put, since going past it would overflow a signed
        // integer.
        if (p->plays < std::numeric_limits<int64_t>::max())
            ++p->plays;
        keep(*p);
        return DemoReply::ok();
    }

    // ---- writes

    DemoReply add(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        // Without an account source nobody counts as a teacher, so publishing is refused to all.
        auto author = options_.accounts ? options_.accounts->account(mid) : std::nullopt;
        if (!author || author->cate != 2)
            return DemoReply::error(kRetBadRequest, "只有老师可以发布播客");
        // Filled and checked before the lock is taken: a new podcast has nothing held already, so
        // the null pointer tells read() to accept uploads alone.
        Podcast podcast;
        if (auto refused = read(body, nullptr, podcast))
            return *refused;
        std::vector<int64_t> followers;
        json reply;
        {
            std::lock_guard lock(mutex_);
            // Each teacher's own limit: nobody's podcasts make room for anybody else's.
            if (perAuthor_[mid] >= options_.maxPerAuthor)
                return DemoReply::error(kRetBadRequest, "播客太多了");
            // Numbers go up and are never handed out again. The last one is saved in the same
            // write as the podcast: if 1 and 2 exist, 2 is deleted and the service restarts, the
            // next is still 3.
            podcast.id = ++lastId_;
            podcast.owner = mid;
            podcast.created = now();
            podcasts_.push_back(podcast);
            ++perAuthor_[mid];
            file_.write(file_.changes().set("last", lastId_).put("podcasts", podcastJson(podcast)));
            reply = replyOf(podcast);
        }
        // Done after the lock is released and the podcast is stored, so a follower who reacts to
        // the notice at once finds it.
        if (options_.relations)
            followers = options_.relations->followers(mid);
        // The author gets no notice of their own podcast, even when listed among the followers.
        std::erase(followers, mid);
        // The content is a JSON text inside the JSON message, hence the dump; it carries the
        // podcast's number and title.
        if (!followers.empty() && options_.post)
            options_.post({{"ctype", kNoticeType},
                           {"mtype", kNoticeType},
                           {"uid", mid},
                           {"peerid", mid},
                           {"localid", 0},
                           {"dialogid", 0},
                           {"content", json{{"lid", podcast.id}, {"title", podcast.title}}.dump()}},
                          followers);
        return DemoReply::ok(std::move(reply));
    }

    // Replaces title, text and media together. Number, owner, creation time and plays survive
    // because read() does not touch them.
    DemoReply change(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t id = demoInteger(body, "lid", kDemoIds, 0);
        std::lock_guard lock(mutex_);
        Podcast* p = find(id);
        if (!p)
            return DemoReply::error(kRetPodcastDeleted, "播客已删除");
        if (p->owner != mid)
            return DemoReply::error(kRetBadRequest, "只能修改自己的播客");
        // read() fills its target step by step and may stop halfway, so it works on a copy; a
        // refusal leaves the stored podcast as it was. The lock stays held because p points into
        // the list.
        Podcast changed = *p;
        if (auto refused = read(body, p, changed))
            return *refused;
        *p = std::move(changed);
        keep(*p);
        return DemoReply::ok(replyOf(*p));
    }

    DemoReply remove(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t id = demoInteger(body, "lid", kDemoIds, 0);
        std::lock_guard lock(mutex_);
        Podcast* p = find(id);
        if (!p)
            return DemoReply::error(kRetPodcastDeleted, "播客已删除");
        if (p->owner != mid)
            return DemoReply::error(kRetBadRequest, "只能删除自己的播客");
        // After this p no longer points at the podcast, so the steps below use the number alone.
        std::erase_if(podcasts_, [id](const Podcast& podcast) { return podcast.id == id; });
        // An entry that reaches zero is removed, which keeps the map to teachers who have
        // podcasts.
        if (--perAuthor_[mid] == 0)
            perAuthor_.erase(mid);
        // The state file names entries by their number as text. The last number is left alone, so
        // a deleted one does not come back.
        file_.write(file_.changes().erase("podcasts", std::to_string(id)));
        return DemoReply::ok();
    }

    // ---- large uploads

    DemoReply uploadOnce(int64_t mid, const std::map<std::string, std::string>& files) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        return keep(filePart(files));
    }

    // Begins a large upload of 1 to 4194304 bytes and returns its number with the block size to
    // cut the file by.
    DemoReply blockInit(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t size = demoInteger(body, "size", kDemoWholeNumbers, 0);
        if (size <= 0 || size > kMaxVideoBytes)
            return DemoReply::error(kRetBadRequest, "文件为空或太大");
        std::lock_guard lock(uploadMutex_);
        const int64_t at = now();
        // Idle uploads go first, so that they count neither against the account nor against the
        // total below.
        std::erase_if(uploads_, [at](const BlockUpload& u) { return at - u.touched > kIdleUploadSeconds; });
        // New uploads are added at the back, so the first match is the one this account began
        // earliest, however recently it got a block. The loop leaves one at most, and the new
        // upload makes two.
        while (std::count_if(uploads_.begin(), uploads_.end(), [mid](const auto& u) { return u.owner == mid; }) >=
               static_cast<std::ptrdiff_t>(kOpenUploadsPerAccount))
            uploads_.erase(
                std::find_if(uploads_.begin(), uploads_.end(), [mid](const auto& u) { return u.owner == mid; }));
        // An account that has just given up an upload of its own passes here, because the list
        // never grows beyond 16.
        if (uploads_.size() >= kOpenUploadsKept)
            return DemoReply::error(kRetBadRequest, "上传的人太多，请稍后再试");
        BlockUpload upload;
        // Upload numbers live in memory like the uploads themselves: a restart forgets both and
        // counts from 1 again.
        upload.id = ++lastUploadId_;
        upload.owner = mid;
        upload.size = size;
        upload.touched = at;
        uploads_.push_back(std::move(upload));
        return DemoReply::ok({{"uploadid", uploads_.back().id}, {"bsize", kBlockSize}});
    }

    // Stores one block, in any order. Sending the same index again replaces the earlier bytes, so
    // a client can repeat a block after a lost reply.
    DemoReply blockData(const json& body, int64_t mid, const std::map<std::string, std::string>& files) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t id = demoInteger(body, "uploadid", kDemoIds, 0);
        const auto index = demoInteger(body, "block", kDemoWholeNumbers);
        auto bytes = filePart(files);
        std::lock_guard lock(uploadMutex_);
        BlockUpload* upload = findUpload(id, mid);
        if (!upload)
            return DemoReply::error(kRetBadRequest, "上传已失效");
        // Rounds up. For 1300000 bytes this gives 3, so indexes 0 to 2 are accepted; a client that
        // adds the rest to its last block uses just 0 and 1, with 524288 and 775712 bytes.
        const int64_t blocks = (upload->size + kBlockSize - 1) / kBlockSize;
        if (!index || *index < 0 || *index >= blocks || !bytes || bytes->empty() ||
            static_cast<int64_t>(bytes->size()) >= 2 * kBlockSize)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        auto& slot = upload->blocks[*index];
        // The old block's size is taken off before the new one's is added. With 524288 received,
        // sending block 0 again at the same size leaves 524288, not twice that.
        const int64_t received =
            upload->received - static_cast<int64_t>(slot.size()) + static_cast<int64_t>(bytes->size());
        // Keeps the blocks of an upload within the size announced, and so the 16 open uploads
        // together within 64 MiB.
        if (received > upload->size)
            return DemoReply::error(kRetBadRequest, "文件大小不符");
        slot = std::move(*bytes);
        upload->received = received;
        // Only an accepted block renews the idle time; a refused one does not.
        upload->touched = now();
        return DemoReply::ok();
    }

    // Joins the blocks and hands the file to the store. A refusal for a gap or a wrong size leaves
    // the upload open, so the client can send what is missing and complete again.
    DemoReply blockComplete(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t id = demoInteger(body, "uploadid", kDemoIds, 0);
        std::string whole;
        {
            std::lock_guard lock(uploadMutex_);
            BlockUpload* upload = findUpload(id, mid);
            if (!upload)
                return DemoReply::error(kRetBadRequest, "上传已失效");
            // The blocks in order from the first, with none missing, make exactly the size announced.
            int64_t expected = 0;
            // The map yields indexes in rising order, so comparing with a counter finds a gap:
            // with blocks 0 and 2, index 2 meets an expected 1 and the request is refused.
            for (const auto& [index, block] : upload->blocks) {
                if (index != expected++)
                    return DemoReply::error(kRetBadRequest, "文件不完整");
                whole += block;
            }
            if (static_cast<int64_t>(whole.size()) != upload->size)
                return DemoReply::error(kRetBadRequest, "文件不完整");
            // Removed before the file is stored: a second completion finds nothing, and if the
            // store refuses the file the client has to begin anew.
            std::erase_if(uploads_, [id](const BlockUpload& u) { return u.id == id; });
        }
        // Hashing and storing run after the upload lock is released, so other clients' blocks need
        // not wait for them.
        return keep(std::move(whole));
    }

private:
    int64_t now() const { return demoWallSeconds(options_.now); }

    // Shared end of both upload paths, which reach this overload with bytes; the one taking a
    // podcast writes the state file instead.
    DemoReply keep(std::optional<std::string> bytes) {
        if (!options_.store)
            return DemoReply::error(kRetNotServed, "");
        const std::string digest = bytes ? platform::md5Hex(*bytes) : std::string();
        // The store gets missing bytes as they are and decides the answer; its refusal goes to the
        // client unchanged.
        auto kept = options_.store(bytes, DemoFileKind::Voice);
        if (auto* refused = std::get_if<DemoReply>(&kept))
            return *refused;
        return DemoReply::ok({{"uri", std::get<DemoStoredFile>(kept).url}, {"md5", digest}});
    }

    // Matches number and owner together, so somebody else's upload looks the same as one that is
    // gone. The pointer holds only under uploadMutex_ and until the list changes.
    BlockUpload* findUpload(int64_t id, int64_t owner) {
        auto it = std::find_if(uploads_.begin(), uploads_.end(),
                               [&](const BlockUpload& u) { return u.id == id && u.owner == owner; });
        return it == uploads_.end() ? nullptr : &*it;
    }

    // What "{base}" stands for, in an address as kept.
    std::string expanded(const std::string& kept) const {
        static constexpr std::string_view kBase = "{base}";
        // The rfind from position 0 is a "starts with" test. Other addresses, and all of them when
        // no base is configured, pass unchanged.
        if (!options_.baseUrl || kept.rfind(kBase, 0) != 0)
            return kept;
        return options_.baseUrl() + kept.substr(kBase.size());
    }

    // An address as kept: an upload of this service, or one of the values the podcast holds already.
    std::optional<std::string> media(const std::string& address, const std::vector<std::string>& held) const {
        if (address.empty() || address.size() > kMaxAddressBytes)
            return std::nullopt;
        // The client may send back the kept form or the full address it was shown. Both give the
        // kept form, so the stored podcast does not depend on the host in use.
        for (const auto& current : held)
            if (!current.empty() && (address == current || address == expanded(current)))
                return current;
        return options_.uploadedFile ? options_.uploadedFile(address) : std::nullopt;
    }

    // The fields of a request; the refusal when one is out of its range or names a file this service did not take.
    std::optional<DemoReply> read(const json& body, const Podcast* current, Podcast& podcast) const {
        // Title and text are written into the target before the media are checked, so after a
        // refusal it may be half filled; callers pass a new podcast or a copy.
        auto title = podcastText(body, "title", kMaxTitleBytes);
        auto text = podcastText(body, "text", kMaxTextBytes);
        if (!title || !text)
            return DemoReply::error(kRetBadRequest, "播客太长了");
        if (blank(*title))
            return DemoReply::error(kRetBadRequest, "请输入标题");
        podcast.title = std::move(*title);
        podcast.text = std::move(*text);
        const auto video = demoText(body, "video", kMaxAddressBytes);
        // A non-empty video makes this a video podcast, and any audio or pictures in the same
        // request are ignored.
        if (video && !video->empty()) {
            auto kept = media(*video, {current ? current->video : std::string()});
            if (!kept)
                return DemoReply::error(kRetBadRequest, "视频无效");
            std::string cover;
            // The cover has three cases: a text that is sent must be a valid address, a key that
            // is present but empty or of another kind is refused, and a missing key means no
            // cover, even if the podcast had one.
            if (auto sent = demoText(body, "cover", kMaxAddressBytes); sent && !sent->empty()) {
                auto keptCover = media(*sent, {current ? current->cover : std::string()});
                if (!keptCover)
                    return DemoReply::error(kRetBadRequest, "封面无效");
                cover = *keptCover;
            } else if (body.contains("cover")) {
                return DemoReply::error(kRetBadRequest, "封面无效");
            }
            // Clears the other kind's fields, since a change starts from a copy and may turn an
            // audio podcast into a video one.
            podcast.video = *kept;
            podcast.cover = cover;
            podcast.audio.clear();
            podcast.audioLength = 0;
            podcast.pictures = json::array();
            return std::nullopt;
        }
        const auto audio = demoText(body, "audio", kMaxAddressBytes);
        const auto length = demoInteger(body, "audiolen", kDemoWholeNumbers);
        auto keptAudio = audio ? media(*audio, {current ? current->audio : std::string()}) : std::nullopt;
        // An audio podcast cannot do without its recording, so a missing address is refused just
        // like an unknown one.
        if (!keptAudio)
            return DemoReply::error(kRetBadRequest, "录音无效");
        if (!length || *length < 1 || *length > kMaxAudioSeconds)
            return DemoReply::error(kRetBadRequest, "录音时长不正确");
        // All addresses of the current pictures go into one pool, so a change may reorder or drop
        // pictures without uploading them again.
        std::vector<std::string> heldPictures;
        if (current)
            for (const auto& picture : current->pictures)
                for (const char* key : {"tiny", "origin"})
                    if (auto address = demoText(picture, key))
                        heldPictures.push_back(*address);
        // Stays empty when the request has no "pictures", so a change that leaves the key out
        // removes the old ones.
        json pictures = json::array();
        if (auto list = body.find("pictures"); list != body.end()) {
            if (!list->is_array())
                return DemoReply::error(kRetBadRequest, "请求格式错误");
            if (list->size() > kMaxPictures)
                return DemoReply::error(kRetBadRequest, "播客最多添加9张图片");
            for (const auto& picture : *list) {
                const auto tiny = demoText(picture, "tiny", kMaxAddressBytes);
                const auto origin = demoText(picture, "origin", kMaxAddressBytes);
                auto keptTiny = tiny ? media(*tiny, heldPictures) : std::nullopt;
                auto keptOrigin = origin ? media(*origin, heldPictures) : std::nullopt;
                // Both sizes are required, and one bad picture refuses the whole request rather
                // than being left out.
                if (!keptTiny || !keptOrigin)
                    return DemoReply::error(kRetBadRequest, "图片无效");
                pictures.push_back({{"tiny", *keptTiny}, {"origin", *keptOrigin}});
            }
        }
        podcast.audio = *keptAudio;
        podcast.audioLength = *length;
        podcast.pictures = std::move(pictures);
        // Clearing the video is what makes this an audio podcast again, because the rendering goes
        // by that field.
        podcast.video.clear();
        podcast.cover.clear();
        return std::nullopt;
    }

    // The newest first (the most played first, newest among equals, when hot), then a page from the offset.
    DemoReply page(std::vector<const Podcast*> chosen, const json& body, bool hot = false) const {
        const int64_t offset = demoInteger(body, "offset", kDemoCounts, 0);
        std::stable_sort(chosen.begin(), chosen.end(), [hot](const Podcast* a, const Podcast* b) {
            if (hot && a->plays != b->plays)
                return a->plays > b->plays;
            // The number settles equal times, so the order is complete and stays the same from one
            // page request to the next.
            return std::tie(a->created, a->id) > std::tie(b->created, b->id);
        });
        json items = json::array();
        std::set<int64_t> authors;
        const int64_t total = static_cast<int64_t>(chosen.size());
        // An offset at or past the end gives no items, not an error.
        for (int64_t i = offset; i < total && static_cast<int64_t>(items.size()) < kPageSize; ++i) {
            items.push_back(podcastJson(*chosen[static_cast<size_t>(i)]));
            authors.insert(chosen[static_cast<size_t>(i)]->owner);
        }
        // With 45 podcasts, offset 20 gives next 40 and more true; offset 40 gives five items,
        // next 45 and more false. An offset of 60 is brought back to 45.
        const int64_t next = std::min(total, offset + static_cast<int64_t>(items.size()));
        json users = json::array();
        for (int64_t mid : authors)
            users.push_back(person(mid));
        return DemoReply::ok({{"ent", {{"offset", next}, {"more", next < total}, {"items", std::move(items)}}},
                              {"ext", {{"users", std::move(users)}}}});
    }

    Podcast* find(int64_t id) {
        auto it = std::find_if(podcasts_.begin(), podcasts_.end(), [id](const Podcast& p) { return p.id == id; });
        return it == podcasts_.end() ? nullptr : &*it;
    }
    // The cast picks the other overload, which changes nothing itself, so the search is written
    // once.
    const Podcast* find(int64_t id) const { return const_cast<Podcasts*>(this)->find(id); }

    json person(int64_t mid) const { return demoPerson(options_.accounts, mid); }

    // One form serves both the replies and the state file, and load() reads these same keys;
    // renaming one here also changes what is read after a restart.
    static json podcastJson(const Podcast& p) {
        json item = {{"lid", p.id},     {"uid", p.owner},  {"title", p.title}, {"text", p.text},
                     {"ct", p.created}, {"play", p.plays}, {"replycn", 0}};
        // Only the fields of its own kind are written; load() leaves the missing ones at empty or
        // zero.
        if (!p.video.empty()) {
            item["video"] = p.video;
            if (!p.cover.empty())
                item["cover"] = p.cover;
        } else {
            item["audio"] = p.audio;
            item["audiolen"] = p.audioLength;
            item["pictures"] = p.pictures;
        }
        return item;
    }

    json replyOf(const Podcast& p) const {
        return {{"ent", {{"info", podcastJson(p)}}}, {"ext", {{"users", json::array({person(p.owner)})}}}};
    }

    // The demo teacher's first two podcasts: her voice and the test pattern, both made by the project's clip makers.
    void seed() {
        // Without a teacher to own them nothing is created and nothing is written.
        if (options_.seedTeacher <= 0)
            return;
        const int64_t t = now();
        Podcast audio;
        audio.id = ++lastId_;
        audio.owner = options_.seedTeacher;
        audio.title = "Hello! Welcome to my class";
        audio.text = "Listen and practise with me: a short greeting for your first lesson.";
        audio.audio = "{base}/files/demo_speech_1.m4a";
        audio.audioLength = 6;
        audio.pictures =
            json::array({{{"tiny", "{base}/files/cover_hello.png"}, {"origin", "{base}/files/cover_hello.png"}}});
        audio.created = t - 2 * 86400;
        audio.plays = 12;
        Podcast video;
        video.id = ++lastId_;
        video.owner = options_.seedTeacher;
        video.title = "Colours and shapes";
        video.text = "Which colour comes first? Watch the square cross the picture.";
        video.video = "{base}/files/demo_pattern.mp4";
        video.cover = "{base}/files/cover_moving_square.png";
        video.created = t - 86400;
        video.plays = 30;
        podcasts_ = {audio, video};
        // Set by hand to match the two podcasts above; change both together, or the limit and the
        // profile count go wrong.
        perAuthor_[options_.seedTeacher] = 2;
        file_.write(file_.changes()
                        .set("last", lastId_)
                        .put("podcasts", podcastJson(audio))
                        .put("podcasts", podcastJson(video)));
    }

    // Returns whether there was a state at all, which decides about seeding. Entries that cannot
    // be used are skipped, and the rest still load.
    bool load() {
        auto state = file_.load();
        if (!state)
            return false;
        lastId_ = demoInteger(*state, "last", kDemoIds, 0);
        if (auto list = state->find("podcasts"); list != state->end() && list->is_array())
            for (const auto& entry : *list) {
                if (!entry.is_object())
                    continue;
                Podcast p;
                p.id = demoInteger(entry, "lid", kDemoIds, 0);
                p.owner = demoInteger(entry, "uid", kDemoIds, 0);
                // Number and owner must be above zero; other fields fall back to empty or zero.
                if (p.id <= 0 || p.owner <= 0)
                    continue;
                p.title = demoText(entry, "title").value_or("");
                p.text = demoText(entry, "text").value_or("");
                p.audio = demoText(entry, "audio").value_or("");
                p.audioLength = demoInteger(entry, "audiolen", kDemoSeconds, 0);
                if (auto pictures = entry.find("pictures"); pictures != entry.end() && pictures->is_array())
                    p.pictures = *pictures;
                p.video = demoText(entry, "video").value_or("");
                p.cover = demoText(entry, "cover").value_or("");
                p.created = demoInteger(entry, "ct", kDemoStamps, 0);
                p.plays = demoInteger(entry, "play", kDemoIds, 0);
                // Raises the last number to the highest one seen, so a missing or too small "last"
                // cannot lead to a number being given twice.
                lastId_ = std::max(lastId_, p.id);
                // The counts per teacher are not in the file; they are rebuilt here from the
                // entries accepted.
                ++perAuthor_[p.owner];
                podcasts_.push_back(std::move(p));
            }
        return true;
    }

    // Called with the lock held.
    void keep(const Podcast& p) const { file_.write(file_.changes().put("podcasts", podcastJson(p))); }

    DemoPodcastsOptions options_;
    // Has to stay below options_: members are built in the order they are declared, and this one
    // reads the file's path from there.
    DemoAreaState file_;
    // Mutable because the const list methods lock it too.
    mutable std::mutex mutex_;
    // Adding or removing a podcast can move the others, so pointers from find() must not outlive
    // such a step or the lock.
    std::vector<Podcast> podcasts_;
    // How many podcasts each teacher keeps.
    std::map<int64_t, size_t> perAuthor_;
    int64_t lastId_ = 0;
    std::mutex uploadMutex_;
    // In the order they were begun, the oldest in front; blockInit relies on this.
    std::deque<BlockUpload> uploads_;
    int64_t lastUploadId_ = 0;
};

} // namespace demo_podcasts

std::shared_ptr<DemoPodcasts> installPodcastHandlers(std::map<std::string, DemoHandler>& handlers,
                                                     std::map<std::string, DemoUploadHandler>& uploads,
                                                     DemoPodcastsOptions options) {
    using demo_podcasts::Podcasts;
    // Each handler that captures this pointer shares ownership, so the podcasts live as long as a
    // handler or the returned pointer does.
    auto podcasts = std::make_shared<Podcasts>(std::move(options));
    handlers["ugc/live/getall"] = [podcasts](const json& body, int64_t) { return podcasts->all(body); };
    handlers["ugc/live/get"] = [podcasts](const json& body, int64_t) { return podcasts->ofOwner(body); };
    handlers["ugc/live/getfans"] = [podcasts](const json& body, int64_t mid) { return podcasts->followed(body, mid); };
    handlers["ugc/live/detail"] = [podcasts](const json& body, int64_t mid) { return podcasts->detail(body, mid); };
    handlers["ugc/live/play"] = [podcasts](const json& body, int64_t) { return podcasts->play(body); };
    handlers["ugc/live/add"] = [podcasts](const json& body, int64_t mid) { return podcasts->add(body, mid); };
    handlers["ugc/live/change"] = [podcasts](const json& body, int64_t mid) { return podcasts->change(body, mid); };
    handlers["ugc/live/del"] = [podcasts](const json& body, int64_t mid) { return podcasts->remove(body, mid); };
    // The service holds no file twice by its digest here: every upload is sent whole.
    handlers["upload/samplecheck"] = [](const json&, int64_t) { return DemoReply::ok({{"issame", false}}); };
    // Agrees to anything without reading the request; the size limit is applied when the block
    // upload begins.
    handlers["upload/allcheck"] = [](const json&, int64_t) { return DemoReply::ok(); };
    handlers["upload/blockinit"] = [podcasts](const json& body, int64_t mid) { return podcasts->blockInit(body, mid); };
    handlers["upload/blockcomplete"] = [podcasts](const json& body, int64_t mid) {
        return podcasts->blockComplete(body, mid);
    };
    uploads["upload/once"] = [podcasts](const json&, int64_t mid, const std::map<std::string, std::string>& files) {
        return podcasts->uploadOnce(mid, files);
    };
    uploads["upload/blockdata"] = [podcasts](const json& body, int64_t mid,
                                             const std::map<std::string, std::string>& files) {
        return podcasts->blockData(body, mid, files);
    };
    // A profile's podcast count from the podcasts kept here.
    for (const auto& profile : {std::pair{"profile/teacher/me", true}, std::pair{"profile/teacher/other", false}})
        if (auto found = handlers.find(profile.first); found != handlers.end())
            found->second = [inner = found->second, podcasts, own = profile.second](const json& body, int64_t mid) {
                // The earlier handler was copied into inner before its place in the map was taken,
                // so it still runs first and builds the profile.
                DemoReply reply = inner ? inner(body, mid) : DemoReply::error(kRetNotServed, "");
                // Failed replies, and those whose data is no object, pass through without a count.
                if (reply.ret != 1 || !reply.data.is_object())
                    return reply;
                // The own profile counts the caller's podcasts, the other one those of the person
                // named by "user_id"; without that key the count is 0.
                reply.data["livecn"] = podcasts->countOf(own ? mid : demoInteger(body, "user_id", kDemoIds, 0));
                return reply;
            };
    return podcasts;
}

} // namespace demo
