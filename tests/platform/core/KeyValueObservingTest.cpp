/*
 * Checks key-value observing: what the options put into a notice, key paths, fields of a subclass,
 * removal, and observers that end early. A recorder is registered on an observable, a key is set,
 * and the recorder's lists then show which notices came and what they carried. Notices arrive
 * within the call that causes them, so the lists are read straight afterwards without waiting.
 * Values are optionals, which keeps "no value" apart from any JSON value, null included.
 */
#include "platform/KeyValueObserving.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using platform::KeyValueChange;
using platform::KeyValueObservable;
using platform::KeyValueObserver;

namespace {

using Value = std::optional<json>;

// The three lists grow together, so the same index in each describes the same notice.
struct Recorder : KeyValueObserver {
    void observeValueForKeyPath(const std::string& keyPath, KeyValueObservable*, const KeyValueChange& change,
                                void* context) override {
        paths.push_back(keyPath);
        changes.push_back(change);
        contexts.push_back(context);
        // Comes last, so the notice is already recorded when the hook acts, for instance by ending
        // another observer.
        if (onChange)
            onChange();
    }
    std::vector<std::string> paths;
    std::vector<KeyValueChange> changes;
    std::vector<void*> contexts;
    std::function<void()> onChange;
};

// A subclass keeping its key in a field of its own.
struct Player : KeyValueObservable {
    // Answers "rate" from the field and leaves other keys to the base class. Without this override
    // the base class would not know the value that setRate stores.
    std::optional<json> valueForKey(const std::string& key) const override {
        if (key == "rate")
            return json(rate);
        return KeyValueObservable::valueForKey(key);
    }
    void setRate(double value) {
        // The field has to change between the two calls: the old value can be read only before the
        // store and the new one only after it.
        willChange("rate");
        rate = value;
        didChange("rate");
    }
    double rate = 0;
};

TEST(KeyValueObservingTest, OptionsDecideWhatAChangeCarries) {
    using namespace platform;
    struct Case {
        unsigned options;
        std::vector<std::pair<bool, Value>> priorAndOld; // per notice: prior flag, old value
        Value lastNew;
    };
    // With no options a notice still comes, but empty. Prior adds a notice ahead of the change, so
    // setting 2 over 1 gives two notices, both with the old value 1 and, without New, neither with
    // the 2.
    const Case cases[] = {
        {0, {{false, Value()}}, Value()},
        {KeyValueObservingOptionNew, {{false, Value()}}, Value(json(2))},
        {KeyValueObservingOptionOld, {{false, Value(json(1))}}, Value()},
        {KeyValueObservingOptionOld | KeyValueObservingOptionPrior,
         {{true, Value(json(1))}, {false, Value(json(1))}},
         Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        KeyValueObservable object;
        // Set before the observer is added, so it supplies the old value without being recorded.
        object.setValueForKey(json(1), "n");
        Recorder recorder;
        object.addObserver(recorder, "n", c.options);
        object.setValueForKey(json(2), "n");
        // An ASSERT, because the loop below indexes the recorded changes by the expected count.
        ASSERT_EQ(recorder.changes.size(), c.priorAndOld.size());
        for (size_t i = 0; i < c.priorAndOld.size(); ++i) {
            EXPECT_EQ(recorder.changes[i].isPrior, c.priorAndOld[i].first);
            EXPECT_EQ(recorder.changes[i].oldValue, c.priorAndOld[i].second);
        }
        EXPECT_EQ(recorder.changes.back().newValue, c.lastNew);
        object.removeObserver(recorder, "n");
    }
}

TEST(KeyValueObservingTest, InitialNoticeCarriesOnlyTheNewValue) {
    KeyValueObservable object;
    object.setValueForKey(json("x"), "k");
    Recorder recorder;
    // Registering alone brings the notice, as no value is set afterwards. Old is asked for too but
    // stays empty, since nothing has been replaced yet.
    object.addObserver(recorder, "k",
                       platform::KeyValueObservingOptionInitial | platform::KeyValueObservingOptionNew |
                           platform::KeyValueObservingOptionOld);
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].newValue, Value(json("x")));
    EXPECT_EQ(recorder.changes[0].oldValue, Value());
    object.removeObserver(recorder, "k");
}

TEST(KeyValueObservingTest, KeyPathReachesIntoTheValueOfItsFirstKey) {
    KeyValueObservable object;
    Recorder recorder;
    object.addObserver(recorder, "frame.size.width",
                       platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld);
    // There was no frame before, so the path had no old value; the new one is 10.
    object.setValueForKey(json{{"size", {{"width", 10}}}}, "frame");
    // Now size is a number and has no width, so the path ends in nothing: the old value is 10 and
    // the new one is absent.
    object.setValueForKey(json{{"size", 3}}, "frame");
    ASSERT_EQ(recorder.changes.size(), 2u);
    EXPECT_EQ(recorder.paths[0], "frame.size.width");
    EXPECT_EQ(recorder.changes[0].oldValue, Value());
    EXPECT_EQ(recorder.changes[0].newValue, Value(json(10)));
    EXPECT_EQ(recorder.changes[1].oldValue, Value(json(10)));
    EXPECT_EQ(recorder.changes[1].newValue, Value());
    // A path that stops at the number itself still finds it.
    EXPECT_EQ(object.valueForKeyPath("frame.size"), Value(json(3)));
    object.removeObserver(recorder, "frame.size.width");
}

TEST(KeyValueObservingTest, SubclassPostsChangesOfItsOwnFields) {
    Player player;
    Recorder recorder;
    player.addObserver(recorder, "rate", platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld);
    // The field starts at 0, so the notice has to carry 0.0 as old and 1.5 as new, both read
    // through the override.
    player.setRate(1.5);
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].oldValue, Value(json(0.0)));
    EXPECT_EQ(recorder.changes[0].newValue, Value(json(1.5)));
    player.removeObserver(recorder, "rate");
}

TEST(KeyValueObservingTest, RemovalTakesOneRegistrationAndHonoursContext) {
    KeyValueObservable object;
    Recorder recorder;
    // Only the addresses matter, as contexts that tell two otherwise equal registrations apart.
    int first = 0, second = 0;
    object.addObserver(recorder, "k", 0, &first);
    object.addObserver(recorder, "k", 0, &second);
    // With a context given, only the registration made with it goes, so the next change reaches
    // the second one alone.
    object.removeObserver(recorder, "k", &first);
    object.setValueForKey(json(1), "k");
    EXPECT_EQ(recorder.contexts, std::vector<void*>{&second});
    // Without a context, the registration left over is taken although it was made with one.
    object.removeObserver(recorder, "k");
    object.removeObserver(recorder, "k"); // nothing left: no effect
    object.setValueForKey(json(2), "k");
    EXPECT_EQ(recorder.contexts.size(), 1u);
    EXPECT_EQ(object.observationCount(), 0u);
}

TEST(KeyValueObservingTest, ObserverThatEndedWithoutUnregisteringIsNeverCalled) {
    KeyValueObservable object;
    Recorder killer;
    auto doomed = std::make_unique<Recorder>();
    // Kept outside the doomed recorder, whose own lists are gone when the result is checked.
    int doomedCalls = 0;
    doomed->onChange = [&] { ++doomedCalls; };
    killer.onChange = [&] { doomed.reset(); };
    // Registered first so that it is called first and ends the other observer before that one's
    // turn in the same change.
    object.addObserver(killer, "k", 0);
    object.addObserver(*doomed, "k", 0);
    object.setValueForKey(json(1), "k"); // ended during the same change
    // The hook runs again here, but resetting the empty pointer does nothing.
    object.setValueForKey(json(2), "k"); // ended before the change
    EXPECT_EQ(killer.changes.size(), 2u);
    EXPECT_EQ(doomedCalls, 0);
    // The registration of the ended observer has been dropped, although nobody removed it.
    EXPECT_EQ(object.observationCount(), 1u);
    object.removeObserver(killer, "k");
}

} // namespace
