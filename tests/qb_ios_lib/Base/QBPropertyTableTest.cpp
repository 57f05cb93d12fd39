/*
 * Tests how a model's table of properties drives its defaults, its stored form, its reading of
 * server replies and the text a save writes. The small models at the top each bring out one rule;
 * the tests create them, merge JSON into them or load them from files, then compare fields or
 * text. Where text is compared, the dump of propertyJSONDictionary() is the reference the direct
 * writers must match byte for byte. Checks of the round-trip helpers that are meant to fail run
 * with gtest's reporter replaced, so their failures are read as data and do not fail the test
 * itself.
 */
#include "Base/Models/MVImageModel.h"
#include "Base/QBListModel.h"
#include "Base/QBModel.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Sandbox.h"
#include "support/LogCapture.h"
#include "support/ModelRoundTrip.h"
#include "support/PlatformTest.h"

#include <gtest/gtest-spi.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Serves as the nested model of TableKinds and TableStore and as the base of TableExtra, so a
// change to its keys reaches the expected JSON of several tests.
class TableImage : public QBModelOf<TableImage, QBModel, "TableImage"> {
public:
    int64_t width = 0;
    std::optional<std::string> url;

    static void describeProperties(QBPropertyTable<TableImage>& table) {
        // The width has two names: a reply carries it as "w", a stored form as "width". A test
        // that feeds {"w": 4} through the stored form would therefore leave the width at 0.
        table.property("width", &TableImage::width, {.server = {"w"}})
            .property("url", &TableImage::url, {.server = {"url"}});
    }
};

// One field of every kind the table knows.
class TableKinds : public QBModelOf<TableKinds, QBModel, "TableKinds"> {
public:
    bool flag = false;
    int64_t count = 0;
    int32_t small = 0;
    uint64_t index = 0;
    double price = 0;
    float score = 0;
    std::string text;
    std::optional<std::string> note;
    json object;
    json anything;
    std::vector<std::string> tags;
    std::map<std::string, int64_t> counts;
    std::shared_ptr<TableImage> image;
    std::vector<std::shared_ptr<TableImage>> images;
    // Has a default but no place in the stored form. The tests set it to 9 and look for its
    // absence from the dictionary, then for its return to 7 when the defaults are set.
    int64_t level = 0;

    static void describeProperties(QBPropertyTable<TableKinds>& table) {
        // The table's defaults differ on purpose from the member initialisers above (flag true
        // against false, count -1 against 0, price 1.5 against 0), so a test can tell that
        // create() applied the table. The dotted server key "stat.count" is a path: it reads 42
        // from {"stat": {"count": 42}}, while the stored form keeps the same field under the flat
        // key "cnt".
        table.property("flag", &TableKinds::flag, {.server = {"flag"}, .defaultValue = true})
            .property("count", &TableKinds::count, {.server = {"stat.count"}, .stored = "cnt", .defaultValue = -1})
            .property("small", &TableKinds::small, {.server = {"small"}})
            .property("index", &TableKinds::index, {.server = {"index"}})
            .property("price", &TableKinds::price, {.server = {"price"}, .defaultValue = 1.5})
            .property("score", &TableKinds::score, {.server = {"score"}})
            .property("text", &TableKinds::text, {.server = {"text"}, .defaultValue = "none"})
            .property("note", &TableKinds::note, {.server = {"note"}})
            .property("object", &TableKinds::object, {.server = {"object"}, .defaultValue = json::object()})
            .property("anything", &TableKinds::anything, {.server = {"anything"}})
            .property("tags", &TableKinds::tags, {.server = {"tags"}, .defaultValue = {"default"}})
            .property("counts", &TableKinds::counts, {.server = {"counts"}})
            .property("image", &TableKinds::image, {.server = {"image"}})
            .property("images", &TableKinds::images, {.server = {"images"}})
            .property("level", &TableKinds::level, {.server = {"level"}, .defaultValue = 7, .transient = true});
    }
};

// A stored form that writes its field but never reads it back, as a forgotten line would.
class TableLossy : public QBModelOf<TableLossy, QBModel, "TableLossy"> {
public:
    int64_t kept = 0;
    int64_t lost = 0;

    static void describeProperties(QBPropertyTable<TableLossy>& table) {
        // The reader ignores both its arguments, so a model read back keeps whatever value it was
        // created with in this field. The round trip has to notice that and name the field.
        QBStoredForm<TableLossy> forgetful{[](const TableLossy& model) -> std::optional<json> { return model.lost; },
                                           [](TableLossy&, const json&) {}};
        table.property("kept", &TableLossy::kept, {.server = {"kept"}})
            .property("lost", &TableLossy::lost, {.server = {"lost"}, .storedForm = std::move(forgetful)});
    }
};

class TableItem : public QBModelOf<TableItem, QBModel, "TableItem"> {
public:
    int64_t itemId = 0;
    std::string title;

    static void describeProperties(QBPropertyTable<TableItem>& table) {
        table.property("itemId", &TableItem::itemId, {.server = {"id"}})
            .property("title", &TableItem::title, {.server = {"title"}});
    }
};

// Adds nothing to the base list but the class of its items. The tests cast list elements to
// TableItem on the strength of itemClass().
class TableList : public QBModelOf<TableList, QBListModel, "TableList"> {
public:
    const QBModelClass* itemClass() const override { return &TableItem::modelClass(); }
};

// No table and no form of its own, as a manager that keeps nothing.
class TableBare : public QBModelOf<TableBare, QBModel, "TableBare"> {
public:
    // Not listed in any table, so it has no stored form, and the registry walk has nothing to
    // report about it.
    int64_t count = 0;
};

// No table, but a stored form written by hand beside it.
class TableHandWritten : public QBModelOf<TableHandWritten, QBModel, "TableHandWritten"> {
public:
    int64_t count = 0;
    // Returns a form although the class has no table rows. The registry walk must report that
    // pairing, since it has no fields by which to check what such a form keeps.
    std::optional<json> propertyJSONDictionary() const override { return json{{"count", count}}; }
};

// A slot equal only to itself, as a booking slot is.
class TableSlot : public QBModelOf<TableSlot, QBModel, "TableSlot"> {
public:
    int64_t stamp = 0;

    static void describeProperties(QBPropertyTable<TableSlot>& table) {
        table.property("stamp", &TableSlot::stamp, {.server = {"stamp"}});
    }
    // Identity in place of value: a slot read back from JSON is a new object and so never equals
    // the one written, even with the same stamp. A round trip has to compare such slots by the
    // JSON they write.
    bool isEqual(const QBModel& other) const override { return this == &other; }
};

// Two lists of such slots: one read back whole, one whose stored form reads back blank slots.
class TableSlots : public QBModelOf<TableSlots, QBModel, "TableSlots"> {
public:
    using Slots = std::vector<std::shared_ptr<TableSlot>>;
    Slots slots;
    Slots blanked;

    static void describeProperties(QBPropertyTable<TableSlots>& table) {
        // Writes the slots faithfully, so the loss happens in the reader alone.
        QBStoredForm<TableSlots> blanking{[](const TableSlots& model) -> std::optional<json> {
                                              return propertyJSONDictionaryArrayWithModels(model.blanked);
                                          },
                                          [](TableSlots& model, const json& value) {
                                              // Clears first so that a second merge replaces the
                                              // slots and does not add to them. The loop then
                                              // makes as many new slots as the array has elements
                                              // without looking at their contents: an array of two
                                              // stamped slots comes back as two slots with stamp
                                              // 0. The count survives, so a check of sizes alone
                                              // would miss the loss.
                                              model.blanked.clear();
                                              for (size_t i = 0; i < value.size(); ++i)
                                                  model.blanked.push_back(TableSlot::create());
                                          }};
        table.property("slots", &TableSlots::slots, {.server = {"slots"}})
            .property("blanked", &TableSlots::blanked, QBPropertyOptions<TableSlots, Slots>{.storedForm = blanking});
    }
};

// A model that holds one of its own kind, as a quoted message does.
class TableNode : public QBModelOf<TableNode, QBModel, "TableNode"> {
public:
    int64_t depth = 0;
    std::shared_ptr<TableNode> child;

    static void describeProperties(QBPropertyTable<TableNode>& table) {
        table.property("depth", &TableNode::depth, {.server = {"depth"}})
            .property("child", &TableNode::child, {.server = {"child"}});
    }

    // Counts this node as well as those below it, so a node without a child gives 1 and one with a
    // child and a grandchild gives 3. It walks in a loop, so a chain as deep as the JSON limit
    // takes no extra stack here.
    size_t chainLength() const {
        size_t length = 1;
        for (auto node = child; node; node = node->child)
            ++length;
        return length;
    }
};

// A store whose save is written straight from its fields rather than from one copy of them all.
class TableStore : public QBModelOf<TableStore, QBModel, "TableStore"> {
public:
    // Values of any JSON kind. An entry whose value is null is left out of the stored form along
    // with its key.
    std::map<std::string, json> entries;
    std::map<std::string, std::map<std::string, std::string>> names;
    // Two fields under one stored key: the later in the table wins when it has a value.
    std::optional<std::string> older;
    std::optional<std::string> note;
    double rate = 0;
    std::vector<std::shared_ptr<TableImage>> images;
    int64_t doubled = 0;
    int64_t unsaved = 0;

    static void describeProperties(QBPropertyTable<TableStore>& table) {
        // Stores twice the field and halves it on reading, so 21 is written as 42 and comes back
        // as 21. A writer that took the field directly and passed over the stored form would write
        // 21 and be caught.
        QBStoredForm<TableStore> twice{[](const TableStore& model) -> std::optional<json> { return model.doubled * 2; },
                                       [](TableStore& model, const json& value) {
                                           // A value of another kind leaves the field as it was;
                                           // get<int64_t>() on a string would throw.
                                           if (value.is_number_integer())
                                               model.doubled = value.get<int64_t>() / 2;
                                       }};
        // The order of the rows matters for the two that share the key "note". With both set, the
        // value of the later row is the one stored; swapping them would turn the expected "note"
        // into "older".
        table.property("entries", &TableStore::entries)
            .property("names", &TableStore::names)
            .property("older", &TableStore::older, {.stored = "note"})
            .property("note", &TableStore::note)
            .property("rate", &TableStore::rate)
            .property("images", &TableStore::images)
            .property("doubled", &TableStore::doubled, {.storedForm = std::move(twice)})
            .property("unsaved", &TableStore::unsaved, {.transient = true});
    }

protected:
    // Chooses the save that writes from the fields. It must give the same bytes as dumping
    // propertyJSONDictionary(), which the save tests below compare for several states of this
    // store.
    bool savesPropertyFormFromTable() const override { return true; }
};

// A store of values kept as the text a save writes.
class TableTexts : public QBModelOf<TableTexts, QBModel, "TableTexts"> {
public:
    // Each value is held as its JSON text, so a save can copy it out as it stands. An empty text
    // counts as no value.
    std::map<std::string, QBJsonText> entries;
    std::optional<std::string> note;

    static void describeProperties(QBPropertyTable<TableTexts>& table) {
        table.property("entries", &TableTexts::entries).property("note", &TableTexts::note);
    }

protected:
    // Takes the save that writes from the fields, as TableStore does, here so that the kept texts
    // go into the output directly.
    bool savesPropertyFormFromTable() const override { return true; }
};

// A class that adds a key of its own to the property form, and a subclass that inherits the addition.
class TableExtra : public QBModelOf<TableExtra, TableImage, "TableExtra"> {
public:
    // The extra key lives in this override and in no table row, so a writer that went by the table
    // alone would lose it. The text writer is tested against this class and its subclass for that
    // reason.
    std::optional<json> propertyJSONDictionary() const override {
        // The optional is dereferenced without a test, which holds because TableImage has a table
        // and so always has a form. Over a base without one, such as QBModel itself, this would be
        // undefined.
        auto dictionary = TableImage::propertyJSONDictionary();
        (*dictionary)["extra"] = "added";
        return dictionary;
    }
};

// Has a row of its own, yet its form still passes through the override it inherits, so it must
// carry both "caption" and "extra".
class TableExtraChild : public QBModelOf<TableExtraChild, TableExtra, "TableExtraChild"> {
public:
    std::optional<std::string> caption;

    static void describeProperties(QBPropertyTable<TableExtraChild>& table) {
        table.property("caption", &TableExtraChild::caption);
    }
};

// Gives the round trip a value for the "list" key that suits the list's item class. The item goes
// in through its stored form, so the list itself builds the element, as it would from a file.
void sampleList(QBModel& list) {
    auto item = TableItem::create();
    item->itemId = 9;
    item->title = "\u4e5d";
    // The item's form is dereferenced directly; TableItem has a table, so there is one.
    list.mergeValuesFromPropertyJSONDictionary({{"list", json::array({*item->propertyJSONDictionary()})}});
}

// The messages of the failures the check reports, which are kept from the test itself.
std::vector<std::string> failuresOf(const std::function<void()>& check) {
    // Declared outside the inner block because the reporter writes into it through a pointer and
    // the results are read after the reporter is gone.
    testing::TestPartResultArray failures;
    {
        // While this object lives, failures raised on the current thread go to the array and not
        // to the running test. Its destructor puts the former reporter back, so the block must end
        // before the caller makes expectations of its own. Failures on other threads are not
        // caught here.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        check();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < failures.size(); ++i)
        messages.push_back(failures.GetTestPartResult(i).message());
    return messages;
}

// Looks for the text anywhere within a single message; with no messages the answer is false, so a
// check that reported nothing cannot pass as having mentioned something.
bool anyMentions(const std::vector<std::string>& messages, const std::string& text) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

// Adds a way to plant files to the platform fixture, so that loading can be tested on bytes the
// models did not write themselves.
class QBPropertyTableTest : public testing_support::PlatformTest {
protected:
    static void writeText(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // Binary mode keeps the bytes as given, which matters where a file is compared with an
        // exact text. The stream is a temporary, closed at the end of the statement, so the file
        // is complete before the next line loads it.
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(QBPropertyTableTest, DefaultsAndStoredKeysComeFromTheTable) {
    auto kinds = TableKinds::create();
    EXPECT_TRUE(kinds->flag);
    EXPECT_EQ(kinds->count, -1);
    EXPECT_DOUBLE_EQ(kinds->price, 1.5);
    EXPECT_EQ(kinds->text, "none");
    EXPECT_EQ(kinds->object, json::object());
    EXPECT_EQ(kinds->tags, std::vector<std::string>{"default"});
    EXPECT_EQ(kinds->level, 7);

    kinds->count = 3;
    kinds->level = 9;
    auto stored = kinds->propertyJSONDictionary();
    ASSERT_TRUE(stored);
    // value() falls back to 0 when the key is missing, so 3 shows both that "cnt" is there and
    // that it holds the new count.
    EXPECT_EQ(stored->value("cnt", 0), 3) << "stored under its own key";
    EXPECT_FALSE(stored->contains("count"));
    EXPECT_FALSE(stored->contains("level")) << "transient";
    EXPECT_FALSE(stored->contains("note")) << "nothing leaves the key out";
    EXPECT_FALSE(stored->contains("image"));
    EXPECT_FALSE(stored->contains("anything")) << "a null JSON field leaves the key out";

    // Resets the transient level too: being left out of the stored form does not leave a field out
    // of the defaults.
    kinds->setDefaultValues();
    EXPECT_EQ(kinds->count, -1);
    EXPECT_EQ(kinds->level, 7);

    // The base class stores nothing and so has no property form.
    EXPECT_FALSE(QBModel::create()->propertyJSONDictionary());
}

TEST_F(QBPropertyTableTest, StoredValuesAreReadAsTheTypedGettersReadThem) {
    struct Case {
        const char* what;
        const char* stored;
        // Runs on the model after the merge, and so sees the fields the JSON set beside those it
        // had to leave alone.
        std::function<void(const TableKinds&)> check;
    };
    // Each case is merged into a fresh model prepared by the loop below, so what a check calls
    // kept is the value set there and not the table's default.
    const std::vector<Case> cases = {
        {"missing keys and nulls keep the fields", R"({"cnt": null, "text": null, "tags": null})",
         [](const TableKinds& k) {
             EXPECT_EQ(k.count, 5);
             EXPECT_EQ(k.text, "kept");
             EXPECT_EQ(k.tags, std::vector<std::string>{"kept"});
         }},
        {"values of another kind keep the fields",
         R"({"cnt": "12", "text": 12, "flag": "yes", "object": [1], "tags": {}, "image": 3, "images": "x",
             "counts": [], "note": false})",
         [](const TableKinds& k) {
             EXPECT_EQ(k.count, 5);
             EXPECT_EQ(k.text, "kept");
             EXPECT_FALSE(k.flag);
             EXPECT_EQ(k.object, json({{"kept", true}}));
             EXPECT_EQ(k.tags, std::vector<std::string>{"kept"});
             EXPECT_EQ(k.note, "kept");
         }},
        {"numbers convert as the getters convert them",
         R"({"cnt": 2.9, "flag": 2, "small": 4294967297, "price": true, "score": 1e300})",
         [](const TableKinds& k) {
             // The fraction is cut off, not rounded: 2.9 becomes 2.
             EXPECT_EQ(k.count, 2);
             EXPECT_TRUE(k.flag);
             // 4294967297 is 2^32 + 1, whose low 32 bits are 1.
             EXPECT_EQ(k.small, 1) << "too wide for 32 bits: the low bits, as intValueForKey";
             EXPECT_DOUBLE_EQ(k.price, 1);
             // 1e300 is far beyond the largest float, so the narrowing gives infinity; the value
             // is taken and not refused.
             EXPECT_EQ(k.score, std::numeric_limits<float>::infinity());
         }},
        {"unsigned fields take whole numbers that are not negative", R"({"index": -1})",
         [](const TableKinds& k) { EXPECT_EQ(k.index, 4u); }},
        {"", R"({"index": 2.5})", [](const TableKinds& k) { EXPECT_EQ(k.index, 4u); }},
        {"", R"({"index": 18446744073709551615})",
         [](const TableKinds& k) { EXPECT_EQ(k.index, 18446744073709551615u); }},
        {"lists leave out elements of another kind",
         R"({"tags": ["a", 1, null, "b"], "images": [{"width": 1}, 5, {"width": 2}], "counts": {"a": 1, "b": "2"}})",
         [](const TableKinds& k) {
             // The number and the null are dropped and the rest close up in order, so the second
             // image below is the third element of the JSON array.
             EXPECT_EQ(k.tags, (std::vector<std::string>{"a", "b"}));
             ASSERT_EQ(k.images.size(), 2u);
             EXPECT_EQ(k.images[1]->width, 2);
             EXPECT_EQ(k.counts, (std::map<std::string, int64_t>{{"a", 1}}));
         }},
        {"a JSON field takes its default's kind only; one without a default takes any value",
         R"({"object": {"a": 1}, "anything": 5})",
         [](const TableKinds& k) {
             EXPECT_EQ(k.object, json({{"a", 1}}));
             EXPECT_EQ(k.anything, 5);
         }},
        {"nested models are read from their stored form", R"({"image": {"width": 3, "url": "u"}})",
         [](const TableKinds& k) {
             ASSERT_TRUE(k.image);
             EXPECT_EQ(k.image->width, 3);
             EXPECT_EQ(k.image->url, "u");
         }},
        {"transient fields are not read", R"({"level": 1})", [](const TableKinds& k) { EXPECT_EQ(k.level, 7); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(c.stored);
        auto kinds = TableKinds::create();
        // These values differ from the table's defaults (5 against -1, "kept" against "none",
        // false against true), so a field that was wrongly reset would not look like one that was
        // kept. The level is left at its default of 7 for the transient case.
        kinds->count = 5;
        kinds->text = "kept";
        kinds->tags = {"kept"};
        kinds->object = {{"kept", true}};
        kinds->note = "kept";
        kinds->flag = false;
        kinds->index = 4;
        kinds->mergeValuesFromPropertyJSONDictionary(json::parse(c.stored));
        c.check(*kinds);
    }
}

TEST_F(QBPropertyTableTest, AServerMergeTakesWhatFitsAndNeverFails) {
    // One reply is read in two ways below. The text "42" and the number 7 sit where a number and a
    // text belong, which a mapping converts and a merge passes over.
    const auto reply = json::parse(R"({"stat": {"count": "42"}, "text": 7, "flag": 0, "note": "n",
                                       "image": {"w": 4}, "images": [{"w": 1}, {"w": "x"}], "object": 3})");
    // Mapping a new model reads decimal text and numbers as text.
    auto mapped = TableKinds::modelFromResponseJSONDictionary(reply);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->count, 42);
    EXPECT_EQ(mapped->text, "7");

    // A merge reads as the typed getters do and keeps whatever does not fit.
    auto merged = TableKinds::create();
    merged->mergeValuesFromResponseJSONDictionary(reply);
    EXPECT_EQ(merged->count, -1);
    EXPECT_EQ(merged->text, "none");
    // The number 0 does fit a flag, so the merge changes it from its default of true.
    EXPECT_FALSE(merged->flag);
    EXPECT_EQ(merged->note, "n");
    ASSERT_TRUE(merged->image);
    EXPECT_EQ(merged->image->width, 4);
    ASSERT_EQ(merged->images.size(), 2u) << "elements are mapped, and a mapped field keeps its default on text";
    // The element {"w": "x"} still yields an image, with its width left at 0; a bad field does not
    // drop the element that holds it.
    EXPECT_EQ(merged->images[1]->width, 0);
    EXPECT_EQ(merged->object, json::object());

    // A path through a value that is not a dictionary fails a mapping but only keeps that field in a merge.
    const auto broken = json::parse(R"({"stat": 5, "text": "t"})");
    EXPECT_FALSE(TableKinds::modelFromResponseJSONDictionary(broken));
    merged->mergeValuesFromResponseJSONDictionary(broken);
    EXPECT_EQ(merged->count, -1);
    EXPECT_EQ(merged->text, "t");

    // A reply that is not a dictionary at all leaves the text from the merge before it in place.
    merged->mergeValuesFromResponseJSONDictionary(json::array({1, 2}));
    EXPECT_EQ(merged->text, "t");
}

TEST_F(QBPropertyTableTest, EveryFieldRoundTripsThroughBothForms) {
    testing_support::expectEveryFieldRoundTrips(TableKinds::modelClass());
    // A model from the app itself, put through the same check as the models made up for the tests.
    testing_support::expectEveryFieldRoundTrips(MVImageModel::modelClass());
    // The list's items are of the class the list names.
    testing_support::expectEveryFieldRoundTrips(TableList::modelClass(), {{"list", sampleList}});
}

TEST_F(QBPropertyTableTest, AModelOfItsOwnKindRoundTripsAndItsDeepestFilesAreBounded) {
    testing_support::expectEveryFieldRoundTrips(TableNode::modelClass());

    // Builds JSON with the given number of wrappers around an innermost {}, which is itself a
    // node. Two levels give {"depth":1,"child":{"depth":1,"child":{}}}, a chain of three, so the
    // chain is one longer than the levels.
    auto nested = [](size_t levels) {
        std::string text;
        for (size_t i = 0; i < levels; ++i)
            text += R"({"depth":1,"child":)";
        return text + "{}" + std::string(levels, '}');
    };
    const auto path = platform::Sandbox::documents() / "TableNode";
    // As deep as a stored file may nest: read whole. Deeper: refused, so the defaults.
    writeText(path, nested(platform::kMaxJsonDepth - 2));
    // kMaxJsonDepth - 2 wrappers plus the innermost node make kMaxJsonDepth - 1 nodes.
    EXPECT_EQ(TableNode::modelFromDisk()->chainLength(), platform::kMaxJsonDepth - 1);
    writeText(path, nested(platform::kMaxJsonDepth + 1));
    // A length of 1 is a new node without a child: the refused file is not read in part down to
    // the limit.
    EXPECT_EQ(TableNode::modelFromDisk()->chainLength(), 1u);

    // A reply as deep merges whole too.
    auto reply = json::object();
    // Wraps from the inside out, kMaxJsonDepth times around an empty object, which gives a chain
    // of kMaxJsonDepth + 1. This goes past the limit for files, as the reply is built in memory
    // and never parsed from text.
    for (size_t i = 0; i < platform::kMaxJsonDepth; ++i)
        reply = json{{"depth", 1}, {"child", std::move(reply)}};
    auto merged = TableNode::create();
    merged->mergeValuesFromResponseJSONDictionary(reply);
    EXPECT_EQ(merged->chainLength(), platform::kMaxJsonDepth + 1);
}

TEST_F(QBPropertyTableTest, TheRoundTripNamesAFieldItsStoredFormDrops) {
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        testing_support::expectEveryFieldRoundTrips(TableLossy::modelClass());
    }
    std::vector<std::string> messages;
    for (int i = 0; i < failures.size(); ++i)
        messages.push_back(failures.GetTestPartResult(i).message());
    // The failure must name the field that was lost; that some failure occurred is not enough.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("lost does not come back through the stored form") != std::string::npos;
    })) << testing::PrintToString(messages);
    EXPECT_TRUE(std::none_of(messages.begin(), messages.end(), [](const std::string& m) {
        // The trailing space ties the search to a field name followed by the words of the message,
        // as in "lost does not come back".
        return m.find("kept ") != std::string::npos;
    })) << testing::PrintToString(messages);
}

TEST_F(QBPropertyTableTest, TheRegistryWalkHoldsAClassWithoutATableToHavingNoForm) {
    // An empty list of messages is the pass: no table and no form agree with each other.
    EXPECT_EQ(failuresOf([] { testing_support::expectClassRoundTrips(TableBare::modelClass()); }),
              std::vector<std::string>());
    const auto messages = failuresOf([] { testing_support::expectClassRoundTrips(TableHandWritten::modelClass()); });
    EXPECT_TRUE(anyMentions(messages, "a stored form beside an empty table")) << testing::PrintToString(messages);
}

TEST_F(QBPropertyTableTest, TheRegistryWalkGivesAListAMadeUpPageOfItsItems) {
    auto list = TableList::create();
    testing_support::madeUpPage(*list);
    ASSERT_EQ(list->list().size(), 2u);
    // A new item has id 0, so another value shows that the page's items were filled in and not
    // just created.
    EXPECT_NE(std::static_pointer_cast<TableItem>(list->list()[0])->itemId, 0);
    EXPECT_TRUE(list->hasMore());
    EXPECT_EQ(list->offset(), 40);

    // The base names no item class, so its page is empty and its list keeps its default.
    auto base = QBListModel::create();
    testing_support::madeUpPage(*base);
    EXPECT_TRUE(base->list().empty());
    EXPECT_TRUE(base->hasMore());

    // A list with made-up items and one whose page is empty must both pass the walk without a
    // failure.
    for (const auto* modelClass : {&TableList::modelClass(), &QBListModel::modelClass()})
        EXPECT_EQ(failuresOf([&] { testing_support::expectClassRoundTrips(*modelClass); }), std::vector<std::string>());
}

TEST_F(QBPropertyTableTest, FieldsEqualOnlyToThemselvesAreComparedByWhatTheyWrite) {
    const auto messages = failuresOf([] { testing_support::expectEveryFieldRoundTrips(TableSlots::modelClass()); });
    EXPECT_TRUE(anyMentions(messages, "blanked does not come back through the stored form"))
        << testing::PrintToString(messages);
    // The slots that are read back whole must not be reported, although no slot read back equals
    // its original; comparing with isEqual would fail this field as well.
    EXPECT_FALSE(anyMentions(messages, "slots ")) << testing::PrintToString(messages);
}

TEST_F(QBPropertyTableTest, AListFileOfTheEarlierFormLoadsAndIsWrittenBackAsItWas) {
    // Written by the list before its fields moved into the table.
    const std::string earlier =
        R"({"hasMore":true,"list":[{"itemId":7,"title":"第一"},{"itemId":8,"title":""}],"offset":40})";
    // Defaults are written out in full: false, an empty list and 0 are values and keep their keys,
    // unlike an optional without a value.
    const std::string earlierDefaults = R"({"hasMore":false,"list":[],"offset":0})";
    // modelFromDisk() takes no path and looks in the documents directory under the class's name,
    // so the file must be named exactly so.
    const auto path = platform::Sandbox::documents() / "TableList";
    writeText(path, earlier);
    auto list = TableList::modelFromDisk();
    ASSERT_EQ(list->list().size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<TableItem>(list->list()[0])->title, "第一");
    EXPECT_EQ(list->offset(), 40);
    EXPECT_TRUE(list->hasMore());
    // Compares bytes, so the order of the keys, the compact spacing and the unescaped characters
    // must all stay as they were, and the item's id must stay under "itemId" and not move to the
    // server's "id".
    EXPECT_EQ(list->propertyJSONData(), earlier);
    EXPECT_EQ(TableList::create()->propertyJSONData(), earlierDefaults);
}

TEST_F(QBPropertyTableTest, ASaveWritesTheLibrarysOwnTextOfThePropertyForm) {
    // Text the writer must escape or pass through exactly as the library does.
    const json awkward = json::parse(R"({"a":[1.5,-0.0,1e300,-2,18446744073709551615,true,false,null,{},[]],)"
                                     R"("b\"\\\n\u0001\u007f/":"é文😀 \t\"q\" \\ \u001f","":{"inner":null}})");
    auto kinds = TableKinds::create();
    // The sample goes in first so that the awkward values set after it stand.
    qb_detail::fillSample(*kinds, 1, 0);
    kinds->anything = awkward;
    kinds->text = "tab\there \"quoted\" é";

    auto full = TableStore::create();
    // Keys are ordered as text, so "10" comes before "2". The map and the library's JSON object
    // sort the same way, which lets a writer that walks the map match the dump without sorting.
    full->entries = {{"1", awkward},        {"2", nullptr}, // left out, as the form leaves it out
                     {"é \"k\"\n", "text"}, {"3", json::array()}, {"4", 0.1}, {"10", json::object()}};
    full->names = {{"7", {{"1", "Ann"}, {"2", "\"Bo\"\n"}}}, {"8", {}}};
    full->older = "older";
    full->rate = 2.5;
    full->images = {TableImage::create()};
    full->images[0]->url = "u\\v";
    full->doubled = 21;
    full->unsaved = 5;
    // Copied before the note is set, so the two stores differ in that field alone and the
    // expectations on the shared key below have one cause.
    auto noteWins = std::static_pointer_cast<TableStore>(full->copy());
    noteWins->note = "note";

    const std::vector<std::pair<std::string, std::shared_ptr<QBModel>>> cases = {
        {"every kind of field", kinds},
        {"a store at its defaults", TableStore::create()},
        {"a full store", full},
        {"a store whose later field under a key has a value", noteWins},
    };
    for (const auto& [what, model] : cases) {
        SCOPED_TRACE(what);
        const auto form = model->propertyJSONDictionary();
        ASSERT_TRUE(form);
        // dump() without an error handler throws on text that is not UTF-8, so the texts in these
        // cases have to be valid; mending is tested separately.
        EXPECT_EQ(model->propertyJSONDataForSaving(), form->dump());
    }
    EXPECT_EQ(json::parse(full->propertyJSONDataForSaving())["note"], "older");
    EXPECT_EQ(json::parse(noteWins->propertyJSONDataForSaving())["note"], "note");
    EXPECT_EQ(json::parse(full->propertyJSONDataForSaving())["doubled"], 42);

    // And the file reads back into fields that are written the same again.
    const auto path = platform::Sandbox::documents() / "TableStore";
    full->saveToDiskImmediatelyWithPath(path);
    const auto loaded = TableStore::modelFromDiskWithPath(path);
    EXPECT_EQ(loaded->doubled, 21);
    // Compares what the two would write and not their fields: "older" and "note" share a key, so a
    // file cannot tell which of them held the value.
    EXPECT_EQ(loaded->propertyJSONDataForSaving(), full->propertyJSONDataForSaving());
}

TEST_F(QBPropertyTableTest, AStoreWrittenFromItsFieldsMendsBadTextAndWarnsOnce) {
    struct Case {
        std::string what;
        std::function<void(TableStore&)> set;
        // False for a text that already holds U+FFFD. That is valid UTF-8, so a check that looked
        // for the replacement character in the output, and not for bad input, would warn here
        // wrongly.
        bool warns;
    };
    const std::vector<Case> cases = {
        {"a stray byte in an entry",
         [](TableStore& s) {
             s.entries["1"] = {{"name", "An\xff"}};
         },
         true},
        {"a cut sequence in an entry's key", [](TableStore& s) { s.entries["k\xe6\x96"] = 1; }, true},
        {"a bad key deep in an entry",
         [](TableStore& s) {
             s.entries["1"] = {{"x", {{"\xc3", 1}}}};
         },
         true},
        {"a bad text in a nested map", [](TableStore& s) { s.names["7"]["1"] = "x\xc3"; }, true},
        {"a bad text in a plain field", [](TableStore& s) { s.note = "\xff\xfe"; }, true},
        {"a replacement character of its own", [](TableStore& s) { s.entries["1"] = "\xEF\xBF\xBD"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::LogCapture log;
        auto store = TableStore::create();
        // A sound entry beside the bad one, to show at the end that mending leaves its neighbour
        // as it was.
        store->entries["0"] = "good";
        c.set(*store);
        // The replace handler puts U+FFFD where bytes are not UTF-8, and the writer must place it
        // in exactly the same spots.
        const auto expected = store->propertyJSONDictionary()->dump(-1, ' ', false, json::error_handler_t::replace);
        EXPECT_EQ(store->propertyJSONDataForSaving(), expected);
        // A second save of the same store must give the same text and add no second warning; the
        // count below covers both calls.
        EXPECT_EQ(store->propertyJSONDataForSaving(), expected);
        size_t warnings = 0;
        for (const auto& line : log.lines())
            warnings += line.find("not UTF-8") != std::string::npos;
        EXPECT_EQ(warnings, c.warns ? 1u : 0u) << log.text();
        EXPECT_EQ(json::parse(expected)["entries"]["0"], "good");
    }
}

// A long store goes to its file a piece at a time: the file holds the very bytes of the whole text, a bad text in a
// late piece is mended there too, and a save that cannot be finished leaves the old file.
TEST_F(QBPropertyTableTest, ALargeStoreGoesToItsFileInPiecesWithTheSameBytes) {
    testing_support::LogCapture log;
    auto store = TableStore::create();
    // The quotes and line breaks in the names need escaping and the names further down are not
    // ASCII, so a piece may end close to either and must still join up with the next.
    for (int i = 0; i < 3000; ++i)
        store->entries[std::to_string(i)] = {{"name", "Person \"" + std::to_string(i) + "\"\n"},
                                             {"url", "https://img.example/" + std::to_string(i) + ".jpg"},
                                             {"n", i}};
    store->entries["1500"] = nullptr; // left out, in the middle of a piece
    // In text order "2999" is the 2223rd of the 3000 keys: "0", then 1111 keys that begin with 1,
    // then 1111 that begin with 2, of which it is the last. The bad byte therefore comes well
    // after the first pieces have gone out.
    store->entries["2999"]["name"] = "late \xff";
    for (int i = 0; i < 2000; ++i)
        store->names["7"][std::to_string(i)] = "名 " + std::to_string(i);
    store->note = "after the maps";
    const auto expected = store->propertyJSONDictionary()->dump(-1, ' ', false, json::error_handler_t::replace);
    // Guards the test's own premise: a larger piece size or smaller entries could let the store
    // fit in a few pieces, and the rest would then show little.
    ASSERT_GT(expected.size(), 4 * QBStoredText::kPieceSize);

    const auto path = platform::Sandbox::documents() / "LargeStore";
    ASSERT_TRUE(store->savePropertyFormToPath(path));
    EXPECT_EQ(platform::readFile(path), expected);
    EXPECT_EQ(store->propertyJSONDataForSaving(), expected);
    EXPECT_EQ(json::parse(expected)["entries"]["2999"]["name"], "late \ufffd");
    size_t warnings = 0;
    for (const auto& line : log.lines())
        warnings += line.find("not UTF-8") != std::string::npos;
    // Two writes of the store, one to the file and one to a string, and still a single warning.
    EXPECT_EQ(warnings, 1u) << log.text();

    // The temporary file cannot be made: nothing is written, and the old file stays whole.
    store->note = "newer";
    // A directory under the temporary file's name keeps a file from being opened there.
    fs::create_directory(path.string() + ".tmp");
    EXPECT_FALSE(store->savePropertyFormToPath(path));
    store->saveToDiskImmediatelyWithPath(path);
    // The old text still has the earlier note, so neither of the two saves above touched the file.
    EXPECT_EQ(platform::readFile(path), expected);
}

TEST_F(QBPropertyTableTest, StoredTextHandedOnCanOnlyBeTakenBackWhileItIsHeld) {
    std::string sent;
    bool sinkWorks = true;
    QBStoredText out([&](std::string_view piece) {
        if (sinkWorks)
            sent.append(piece);
        return sinkWorks;
    });
    // Exactly one piece long, which is enough for settle() to hand the text on.
    const std::string piece(QBStoredText::kPieceSize, 'x');
    out.text() = piece;
    // A position counts from the start of the whole text, what was handed on included. That is why
    // it still equals the piece's size after settle() has emptied the held part.
    const size_t mark = out.position();
    out.text() += "taken back";
    out.takeBack(mark);
    out.settle();
    EXPECT_EQ(sent, piece);
    EXPECT_EQ(out.position(), piece.size());
    EXPECT_FALSE(out.failed());

    // Past what was handed on the text can no longer be whole.
    out.text() += "y";
    // The mark is the end of what the sink already has, so one less asks for a byte that has left.
    // The text fails for good, and finish() reports it.
    out.takeBack(mark - 1);
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.finish());

    // A failed write fails the text, and what follows is dropped, not gathered.
    sent.clear();
    QBStoredText failing([&](std::string_view piece) {
        // Records the piece before refusing it, so the test can count the calls: one piece in the
        // end means the sink was not called again after it failed.
        sent.append(piece);
        return false;
    });
    failing.text() = piece;
    failing.settle();
    failing.text() = piece;
    failing.settle();
    EXPECT_TRUE(failing.failed());
    EXPECT_EQ(sent, piece);
    EXPECT_TRUE(failing.text().empty());

    // Without a sink the whole text is held and any of it can be taken back.
    QBStoredText held;
    held.text() = piece + piece;
    // The text is twice the piece size, yet with no sink settle() leaves it in place, so taking
    // back to position 1 works and leaves a single "x".
    held.settle();
    held.takeBack(1);
    EXPECT_EQ(held.text(), "x");
    EXPECT_TRUE(held.finish());
}

} // namespace

TEST_F(QBPropertyTableTest, TextsKeptAsASaveWritesThemAreWrittenAsTheyStand) {
    const json awkward = json::parse(R"({"b\"\\\n/":"é文 \t","n":[1.5,-2,true,null,{}],"u":18446744073709551615})");
    // Set by of() when it had to replace bad bytes. A caller sets it to false beforehand, as here.
    bool mended = false;
    EXPECT_EQ(QBJsonText::of(awkward, mended).text, awkward.dump());
    EXPECT_FALSE(mended);
    // A bad byte in a value and a cut sequence in a key: both kinds of text go through the
    // mending.
    const json bad = {{"name", "An\xff"}, {"k\xe6\x96", 1}};
    const auto mendedText = QBJsonText::of(bad, mended);
    EXPECT_TRUE(mended);
    EXPECT_EQ(mendedText.text, bad.dump(-1, ' ', false, json::error_handler_t::replace));
    EXPECT_EQ(mendedText.value(), json::parse(mendedText.text));
    // Text that does not parse gives no value and does not throw, and the same holds for an empty
    // text.
    EXPECT_FALSE(QBJsonText{"{not json"}.value());
    EXPECT_FALSE(QBJsonText{}.value());

    auto store = TableTexts::create();
    store->entries = {{"1", QBJsonText::of(awkward, mended)}, {"2", QBJsonText{}}, {"3", QBJsonText{"[]"}}};
    store->note = "after";
    // An empty text is no value: its key is left out, as a null is.
    const std::string expected = json{{"entries", {{"1", awkward}, {"3", json::array()}}}, {"note", "after"}}.dump();
    EXPECT_EQ(store->propertyJSONDataForSaving(), expected);
    EXPECT_EQ(store->propertyJSONDictionary()->dump(), expected);

    // A file of any values loads as their texts and is written back the same.
    const auto path = platform::Sandbox::documents() / "TableTexts";
    ASSERT_TRUE(store->savePropertyFormToPath(path));
    EXPECT_EQ(platform::readFile(path), expected);
    const auto loaded = TableTexts::modelFromDiskWithPath(path);
    // What is loaded is the text itself, equal to what a dump of the value gives, so saving again
    // needs no rewriting.
    EXPECT_EQ(loaded->entries.at("1").text, awkward.dump());
    EXPECT_EQ(loaded->entries.count("2"), 0u);
    EXPECT_EQ(loaded->propertyJSONDataForSaving(), expected);

    testing_support::expectEveryFieldRoundTrips(TableTexts::modelClass());
}

TEST_F(QBPropertyTableTest, APropertyFormsTextLeavesOutTheKeyAskedFor) {
    auto kinds = TableKinds::create();
    qb_detail::fillSample(*kinds, 3, 0);
    auto extra = TableExtra::create();
    extra->url = "u";
    auto child = TableExtraChild::create();
    // The lone bad byte among these models, which lets the mended flag be checked at the end of
    // the loop.
    child->caption = "c \xff";
    // The last part of each case is the key to leave out. It may come from a table row or, as
    // "extra" does, from an override of the form.
    const std::vector<std::tuple<std::string, std::shared_ptr<QBModel>, std::string>> cases = {
        {"written from the fields", kinds, "text"},
        {"a class that adds a key", extra, "url"},
        {"a subclass of one that adds a key", child, "caption"},
        {"a class that adds a key, its own key left out", extra, "extra"},
    };
    for (const auto& [what, caseModel, leftOut] : cases) {
        SCOPED_TRACE(what);
        const auto& model = caseModel; // the lambda below captures it
        const auto form = *model->propertyJSONDictionary();
        auto without = form;
        without.erase(leftOut);
        const auto written = [&](std::string_view key, bool& mended) {
            // Starts with text already in place, to show that the writer appends and does not
            // overwrite.
            std::string text = "prefix ";
            EXPECT_TRUE(model->appendPropertyJSONText(text, mended, key));
            return text;
        };
        bool mended = false;
        // An empty key leaves nothing out, so this is the whole form.
        EXPECT_EQ(written({}, mended), "prefix " + form.dump(-1, ' ', false, json::error_handler_t::replace));
        EXPECT_EQ(written(leftOut, mended), "prefix " + without.dump(-1, ' ', false, json::error_handler_t::replace));
        // The same flag is passed to both calls. It must end true for the child, even though the
        // second call leaves out the very caption that needed mending, and stay false for the
        // other models.
        EXPECT_EQ(mended, model == child);
    }
    std::string text;
    bool mended = false;
    // The base has no form, so the call returns false and must leave the caller's text untouched,
    // without so much as an opening brace.
    EXPECT_FALSE(QBModel::create()->appendPropertyJSONText(text, mended));
    EXPECT_EQ(text, "");
}
