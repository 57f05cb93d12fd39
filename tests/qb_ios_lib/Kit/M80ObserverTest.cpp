/*
 * Checks observers that watch one key of an observable object and hand each change to a block. The
 * block's shape decides the observer's type: 0 takes no arguments, 1 takes the old and new values,
 * and 2 takes the whole change record. Creating an observer registers it and destroying it
 * unregisters it, so each test keeps the returned pointer for as long as it wants notices. The
 * object is held weakly and may go first.
 */
#include "Funtion/Kit/M80Observer.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

using nlohmann::json;
using platform::KeyValueChange;
using platform::KeyValueObservable;

namespace {

using Value = std::optional<json>;

TEST(M80ObserverTest, PlainObserverIsCalledOnEveryChange) {
    auto object = std::make_shared<KeyValueObservable>();
    int calls = 0;
    auto observer = M80Observer::observer(object, "title", [&] { ++calls; });
    EXPECT_EQ(observer->type(), 0u);
    object->setValueForKey(json("a"), "title");
    // Setting an equal value still counts as a change, while setting another key does not, so
    // three calls to the setter give two notices.
    object->setValueForKey(json("a"), "title");
    object->setValueForKey(json(1), "other");
    EXPECT_EQ(calls, 2);
}

TEST(M80ObserverTest, OldAndNewObserverGetsNothingForAValueThatWasAbsent) {
    auto object = std::make_shared<KeyValueObservable>();
    std::vector<std::pair<Value, Value>> seen;
    auto observer =
        M80Observer::observer(object, "count", [&](const Value& o, const Value& n) { seen.emplace_back(o, n); });
    EXPECT_EQ(observer->type(), 1u);
    object->setValueForKey(json(1), "count");
    object->setValueForKey(json(2), "count");
    // Setting nullopt removes the value. The three notices then read nothing to 1, 1 to 2, and 2
    // to nothing, so absence shows as an empty optional on either side.
    object->setValueForKey(std::nullopt, "count");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(Value(), Value(json(1))));
    EXPECT_EQ(seen[1], std::make_pair(Value(json(1)), Value(json(2))));
    EXPECT_EQ(seen[2], std::make_pair(Value(json(2)), Value()));
}

TEST(M80ObserverTest, ChangeObserverRegistersWithTheCallersOptions) {
    auto object = std::make_shared<KeyValueObservable>();
    object->setValueForKey(json("before"), "state");
    std::vector<KeyValueChange> seen;
    // The initial option makes the block run before this call returns, so seen must already exist
    // and must not depend on the observer variable being assigned.
    auto observer = M80Observer::observer(
        object, "state", platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionInitial,
        [&](const KeyValueChange& change) { seen.push_back(change); });
    EXPECT_EQ(observer->type(), 2u);
    ASSERT_EQ(seen.size(), 1u); // the initial notice, during creation
    EXPECT_EQ(seen[0].newValue, Value(json("before")));
    object->setValueForKey(json("after"), "state");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].newValue, Value(json("after")));
    EXPECT_EQ(seen[1].oldValue, Value()); // not asked for
}

TEST(M80ObserverTest, DestroyingTheObserverUnregistersIt) {
    auto object = std::make_shared<KeyValueObservable>();
    int calls = 0;
    auto observer = M80Observer::observer(object, "title", [&] { ++calls; });
    EXPECT_EQ(object->observationCount(), 1u);
    // Dropping the last reference ends the registration at once, so the later change finds nobody
    // to call.
    observer.reset();
    EXPECT_EQ(object->observationCount(), 0u);
    object->setValueForKey(json("x"), "title");
    EXPECT_EQ(calls, 0);
}

TEST(M80ObserverTest, ObserverOutlivingItsObjectEndsQuietly) {
    auto object = std::make_shared<KeyValueObservable>();
    auto observer = M80Observer::observer(object, "title", [] {});
    // The observer does not keep its object alive. Its own destruction afterwards has to cope with
    // having nothing left to unregister from.
    object.reset();
    EXPECT_EQ(observer->observeObject(), nullptr);
    observer.reset();
}

TEST(M80ObserverTest, MismatchedOrMissingBlockDoesNothing) {
    auto object = std::make_shared<KeyValueObservable>();
    int calls = 0;
    // A type whose block shape does not match, an unknown type and an empty block are all silent.
    M80Observer wrongShape(object, "k", M80Observer::AnyBlock(M80Observer::Block([&] { ++calls; })), 0, 1);
    M80Observer unknownType(object, "k", M80Observer::AnyBlock(M80Observer::Block([&] { ++calls; })), 0, 7);
    M80Observer empty(object, "k", M80Observer::AnyBlock(M80Observer::Block()), 0, 0);
    object->setValueForKey(json(1), "k");
    EXPECT_EQ(calls, 0);
}

TEST(M80ObserverTest, BlockMayEndItsOwnObserver) {
    auto object = std::make_shared<KeyValueObservable>();
    int calls = 0;
    std::shared_ptr<M80Observer> observer;
    // The variable is declared first so that the block can capture it by reference and reset it.
    // That destroys the observer in the middle of its own notice, so the delivery must survive
    // losing it. The second change finds no registration and the count stays at 1.
    observer = M80Observer::observer(object, "k", [&] {
        ++calls;
        observer.reset();
    });
    object->setValueForKey(json(1), "k");
    object->setValueForKey(json(2), "k");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(object->observationCount(), 0u);
}

} // namespace
