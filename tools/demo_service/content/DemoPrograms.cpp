/*
 * Serves a fixed catalogue of albums and programs that is built in memory at construction, with
 * play counts as the one thing that changes and is saved. List requests gather pointers to the
 * entries, sort them by plays or by date, cut out a page of ten and render it to JSON, all under a
 * single lock. Album totals are not stored but added up from the programs whenever they are
 * needed. The saved counts are laid over the catalogue after it is built, so that order must stay.
 */
#include "DemoPrograms.h"

#include "DemoAreaState.h"
#include "DemoJson.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_programs {

constexpr int64_t kPageSize = 10;
// The kinds of a program, sent to the client as "ptype". Rendering treats whatever is neither
// audio nor video as a link.
constexpr int64_t kAudio = 1;
constexpr int64_t kVideo = 2;
constexpr int64_t kLink = 3;

// Has no play or program count of its own; both are worked out from the programs when an album is
// rendered or sorted.
struct Album {
    int64_t id = 0;
    std::string title;
    std::string text;
    std::string avatar;
    std::string background;
    int64_t created = 0;
};

// One struct for three kinds: type decides which of the recording, video and link fields are sent,
// and the others stay empty.
struct Program {
    int64_t id = 0;
    int64_t album = 0;
    int64_t type = kAudio;
    std::string title;
    std::string text;
    std::string audio;
    int64_t audioLength = 0;
    std::string picture;
    std::string video;
    std::string cover;
    std::string link;
    int64_t created = 0;
    int64_t plays = 0;
};

// One mutex covers the catalogue, the counts and the state file writes. The private helpers do not
// lock, so public methods take it before calling them; only the constructor works without it.
class Programs {
public:
    explicit Programs(DemoProgramsOptions options)
        : options_(std::move(options)), file_(options_.stateFile, {{}, {"plays"}}) {
        // The catalogue has to exist before the saved counts are read, because load() walks the
        // programs and would otherwise find none to update.
        seed();
        load();
    }

    DemoReply all(const json& body) const {
        // Type 2 is the most played first and also the fallback when the request names none;
        // another value gives the newest first.
        const bool hot = demoInteger(body, "stype", kDemoCodes, 2) == 2;
        std::lock_guard lock(mutex_);
        std::vector<const Program*> chosen;
        for (const auto& p : programs_)
            chosen.push_back(&p);
        sortPrograms(chosen, hot);
        const int64_t offset = demoInteger(body, "offset", kDemoCounts, 0);
        json page = programPage(chosen, offset);
        // The albums of the page by their titles only.
        std::set<int64_t> shown;
        for (const auto& item : page["items"])
            shown.insert(item.value("cateid", int64_t{0}));
        json cates = json::array();
        for (const auto& a : albums_)
            if (shown.count(a.id))
                cates.push_back({{"cateid", a.id}, {"title", a.title}});
        return DemoReply::ok({{"ent", {{"offset", page["offset"]}, {"more", page["more"]}, {"items", page["items"]}}},
                              {"ext", {{"users", publishers()}, {"cates", std::move(cates)}}}});
    }

    DemoReply albums(const json& body) const {
        const bool hot = demoInteger(body, "stype", kDemoCodes, 2) == 2;
        const int64_t offset = demoInteger(body, "offset", kDemoCounts, 0);
        std::lock_guard lock(mutex_);
        std::vector<const Album*> chosen;
        for (const auto& a : albums_)
            chosen.push_back(&a);
        // The totals are added up anew for each comparison, and the lock keeps them steady during
        // the sort. With the seeded counts the albums have 167, 55 and 0 plays, so hot order is 1,
        // 2, 3, while newest first gives 3, 2, 1.
        std::stable_sort(chosen.begin(), chosen.end(), [this, hot](const Album* a, const Album* b) {
            if (hot && playsOf(a->id) != playsOf(b->id))
                return playsOf(a->id) > playsOf(b->id);
            return std::tie(a->created, a->id) > std::tie(b->created, b->id);
        });
        json items = json::array();
        const int64_t total = static_cast<int64_t>(chosen.size());
        for (int64_t i = offset; i < total && static_cast<int64_t>(items.size()) < kPageSize; ++i)
            items.push_back(albumJson(*chosen[static_cast<size_t>(i)]));
        // An offset past the end is brought back to the total, so the client sees that nothing
        // more follows.
        const int64_t next = std::min(total, offset + static_cast<int64_t>(items.size()));
        return DemoReply::ok({{"ent", {{"offset", next}, {"more", next < total}, {"items", std::move(items)}}},
                              {"ext", json::object()}});
    }

    DemoReply inAlbum(const json& body) const {
        const int64_t id = demoInteger(body, "cateid", kDemoIds, 0);
        const int64_t offset = demoInteger(body, "offset", kDemoCounts, 0);
        std::lock_guard lock(mutex_);
        const Album* album = findAlbum(id);
        // An unknown album is an error, while a known one with no programs would give an empty
        // page.
        if (!album)
            return DemoReply::error(kRetProgramMissing, "专辑不存在");
        std::vector<const Program*> chosen;
        for (const auto& p : programs_)
            if (p.album == id)
                chosen.push_back(&p);
        // Inside an album the order is newest first whatever the request says: album 1 lists 103,
        // 102, 101.
        sortPrograms(chosen, false);
        json page = programPage(chosen, offset);
        page["cate"] = albumJson(*album);
        // The page's own offset: the client reads the album again on the first page only.
        return DemoReply::ok({{"ent", std::move(page)}, {"ext", {{"users", publishers()}, {"offset", offset}}}});
    }

    DemoReply detail(const json& body) const {
        const int64_t id = demoInteger(body, "lid", kDemoIds, 0);
        std::lock_guard lock(mutex_);
        const Program* program = findProgram(id);
        if (!program)
            return DemoReply::error(kRetProgramMissing, "节目已删除");
        // The follow mark is a constant here; no relations are asked.
        json extend = {{"users", publishers()}, {"isfollowed", false}};
        // A program whose album cannot be found is still shown, just without "cate".
        if (const Album* album = findAlbum(program->album))
            extend["cate"] = albumJson(*album);
        return DemoReply::ok({{"ent", {{"info", programJson(*program)}}}, {"ext", std::move(extend)}});
    }

    // Needs an account, unlike the lists and the detail. Repeated reports by one caller each add
    // one.
    DemoReply play(const json& body, int64_t mid) {
        if (mid <= 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t id = demoInteger(body, "lid", kDemoIds, 0);
        std::lock_guard lock(mutex_);
        // Searches by itself because findProgram() returns a const pointer and the count has to
        // change.
        auto it = std::find_if(programs_.begin(), programs_.end(), [id](const Program& p) { return p.id == id; });
        if (it == programs_.end())
            return DemoReply::error(kRetProgramMissing, "节目已删除");
        // Stays at the largest value, since one more would overflow a signed integer.
        if (it->plays < std::numeric_limits<int64_t>::max())
            ++it->plays;
        // Writes this program's new total, not the step: the first play of 101 on a fresh state
        // saves 121, the seeded 120 plus one.
        file_.write(file_.changes().put("plays", std::to_string(it->id), it->plays));
        return DemoReply::ok();
    }

private:
    int64_t now() const { return demoWallSeconds(options_.now); }

    const Album* findAlbum(int64_t id) const {
        auto it = std::find_if(albums_.begin(), albums_.end(), [id](const Album& a) { return a.id == id; });
        return it == albums_.end() ? nullptr : &*it;
    }

    const Program* findProgram(int64_t id) const {
        auto it = std::find_if(programs_.begin(), programs_.end(), [id](const Program& p) { return p.id == id; });
        return it == programs_.end() ? nullptr : &*it;
    }

    // Held at the largest count rather than wrapping.
    int64_t playsOf(int64_t album) const {
        // Compares with the room left before adding, so the sum itself cannot overflow: with 5
        // left and 10 plays to add, the result is the largest value.
        int64_t sum = 0;
        for (const auto& p : programs_)
            if (p.album == album)
                sum = p.plays > std::numeric_limits<int64_t>::max() - sum ? std::numeric_limits<int64_t>::max()
                                                                          : sum + p.plays;
        return sum;
    }

    // Hot puts the most played first and falls back to the date for equal counts. The seeded
    // programs come out as 101, 104, 102, 103, 105, 106 when hot and as 106, 103, 105, 104, 102,
    // 101 when new.
    static void sortPrograms(std::vector<const Program*>& chosen, bool hot) {
        std::stable_sort(chosen.begin(), chosen.end(), [hot](const Program* a, const Program* b) {
            if (hot && a->plays != b->plays)
                return a->plays > b->plays;
            return std::tie(a->created, a->id) > std::tie(b->created, b->id);
        });
    }

    // Expects a sorted list and the lock held. Six programs from offset 0 give all six, next 6 and
    // more false.
    json programPage(const std::vector<const Program*>& chosen, int64_t offset) const {
        json items = json::array();
        const int64_t total = static_cast<int64_t>(chosen.size());
        for (int64_t i = offset; i < total && static_cast<int64_t>(items.size()) < kPageSize; ++i)
            items.push_back(programJson(*chosen[static_cast<size_t>(i)]));
        const int64_t next = std::min(total, offset + static_cast<int64_t>(items.size()));
        return {{"offset", next}, {"more", next < total}, {"items", std::move(items)}};
    }

    // All programs belong to the one publisher from the options, so this list has one person
    // whatever the page shows.
    json publishers() const { return json::array({demoPerson(options_.accounts, options_.publisher)}); }

    json albumJson(const Album& a) const {
        int64_t count = 0;
        for (const auto& p : programs_)
            count += p.album == a.id ? 1 : 0;
        return {{"cateid", a.id},         {"title", a.title},      {"text", a.text}, {"avatar", a.avatar},
                {"bkgimg", a.background}, {"play", playsOf(a.id)}, {"progcn", count}};
    }

    json programJson(const Program& p) const {
        // Asked while mutex_ is held, so the comment count must not call back into this object:
        // the lock cannot be taken twice by one thread. Without a comment source the count is 0.
        const int64_t replies =
            options_.comments ? options_.comments->count(DemoCommentKind::Program, p.id) : int64_t{0};
        json item = {{"lid", p.id},        {"uid", options_.publisher}, {"title", p.title},
                     {"text", p.text},     {"ct", p.created},           {"play", p.plays},
                     {"replycn", replies}, {"cateid", p.album},         {"ptype", p.type}};
        // The single picture serves as both the small and the full one; without a picture the key
        // is left out.
        if (!p.picture.empty())
            item["pictures"] = json::array({{{"tiny", p.picture}, {"origin", p.picture}}});
        if (p.type == kAudio) {
            item["audio"] = p.audio;
            item["audiolen"] = p.audioLength;
        } else if (p.type == kVideo) {
            item["video"] = p.video;
            item["cover"] = p.cover;
        } else {
            item["link"] = p.link;
        }
        return item;
    }

    // The catalogue: the demo clips (the clip maker's chime, the spoken greetings, the test pattern) in three
    // albums, with dates relative to the first start.
    void seed() {
        // Read at every construction and not saved, so the ages start over with a restart: program
        // 101 is eight days old again.
        const int64_t t = now();
        const std::string files = "{base}/files/";
        albums_ = {
            {1, "Songs and sounds", "Little tunes and greetings to sing along with, one a day.",
             files + "cover_songs_and_sounds.png", files + "cover_songs_and_sounds.png", t - 9 * 86400},
            {2, "Colours and shapes", "Watch, point and say the colour: short videos and pages for small hands.",
             files + "cover_moving_square.png", files + "cover_moving_square.png", t - 6 * 86400},
            {3, "Reading corner", "", files + "cover_reading_corner.png", files + "cover_reading_corner.png",
             t - 3 * 86400},
        };
        // Builds an audio program from file names and an age in seconds, which is taken off the
        // current time. The ids are fixed by hand because saved play counts are found by them; a
        // changed id loses its count.
        auto audio = [&](int64_t id, int64_t album, std::string title, std::string text, std::string clip,
                         int64_t seconds, std::string picture, int64_t age, int64_t plays) {
            Program p;
            p.id = id;
            p.album = album;
            p.type = kAudio;
            p.title = std::move(title);
            p.text = std::move(text);
            p.audio = files + clip;
            p.audioLength = seconds;
            // An empty name stays empty; with the folder put in front it would look like a picture
            // that exists.
            p.picture = picture.empty() ? std::string() : files + picture;
            p.created = t - age;
            p.plays = plays;
            return p;
        };
        Program video;
        video.id = 104;
        video.album = 2;
        video.type = kVideo;
        video.title = "The moving square";
        video.text = "Which colour comes first? Watch the square cross the picture and say each colour.";
        video.video = files + "demo_pattern.mp4";
        video.cover = files + "cover_moving_square.png";
        video.created = t - 5 * 86400;
        video.plays = 48;
        Program page;
        page.id = 105;
        page.album = 2;
        page.type = kLink;
        page.title = "Colour the shapes";
        page.text = "A page to colour in with a grown-up.";
        // A page rather than a file of the store, so it is written out without the files prefix.
        page.link = "{base}/vosel/web/program/colour.html";
        page.picture = files + "cover_colour_page.png";
        page.created = t - 4 * 86400;
        page.plays = 7;
        programs_ = {
            audio(101, 1, "Morning chime", "Three notes to start the day: listen, then hum them back.",
                  "demo_chime.m4a", 3, "cover_morning_chime.png", 8 * 86400, 120),
            audio(102, 1, "Hello! Welcome to class", "A short greeting to answer: Hello! How are you?",
                  "demo_speech_1.m4a", 6, "cover_hello.png", 7 * 86400, 35),
            audio(103, 1, "Say it again", "The second greeting, a little faster.", "demo_speech_2.m4a", 6,
                  "cover_say_again.png", 2 * 86400, 12),
            video,
            page,
            audio(106, 3, "Story time: the chime", "", "demo_chime.m4a", 3, "cover_reading_corner.png", 86400, 0),
        };
    }

    // Only the play counts change; they are read back over the catalogue.
    void load() {
        // Without a saved state the seeded counts stand.
        auto state = file_.load();
        if (!state)
            return;
        auto plays = state->find("plays");
        if (plays == state->end() || !plays->is_object())
            return;
        // Goes through the catalogue, not the saved entries, so a saved id that is no longer in it
        // is ignored. With only "101" saved as 125, that program gets 125 and the other five keep
        // their seeded counts.
        for (auto& p : programs_)
            if (auto kept = demoInteger(*plays, std::to_string(p.id).c_str(), kDemoIds))
                p.plays = *kept;
    }

    DemoProgramsOptions options_;
    // Must stay declared after options_, whose path it is built from.
    DemoAreaState file_;
    mutable std::mutex mutex_;
    std::vector<Album> albums_;
    // The entries are never added to or removed after construction; only their plays change.
    std::vector<Program> programs_;
};

} // namespace demo_programs

void installProgramHandlers(std::map<std::string, DemoHandler>& handlers, DemoProgramsOptions options) {
    using demo_programs::Programs;
    // The handlers alone own this object: nothing is returned, and it goes when the last of them
    // does.
    auto programs = std::make_shared<Programs>(std::move(options));
    handlers["ugc/prog/getall"] = [programs](const json& body, int64_t) { return programs->all(body); };
    handlers["ugc/prog/catelist"] = [programs](const json& body, int64_t) { return programs->albums(body); };
    handlers["ugc/prog/withcate"] = [programs](const json& body, int64_t) { return programs->inAlbum(body); };
    handlers["ugc/prog/detail"] = [programs](const json& body, int64_t) { return programs->detail(body); };
    handlers["ugc/prog/play"] = [programs](const json& body, int64_t mid) { return programs->play(body, mid); };
}

} // namespace demo
