/*
 * Exercises the JSON mapping, file saving and class selection of QBModel through small model
 * classes declared among the tests. Two JSON shapes run through it: the server form, addressed by
 * the key paths in each property table, and the property form, which is what goes to disk. A
 * typical test builds a model from parsed text or from a file, then checks its fields, the file
 * under the documents folder, or the number of pending timers. Delayed saves are driven with
 * advance, so a test can look just before and just after a due time. The later classes override
 * hooks to tie the file name to an account, pick a subclass while parsing, or have no file.
 */
#include "Base/QBModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBAdditions/QBJSONAdditions.h"
#include "Base/QBPendingSaves.h"
#include "platform/Files.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"
#include "support/PlatformTest.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The three server paths share the parent "tiny", so {"tiny": {"w": 80}} sets width to 80, while
// {"tiny": 3} blocks the paths and fails the model. url is optional so that a missing one differs
// from empty text.
class TestImage : public QBModelOf<TestImage, QBModel, "TestImage"> {
public:
    int64_t width = 0;
    int64_t height = 0;
    std::optional<std::string> url;

    static void describeProperties(QBPropertyTable<TestImage>& table) {
        table.property("width", &TestImage::width, {.server = {"tiny.w"}})
            .property("height", &TestImage::height, {.server = {"tiny.h"}})
            .property("url", &TestImage::url, {.server = {"tiny.url"}});
    }
};

// Status 1 to 3 only; anything else is refused.
QBValueTransformer<int64_t> statusTransformer() {
    // Returning nullopt is a refusal, and it fails the whole model instead of falling back to the
    // default. A status of 2 passes; 9 is refused, and so is 2.0, which the parser stores as a
    // float.
    return {[](const json& v) -> std::optional<int64_t> {
                // The kind is tested first because get<int64_t> throws on text or an object.
                if (!v.is_number_integer() || v.get<int64_t>() < 1 || v.get<int64_t>() > 3)
                    return std::nullopt;
                return v.get<int64_t>();
            },
            [](const int64_t& s) -> std::optional<json> { return json(s); }};
}

// The nickname when there is one, else the name.
QBValueTransformer<std::string> displayNameTransformer() {
    // A property with several server paths hands its transformer one object keyed by the full path
    // text, so "user.name" is looked up as a single key, not as a nested one.
    return {[](const json& byPath) -> std::optional<std::string> {
                // The order of this list is the precedence. With both present, as in fullTeacher,
                // "Annie" wins over "Ann"; with just {"user": {"name": "Bo"}} the result is "Bo".
                for (const char* path : {"nick", "user.name"})
                    if (auto it = byPath.find(path); it != byPath.end() && it->is_string())
                        return it->get<std::string>();
                // Empty text rather than nullopt, because nullopt would be taken as a refusal and
                // fail the model.
                return std::string();
            },
            [](const std::string& name) -> std::optional<json> {
                // Only "nick" is written back. The path "user.name" also belongs to the name
                // property, so writing the display name there would compete with the real name.
                return json{{"nick", name}};
            }};
}

// Has a property of each kind the tests need: integers of two widths, text, a double, a flag, a
// nested model, arrays of models and of text, and raw JSON.
class TestTeacher : public QBModelOf<TestTeacher, QBModel, "TestTeacher"> {
public:
    int64_t uid = 0;
    std::string name;
    double price = 0;
    bool online = false;
    // 32 bits on purpose: 4294967296 fits a JSON integer but not this field, which is what the
    // out-of-range case relies on.
    int32_t level = 0;
    int64_t status = 1;
    std::string displayName;
    std::shared_ptr<TestImage> avatar;
    std::vector<std::shared_ptr<TestImage>> photos;
    std::vector<std::string> tags;
    json extra;

    static void describeProperties(QBPropertyTable<TestTeacher>& table) {
        // A defaultValue here replaces the member's initializer: price starts at -1 and not 0,
        // level at 7. Properties without one, such as uid, keep the initializer. The transient
        // mark on level leaves it in the server form but out of the file, so a saved 3 loads as 7.
        table.property("uid", &TestTeacher::uid, {.server = {"uid"}})
            .property("name", &TestTeacher::name, {.server = {"user.name"}, .defaultValue = "none"})
            .property("price", &TestTeacher::price, {.server = {"price"}, .defaultValue = -1})
            .property("online", &TestTeacher::online, {.server = {"online"}})
            .property("level", &TestTeacher::level, {.server = {"level"}, .defaultValue = 7, .transient = true})
            .property("status", &TestTeacher::status,
                      {.server = {"status"}, .defaultValue = 1, .transformer = statusTransformer()})
            .property("displayName", &TestTeacher::displayName,
                      {.server = {"nick", "user.name"}, .transformer = displayNameTransformer()})
            .property("avatar", &TestTeacher::avatar, {.server = {"avatar"}})
            .property("photos", &TestTeacher::photos, {.server = {"photos"}})
            .property("tags", &TestTeacher::tags, {.server = {"tags"}, .defaultValue = {"default"}})
            .property("extra", &TestTeacher::extra, {.server = {"extra"}});
    }
};

// The uid is 2^53 + 1, which a double cannot hold, so a detour through floating point would show
// up as ...992. The nickname differs from the name, and the first photo has no url, so that mixing
// up either would be noticed.
json fullTeacher() {
    return json::parse(R"({
        "uid": 9007199254740993, "user": {"name": "Ann"}, "nick": "Annie", "price": 1.5, "online": true,
        "level": 3, "status": 2,
        "avatar": {"tiny": {"w": 80, "h": 60, "url": "http://img/a.jpg"}},
        "photos": [{"tiny": {"w": 1, "h": 2}}, {"tiny": {"w": 3, "h": 4, "url": "u"}}],
        "tags": ["kind", "patient"], "extra": {"k": [1, 2]}
    })");
}

class QBModelTest : public testing_support::PlatformTest {
protected:
    static fs::path documentsFile(const std::string& name) { return platform::Sandbox::documents() / name; }
    // Creates the parent folders first, since the documents folder may not exist yet. Binary mode
    // keeps the bytes exactly as given, which the malformed file cases depend on.
    static void writeText(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
        // closed before the caller reads it.
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(QBModelTest, ServerFormMapsEveryKindAndRoundTrips) {
    auto teacher = TestTeacher::modelFromResponseJSONDictionary(fullTeacher());
    ASSERT_TRUE(teacher);
    EXPECT_EQ(teacher->uid, 9007199254740993LL);
    EXPECT_EQ(teacher->name, "Ann");
    EXPECT_EQ(teacher->displayName, "Annie");
    EXPECT_DOUBLE_EQ(teacher->price, 1.5);
    EXPECT_TRUE(teacher->online);
    EXPECT_EQ(teacher->level, 3);
    EXPECT_EQ(teacher->status, 2);
    ASSERT_TRUE(teacher->avatar);
    EXPECT_EQ(teacher->avatar->width, 80);
    EXPECT_EQ(teacher->avatar->url, "http://img/a.jpg");
    ASSERT_EQ(teacher->photos.size(), 2u);
    EXPECT_EQ(teacher->photos[1]->height, 4);
    // The missing url must stay unset, not become empty text.
    EXPECT_FALSE(teacher->photos[0]->url);
    EXPECT_EQ(teacher->tags, (std::vector<std::string>{"kind", "patient"}));
    EXPECT_EQ(teacher->extra, json({{"k", {1, 2}}}));

    // Writing turns each key path back into nested objects: "tiny.w" inside avatar comes out as
    // avatar, then tiny, then w. Mapping that output again must give an equal model.
    auto back = teacher->responseJSONDictionary();
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["user"]["name"], "Ann");
    EXPECT_EQ((*back)["avatar"]["tiny"]["w"], 80);
    EXPECT_EQ((*back)["nick"], "Annie");
    auto again = TestTeacher::modelFromResponseJSONDictionary(*back);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isEqual(*teacher));
    // Equal models have to hash alike, or a hash container could not find one by the other.
    EXPECT_EQ(again->hash(), teacher->hash());
}

TEST_F(QBModelTest, MappingKeepsDefaultsOrFailsAsTheValueSays) {
    struct Case {
        const char* what;
        const char* input;
        // False means the factory returns no model; those rows have a null check.
        bool mapped;
        std::function<void(const TestTeacher&)> check;
    };
    // The rows separate a bad value from a bad structure. A value of the wrong kind at the end of
    // a path leaves the default, so {"user": {"name": true}} gives "none". A path that cannot be
    // followed, as in {"user": 5}, or a refusal by a transformer, yields no model.
    const std::vector<Case> cases = {
        {"missing keys keep defaults", R"({})", true,
         [](const TestTeacher& t) {
             EXPECT_EQ(t.name, "none");
             EXPECT_EQ(t.level, 7);
             EXPECT_EQ(t.tags, std::vector<std::string>{"default"});
         }},
        {"null keeps the default and skips the transformer", R"({"name": null, "status": null, "level": null})", true,
         [](const TestTeacher& t) {
             // Had the null reached statusTransformer, it would have been refused as a non-integer
             // and the model would have failed.
             EXPECT_EQ(t.status, 1);
             EXPECT_EQ(t.level, 7);
         }},
        {"decimal text into numbers", R"({"uid": "42", "price": "2.25", "level": "-3", "online": "1"})", true,
         [](const TestTeacher& t) {
             EXPECT_EQ(t.uid, 42);
             EXPECT_DOUBLE_EQ(t.price, 2.25);
             EXPECT_EQ(t.level, -3);
             EXPECT_TRUE(t.online);
         }},
        {"fractional text truncates into an integer", R"({"uid": "3.9", "level": -3.9})", true,
         [](const TestTeacher& t) {
             // Truncation is toward zero for both signs: 3.9 becomes 3, and -3.9 becomes -3 rather
             // than -4.
             EXPECT_EQ(t.uid, 3);
             EXPECT_EQ(t.level, -3);
         }},
        {"text that is not a decimal number keeps the default", R"({"uid": "12abc", "price": "inf", "level": " 4"})",
         true,
         [](const TestTeacher& t) {
             // The whole text has to be a number: "12abc" does not give 12. "inf" and the leading
             // space in " 4" are turned down too, although the C library's number parsers accept
             // them.
             EXPECT_EQ(t.uid, 0);
             EXPECT_DOUBLE_EQ(t.price, -1);
             EXPECT_EQ(t.level, 7);
         }},
        {"numbers into text, written in decimal", R"({"user": {"name": 42}})", true,
         [](const TestTeacher& t) { EXPECT_EQ(t.name, "42"); }},
        {"fractional number into text", R"({"user": {"name": 2.5}})", true,
         [](const TestTeacher& t) { EXPECT_EQ(t.name, "2.5"); }},
        {"a value of another kind keeps the default",
         R"({"user": {"name": true}, "uid": {"a": 1}, "tags": "x", "avatar": [1], "photos": {}})", true,
         [](const TestTeacher& t) {
             EXPECT_EQ(t.name, "none");
             EXPECT_EQ(t.uid, 0);
             EXPECT_EQ(t.tags, std::vector<std::string>{"default"});
             EXPECT_FALSE(t.avatar);
             EXPECT_TRUE(t.photos.empty());
         }},
        {"one element of another kind keeps the whole array's default", R"({"tags": ["a", {"b": 1}]})", true,
         [](const TestTeacher& t) { EXPECT_EQ(t.tags, std::vector<std::string>{"default"}); }},
        {"an integer out of the property's range keeps the default", R"({"level": 4294967296})", true,
         [](const TestTeacher& t) { EXPECT_EQ(t.level, 7); }},
        {"a null on the key path counts as missing", R"({"user": null})", true,
         [](const TestTeacher& t) { EXPECT_EQ(t.name, "none"); }},
        {"several paths: the transformer sees those present", R"({"user": {"name": "Bo"}})", true,
         [](const TestTeacher& t) { EXPECT_EQ(t.displayName, "Bo"); }},
        {"a key path through a number fails the model", R"({"user": 5})", false, nullptr},
        {"a key path through text fails the model", R"({"avatar": {"tiny": "x"}})", false, nullptr},
        {"a transformer's refusal fails the model", R"({"status": 9})", false, nullptr},
        {"a nested model's failure fails the model", R"({"photos": [{"tiny": 1}]})", false, nullptr},
        {"a top level that is not a dictionary fails", R"([1, 2])", false, nullptr},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, as the rows share the same assertions.
        SCOPED_TRACE(c.what);
        auto teacher = TestTeacher::modelFromResponseJSONDictionary(json::parse(c.input));
        // A mismatch here leaves the test function, so the rows after it do not run.
        ASSERT_EQ(static_cast<bool>(teacher), c.mapped);
        if (teacher && c.check)
            c.check(*teacher);
    }
}

TEST_F(QBModelTest, ResponseArraysAreAllOrNothing) {
    // An empty object is a valid element that gives a model with defaults, so two elements give
    // two models.
    auto good = TestImage::modelsFromResponseJSONArray(json::parse(R"([{"tiny": {"w": 1}}, {}])"));
    ASSERT_TRUE(good);
    ASSERT_EQ(good->size(), 2u);
    EXPECT_EQ((*good)[0]->width, 1);
    // The first element is good, yet the failing second one discards the whole result. Arrays in
    // the property form behave differently: they skip an unusable element.
    EXPECT_FALSE(TestImage::modelsFromResponseJSONArray(json::parse(R"([{"tiny": {"w": 1}}, {"tiny": 3}])")));
    EXPECT_FALSE(TestImage::modelsFromResponseJSONArray(json::parse(R"([{}, 5])")));
    EXPECT_FALSE(TestImage::modelsFromResponseJSONArray(json::parse(R"({"tiny": {}})")));
}

TEST_F(QBModelTest, PropertyFormRoundTripsThroughTheFile) {
    auto teacher = TestTeacher::modelFromResponseJSONDictionary(fullTeacher());
    ASSERT_TRUE(teacher);
    teacher->saveToDiskImmediately();

    auto path = documentsFile("TestTeacher");
    auto text = platform::readFile(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find('\n'), std::string::npos) << "compact text";
    // The save goes through a neighbouring ".tmp" file, which must not be left behind after
    // success.
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));

    auto loaded = TestTeacher::modelFromDisk();
    EXPECT_EQ(loaded->uid, teacher->uid);
    EXPECT_EQ(loaded->name, "Ann");
    EXPECT_TRUE(loaded->online);
    ASSERT_TRUE(loaded->avatar);
    // The nested models are separate objects after loading, so they are compared by value and not
    // by pointer.
    EXPECT_TRUE(loaded->avatar->isEqual(*teacher->avatar));
    ASSERT_EQ(loaded->photos.size(), 2u);
    EXPECT_TRUE(loaded->photos[1]->isEqual(*teacher->photos[1]));
    // Not in the property form: back to its default.
    EXPECT_EQ(loaded->level, 7);
}

TEST_F(QBModelTest, UnusableFilesGiveDefaultsAndTheNextSaveRepairsThem) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"no file", [](const fs::path&) {}},
        {"empty file", [](const fs::path& p) { writeText(p, ""); }},
        {"an array", [](const fs::path& p) { writeText(p, "[]"); }},
        {"a number", [](const fs::path& p) { writeText(p, "42"); }},
        {"not JSON", [](const fs::path& p) { writeText(p, "{\"uid\": 5"); }},
        {"bytes that are not text", [](const fs::path& p) { writeText(p, std::string("\xff\xfe\x00\x01", 4)); }},
        // Unbounded, parsing this would overflow the stack.
        {"nested too deeply",
         [](const fs::path& p) {
             // The brackets balance, so the text is well-formed JSON and its depth of 100,000 is
             // the only thing that can make it unusable.
             writeText(p, "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
         }},
        {"a folder in its place", [](const fs::path& p) { fs::create_directories(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = documentsFile("TestTeacher");
        // Clears what the previous row left, which may be a file or a folder.
        fs::remove_all(path);
        c.make(path);
        auto teacher = TestTeacher::modelFromDisk();
        // Loading from disk gives a model even when the file is unusable, unlike the response
        // factories, which return nothing on failure.
        ASSERT_TRUE(teacher);
        EXPECT_EQ(teacher->name, "none");
        EXPECT_DOUBLE_EQ(teacher->price, -1);

        // The repair half needs a path that a file can be saved to, so the folder row stops here.
        if (fs::is_directory(path))
            continue;
        teacher->uid = 11;
        teacher->saveToDiskImmediately();
        EXPECT_EQ(TestTeacher::modelFromDisk()->uid, 11);
    }
}

TEST_F(QBModelTest, AModelWithoutPropertyFormSavesAnEmptyFileThatLoadsAsDefaults) {
    auto path = documentsFile("bare");
    // The plain base class has no property form, and saving it still creates a file, of zero
    // bytes.
    QBModel::create()->saveToDiskImmediatelyWithPath(path);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    // Another class reads the file here, and the zero bytes count as no values, so the table's
    // defaults stand.
    EXPECT_EQ(TestTeacher::modelFromDiskWithPath(path)->name, "none");
}

TEST_F(QBModelTest, TextThatIsNotUtf8IsMendedNotTheWholeFileLost) {
    testing_support::LogCapture log;
    auto teacher = TestTeacher::create();
    teacher->uid = 7;
    teacher->name = std::string("An\xff\xc3n"); // a stray byte and a cut sequence
    teacher->saveToDiskImmediately();
    // The second save repeats the same bad text, to show below that the warning is logged once and
    // not per save.
    teacher->saveToDiskImmediately();

    auto loaded = TestTeacher::modelFromDisk();
    EXPECT_EQ(loaded->uid, 7);
    // Each bad byte becomes one replacement character, U+FFFD, which is EF BF BD in UTF-8. The
    // stray FF gives the first and the C3 without its second byte gives the other; the "n" after
    // it survives.
    EXPECT_EQ(loaded->name, "An\xEF\xBF\xBD\xEF\xBF\xBDn");
    size_t warnings = 0;
    for (const auto& line : log.lines())
        warnings += line.find("not UTF-8") != std::string::npos;
    EXPECT_EQ(warnings, 1u) << log.text();
    // The strict helper keeps its answer for other callers.
    EXPECT_EQ(teacher->propertyJSONData(), std::nullopt);
}

TEST_F(QBModelTest, AnInterruptedSaveLeavesTheOldFileIntact) {
    auto teacher = TestTeacher::create();
    teacher->uid = 1;
    teacher->saveToDiskImmediately();
    auto path = documentsFile("TestTeacher");
    auto before = platform::readFile(path);
    ASSERT_TRUE(before);

    // The temporary file cannot be written: the save must not touch the file in place.
    fs::create_directories(path.string() + ".tmp");
    teacher->uid = 2;
    teacher->saveToDiskImmediately();
    EXPECT_EQ(platform::readFile(path), before);
    EXPECT_EQ(TestTeacher::modelFromDisk()->uid, 1);

    fs::remove_all(path.string() + ".tmp");
    // The same model saves normally once the obstacle is gone, so the failed attempt leaves no
    // lasting state.
    teacher->saveToDiskImmediately();
    EXPECT_EQ(TestTeacher::modelFromDisk()->uid, 2);
}

TEST_F(QBModelTest, DebouncedSavesWriteOnceASecondAfterTheLast) {
    auto path = documentsFile("TestTeacher");
    {
        auto teacher = TestTeacher::create();
        // Requests fall at 0, 0.2 and so on up to 1.8 seconds. Unless each one restarted the
        // delay, the first would be written at 1.0, inside this loop.
        for (int i = 1; i <= 10; ++i) {
            teacher->uid = i;
            teacher->saveToDisk();
            // No step after the tenth request, so the waiting time below counts from that request
            // and the write is due at 2.8.
            if (i < 10)
                advance(0.2);
        }
        teacher->uid = 99; // changed after the last request: the write takes the state at write time
    }
    // The pending save keeps the model alive after its owner let go.
    advance(0.999);
    // One millisecond short of the full second nothing may be on disk; the next step reaches the
    // due time exactly.
    EXPECT_FALSE(fs::exists(path));
    advance(0.001);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(TestTeacher::modelFromDisk()->uid, 99);
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

// The delay is kept per path as well as per object. The first save is requested at 0 and due at
// 1.0; the other two are requested at 0.5 and due at 1.5. The folders a and b are not made here,
// so saving has to create them.
TEST_F(QBModelTest, DebouncedSavesToDifferentPathsDoNotCancelEachOther) {
    auto teacher = TestTeacher::create();
    auto first = documentsFile("a/one");
    auto second = documentsFile("b/two");
    teacher->saveToDiskWithPath(first);
    advance(0.5);
    teacher->saveToDiskWithPath(second);
    teacher->saveToDisk();
    advance(0.5);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    advance(0.5);
    EXPECT_TRUE(fs::exists(second));
    EXPECT_TRUE(fs::exists(documentsFile("TestTeacher")));
}

TEST_F(QBModelTest, FlushAtTheEndWritesEveryWaitingSaveOnceAndLeavesNoTimer) {
    auto own = documentsFile("TestTeacher");
    auto other = documentsFile("b/two");
    {
        auto a = TestTeacher::create();
        auto b = TestTeacher::create();
        a->uid = 7;
        a->saveToDisk();
        b->uid = 8;
        b->saveToDiskWithPath(other);
        a->uid = 9; // the write takes the state at flush time
    }
    // Half a second is before the due time of 1.0, so the file can only come from the flush.
    advance(0.5);
    EXPECT_FALSE(fs::exists(own));

    QBPendingSaves::flushAll();

    EXPECT_EQ(TestTeacher::modelFromDisk()->uid, 9);
    ASSERT_TRUE(fs::exists(other));
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
    // Nothing waits any more: a second flush or the old due time writes nothing.
    fs::remove(own);
    QBPendingSaves::flushAll();
    // Moves to 1.5 seconds, past the time at which the flushed saves would have been due.
    advance(1.0);
    EXPECT_FALSE(fs::exists(own));
}

TEST_F(QBModelTest, SaveThatCameDueIsNotWrittenAgainAtTheEnd) {
    auto path = documentsFile("TestTeacher");
    auto teacher = TestTeacher::create();
    teacher->saveToDisk();
    advance(1.0);
    ASSERT_TRUE(fs::exists(path));
    // The deleted file is the probe: if the finished save were still registered, the flush would
    // recreate it.
    fs::remove(path);
    QBPendingSaves::flushAll();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(QBModelTest, DebounceIsPerObject) {
    auto a = TestTeacher::create();
    auto b = TestTeacher::create();
    a->saveToDiskWithPath(documentsFile("a"));
    b->saveToDiskWithPath(documentsFile("a"));
    // Both objects target the same path and still hold two timers, so a request by one does not
    // replace the other's.
    EXPECT_EQ(loop().pendingTimerCount(), 2u);
    advance(1.0);
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

// A per-account store: its file carries the account id and it reloads when the account changes.
class TestStore : public QBModelOf<TestStore, QBModel, "TestStore"> {
public:
    using MetaHooks = QBAccountSaveKey<QBModel::MetaHooks>;
    using QBModel::observeAccountChanges;

    // The factory loads the current account's file before it starts observing, so the first load
    // does not count as a reload. An account has to be in place before the first call, because the
    // file name includes its id.
    static std::shared_ptr<TestStore> sharedManager() {
        return platform::Shared<TestStore>::get([] {
            auto store = TestStore::modelFromDisk();
            store->observeAccountChanges();
            return store;
        });
    }

    int64_t count = 0;
    std::string note;
    int reloads = 0;

    // A reload resets through here before it merges the new file, so each saved field must be set.
    // A field left out would carry the old account's value over whenever the new file lacks its
    // key. The reload counter is left alone so that it adds up over several switches.
    void setDefaultValues() override {
        QBModel::setDefaultValues();
        count = 0;
        note = "empty";
    }
    std::optional<json> propertyJSONDictionary() const override {
        // The base can return nothing when a class has no property form, so an empty object stands
        // in before the keys are added.
        auto d = QBModel::propertyJSONDictionary().value_or(json::object());
        d["count"] = count;
        d["note"] = note;
        return d;
    }
    void mergeValuesFromPropertyJSONDictionary(const json& d) override {
        QBModel::mergeValuesFromPropertyJSONDictionary(d);
        // The current value is the fallback, so a missing key keeps what setDefaultValues put
        // there: {"count": 5} gives count 5 and leaves the note at "empty".
        count = integerValueForKey(d, "count", count);
        note = stringValueForKey(d, "note").value_or(note);
    }

protected:
    void accountDataDidReload() override { ++reloads; }
};

// A subclass inherits the per-account hook and uses its own name.
class TestSubStore : public QBModelOf<TestSubStore, TestStore, "TestSubStore"> {};

TEST_F(QBModelTest, PerAccountStoreReadsOnlyTheNewAccountsFile) {
    auto account = testing_support::FakeAccountService::install(7);
    EXPECT_EQ(TestStore::modelClass().saveKey(), "TestStore7");
    EXPECT_EQ(TestSubStore::modelClass().saveKey(), "TestSubStore7");
    EXPECT_EQ(TestStore::modelClass().savePath(), documentsFile("TestStore7"));

    // Both files must exist before the store is first asked for, since creating it reads the file
    // at once.
    writeText(documentsFile("TestStore7"), R"({"count": 3, "note": "seven"})");
    writeText(documentsFile("TestStore8"), R"({"count": 5})");

    auto store = TestStore::sharedManager();
    EXPECT_EQ(store->count, 3);
    EXPECT_EQ(store->note, "seven");

    account->switchTo(8);
    EXPECT_EQ(store->count, 5);
    EXPECT_EQ(store->note, "empty") << "reset first, so nothing of the old account remains";
    EXPECT_EQ(store->reloads, 1);

    // The file name follows the account at the time of saving, so this goes to 8 and the count of
    // 3 in 7 stays.
    store->count = 6;
    store->saveToDiskImmediately();
    EXPECT_EQ(dictionaryWithJsonData(platform::readFile(documentsFile("TestStore8")).value_or(""))->at("count"), 6);
    EXPECT_EQ(dictionaryWithJsonData(platform::readFile(documentsFile("TestStore7")).value_or(""))->at("count"), 3);

    account->switchTo(9);
    // Account 9 has no file, so the defaults apply, and the switch still counts as a reload.
    EXPECT_EQ(store->count, 0);
    EXPECT_EQ(store->reloads, 2);
}

TEST_F(QBModelTest, AStoreThatIsGoneNoLongerReloads) {
    auto account = testing_support::FakeAccountService::install(1);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Counts are compared with this starting number, so other observers do not disturb the test.
    const size_t before = center.observerCount();
    auto store = TestStore::modelFromDisk();
    store->observeAccountChanges();
    EXPECT_EQ(center.observerCount(), before + 1);
    store.reset();
    // The observation ends with the store, so a later change cannot reach freed memory.
    EXPECT_EQ(center.observerCount(), before);
    account->switchTo(2);
}

TEST_F(QBModelTest, ASavePendingAtAnAccountSwitchGoesToTheOldAccountsFile) {
    auto account = testing_support::FakeAccountService::install(7);
    writeText(documentsFile("TestStore8"), R"({"count": 80, "note": "eight"})");
    auto store = TestStore::sharedManager();
    store->count = 71;
    store->note = "last change of seven";
    store->saveToDisk();
    // Half of the delay has passed, so the save is still waiting when the account changes.
    advance(0.5);

    // The switch has to write the waiting save under the old name before it resets the fields.
    // Writing later would put the new account's values, or the old ones, into the wrong file.
    account->switchTo(8);
    EXPECT_EQ(store->count, 80);
    auto seven = dictionaryWithJsonData(platform::readFile(documentsFile("TestStore7")).value_or(""));
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->at("count"), 71);
    EXPECT_EQ(seven->at("note"), "last change of seven");

    // Nothing of seven's reaches eight's file later, and eight's own saves go to eight.
    advance(2);
    EXPECT_EQ(dictionaryWithJsonData(platform::readFile(documentsFile("TestStore8")).value_or(""))->at("count"), 80);
    store->count = 81;
    store->saveToDisk();
    advance(1.5);
    EXPECT_EQ(dictionaryWithJsonData(platform::readFile(documentsFile("TestStore8")).value_or(""))->at("count"), 81);
    EXPECT_EQ(dictionaryWithJsonData(platform::readFile(documentsFile("TestStore7")).value_or(""))->at("count"), 71);
}

// A base that makes one of its subclasses by a field of the property form.
class TestMessage : public QBModelOf<TestMessage, QBModel, "TestMessage"> {
public:
    // Overrides the class lookup used while parsing and inherits the constructors. The body comes
    // after TestGroupMessage, since it needs that class to be declared.
    struct MetaHooks : QBModel::MetaHooks {
        using QBModel::MetaHooks::MetaHooks;
        const QBModelClass& classForParsingPropertyJSONDictionary(const json* d) const override;
    };
    std::string text;
    void mergeValuesFromPropertyJSONDictionary(const json& d) override {
        // A missing text becomes empty here instead of keeping the current value.
        text = stringValueForKey(d, "text").value_or("");
    }
};

class TestGroupMessage : public QBModelOf<TestGroupMessage, TestMessage, "TestGroupMessage"> {};

const QBModelClass& TestMessage::MetaHooks::classForParsingPropertyJSONDictionary(const json* d) const {
    // The dictionary may be null, so it is tested before it is read.
    if (d && integerValueForKey(*d, "chatType") == 2)
        return TestGroupMessage::modelClass();
    // Returning itself means no redirection. The subclass inherits this hook, so it also ends up
    // with its own class and not the base.
    return *this;
}

TEST_F(QBModelTest, ClassForParsingPicksTheSubclass) {
    // The 5 is skipped rather than failing the array, so three elements give two models. A
    // response array with the same 5 would give none.
    auto messages =
        TestMessage::modelsFromPropertyJSONArray(json::parse(R"([{"text": "a"}, 5, {"chatType": 2, "text": "b"}])"));
    ASSERT_EQ(messages.size(), 2u);
    // Addresses are compared because each class is represented by a single class object.
    EXPECT_EQ(&messages[0]->objectClass(), &TestMessage::modelClass());
    EXPECT_EQ(&messages[1]->objectClass(), &TestGroupMessage::modelClass());
    EXPECT_EQ(messages[1]->text, "b");
    EXPECT_TRUE(TestMessage::modelsFromPropertyJSONArray(json()).empty());

    writeText(documentsFile("TestMessage"), R"({"chatType": 2, "text": "c"})");
    // The file is found under the base's name, but its chatType of 2 makes the loaded object a
    // TestGroupMessage.
    auto loaded = TestMessage::modelFromDisk();
    EXPECT_EQ(loaded->objectClass().name(), "TestGroupMessage");
    EXPECT_EQ(loaded->text, "c");
}

// A class with no save key is never read or written through the default path.
class TestUnsaved : public QBModelOf<TestUnsaved, TestImage, "TestUnsaved"> {
public:
    struct MetaHooks : TestImage::MetaHooks {
        using TestImage::MetaHooks::MetaHooks;
        // Without a key there is no default path, so loading gives defaults and both kinds of save
        // write nothing.
        std::optional<std::string> saveKey() const override { return std::nullopt; }
    };
};

TEST_F(QBModelTest, NoSaveKeyMeansNoDefaultFile) {
    EXPECT_FALSE(TestUnsaved::modelClass().savePath());
    auto model = TestUnsaved::modelFromDisk();
    model->width = 4;
    model->saveToDiskImmediately();
    model->saveToDisk();
    // Longer than the one-second delay, so a delayed save would have shown up by now.
    advance(2);
    auto documents = platform::Sandbox::documents();
    // The documents folder may never have been created, which is as good as empty.
    EXPECT_TRUE(!fs::exists(documents) || fs::is_empty(documents));
    // The inherited table still maps.
    EXPECT_EQ(TestUnsaved::modelFromResponseJSONDictionary(json::parse(R"({"tiny": {"w": 2}})"))->width, 2);
}

TEST_F(QBModelTest, EqualityHashAndCopy) {
    auto a = TestTeacher::modelFromResponseJSONDictionary(fullTeacher());
    auto b = TestTeacher::modelFromResponseJSONDictionary(fullTeacher());
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    // Each parse builds its own photos, so this changes b without touching a.
    b->photos[0]->width = 100; // nested models compare by their properties
    EXPECT_FALSE(a->isEqual(*b));

    auto copy = std::static_pointer_cast<TestTeacher>(a->copy());
    EXPECT_NE(copy, a);
    EXPECT_TRUE(copy->isEqual(*a));
    copy->name = "other";
    EXPECT_EQ(a->name, "Ann");

    // Same values, different class: not equal.
    auto image = TestImage::create();
    // TestUnsaved adds no properties to TestImage, so these two differ in class and in nothing
    // else.
    auto unsaved = TestUnsaved::create();
    EXPECT_FALSE(image->isEqual(*unsaved));
    EXPECT_TRUE(TestImage::create()->isEqual(*image));
}

} // namespace
