/*
 * Checks three kinds of list that do not keep their members alive. The weak array holds boxes,
 * compares by identity and sweeps out empty boxes only during certain operations. The delegate
 * array forwards a named call to its living members that answer it. The unretained array allows
 * duplicates and uses the members' own equality where the type has one. The tests let members die
 * by ending the scope of the only strong reference.
 */
#include "Funtion/Kit/QBLWeakArray.h"
#include "Funtion/Kit/QBLDelegateArray.h"
#include "Funtion/Kit/Unretain.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Item {
    int id;
};

TEST(QBLWeakObjectTest, EqualityIsIdentityAndEmptyBoxesAreEqual) {
    auto a = std::make_shared<Item>(Item{1});
    auto twin = std::make_shared<Item>(Item{1});
    auto box = QBLWeakObject<Item>::weakObjectWithObject(a);
    EXPECT_TRUE(box.isEqual(QBLWeakObject<Item>(a)));
    EXPECT_FALSE(box.isEqual(QBLWeakObject<Item>(twin)));
    EXPECT_FALSE(box.isEqual(QBLWeakObject<Item>()));

    // The temporary pointer is the object's only owner and dies at the end of this statement, so
    // the box is already empty on the next line.
    auto gone = QBLWeakObject<Item>(std::make_shared<Item>(Item{2}));
    EXPECT_EQ(gone.object(), nullptr);
    EXPECT_TRUE(gone.isEqual(QBLWeakObject<Item>()));

    box.setObject(twin);
    EXPECT_EQ(box.object(), twin);
}

TEST(QBLWeakArrayTest, AddingTwiceKeepsOneEntryInOrder) {
    auto list = QBLWeakArray<Item>::array();
    auto a = std::make_shared<Item>(Item{1});
    auto b = std::make_shared<Item>(Item{2});
    list.addObject(a);
    list.addObject(b);
    list.addObject(a);
    // Adding null is ignored and leaves no box behind.
    list.addObject(nullptr);
    EXPECT_EQ(list.allObjects(), (std::vector<std::shared_ptr<Item>>{a, b}));
    EXPECT_EQ(list.boxCount(), 2u);
}

TEST(QBLWeakArrayTest, EveryCleaningOperationDropsEmptyBoxes) {
    auto keep = std::make_shared<Item>(Item{0});
    auto extra = std::make_shared<Item>(Item{7});
    auto stranger = std::make_shared<Item>(Item{9});
    struct Case {
        const char* name;
        std::function<void(QBLWeakArray<Item>&)> operate;
        std::vector<std::shared_ptr<Item>> after;
    };
    // Each case runs one operation on a list holding a dead box and the living keep. Note that
    // clear drops only the dead box and does not empty the list.
    const Case cases[] = {
        {"allObjects", [](QBLWeakArray<Item>& l) { (void)l.allObjects(); }, {keep}},
        {"clear", [](QBLWeakArray<Item>& l) { l.clear(); }, {keep}},
        {"removeObject of a stranger", [&](QBLWeakArray<Item>& l) { l.removeObject(stranger); }, {keep}},
        {"removeObject of a member", [&](QBLWeakArray<Item>& l) { l.removeObject(keep); }, {}},
        {"addObject", [&](QBLWeakArray<Item>& l) { l.addObject(extra); }, {keep, extra}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBLWeakArray<Item> list;
        {
            auto doomed = std::make_shared<Item>(Item{1});
            list.addObject(doomed);
            list.addObject(keep);
        }
        // The box count includes boxes whose object has died, which makes it the way to see
        // whether a sweep has happened.
        EXPECT_EQ(list.boxCount(), 2u); // the dead box waits for a cleaning
        c.operate(list);
        // The box count must be read before allObjects, because allObjects sweeps too and would
        // hide an operation that had left the dead box in place.
        EXPECT_EQ(list.boxCount(), c.after.size());
        EXPECT_EQ(list.allObjects(), c.after);
    }
}

TEST(QBLWeakArrayTest, AddingAPresentObjectChangesNothing) {
    QBLWeakArray<Item> list;
    auto keep = std::make_shared<Item>(Item{0});
    list.addObject(keep);
    // This object dies as soon as the statement ends and leaves an empty box. Adding keep again
    // finds it already present and stops there without sweeping, so both boxes remain. Adding a
    // new object would have swept.
    list.addObject(std::make_shared<Item>(Item{1}));
    list.addObject(keep);
    EXPECT_EQ(list.boxCount(), 2u);
}

struct ArrayListener : platform::Responder {
    explicit ArrayListener(bool answers) : answers(answers) {}
    virtual void listChanged(int value) = 0;
    // Only "listChanged:" can be refused; other selectors are answered whatever the flag says.
    bool respondsToSelector(std::string_view selector) const override { return answers || selector != "listChanged:"; }
    bool answers;
};

struct RecordingListener : ArrayListener {
    using ArrayListener::ArrayListener;
    void listChanged(int value) override { received.push_back(value); }
    std::vector<int> received;
};

TEST(QBLDelegateArrayTest, ForwardsOnlyToLiveDelegatesThatAnswerInOrder) {
    auto delegates = QBLDelegateArray<ArrayListener>::arrayWithProtocol();
    auto silent1 = std::make_shared<RecordingListener>(false);
    auto answering = std::make_shared<RecordingListener>(true);
    auto silent2 = std::make_shared<RecordingListener>(false);
    delegates->addDelegate(silent1);
    delegates->addDelegate(answering);
    delegates->addDelegate(silent2);
    // Adding a delegate a second time must not make it hear twice, so a single 5 is expected
    // below.
    delegates->addDelegate(answering);

    delegates->forward("listChanged:", [](ArrayListener& l) { l.listChanged(5); });
    EXPECT_EQ(answering->received, std::vector<int>{5});
    EXPECT_TRUE(silent1->received.empty());
    EXPECT_TRUE(silent2->received.empty());

    // A gone delegate is skipped; a removed one no longer hears.
    auto second = std::make_shared<RecordingListener>(true);
    delegates->addDelegate(second);
    {
        auto gone = std::make_shared<RecordingListener>(true);
        delegates->addDelegate(gone);
    }
    delegates->removeDelegate(answering);
    delegates->forward("listChanged:", [](ArrayListener& l) { l.listChanged(6); });
    EXPECT_EQ(answering->received, std::vector<int>{5});
    EXPECT_EQ(second->received, std::vector<int>{6});
}

TEST(QBLDelegateArrayTest, ChangesFromInsideACallCountFromTheNextCall) {
    QBLDelegateArray<ArrayListener> delegates;
    auto late = std::make_shared<RecordingListener>(true);
    // This listener adds another one to the same list while that list is calling it. It holds the
    // list by reference, so the list has to outlive any call made to it.
    struct Adder : RecordingListener {
        Adder(QBLDelegateArray<ArrayListener>& list, std::shared_ptr<ArrayListener> other)
            : RecordingListener(true), list(list), other(std::move(other)) {}
        void listChanged(int value) override {
            RecordingListener::listChanged(value);
            list.addDelegate(other);
        }
        QBLDelegateArray<ArrayListener>& list;
        std::shared_ptr<ArrayListener> other;
    };
    auto adder = std::make_shared<Adder>(delegates, late);
    delegates.addDelegate(adder);
    delegates.forward("listChanged:", [](ArrayListener& l) { l.listChanged(1); });
    EXPECT_TRUE(late->received.empty());
    // The listener added during the first call is now reached, and it hears 2 but never the
    // earlier 1. Being added again during this call does not give it a second 2.
    delegates.forward("listChanged:", [](ArrayListener& l) { l.listChanged(2); });
    EXPECT_EQ(late->received, std::vector<int>{2});
}

struct Tag {
    std::string name;
    // Two tags with the same name are equal even as separate objects, which is what sets this type
    // apart from Item in the tests below.
    bool operator==(const Tag& other) const { return name == other.name; }
};

TEST(UnretainedArrayTest, RemovalAndMembershipUseTheMembersOwnEquality) {
    auto list = unretainedArray<Tag>();
    auto a = std::make_shared<Tag>(Tag{"a"});
    auto a2 = std::make_shared<Tag>(Tag{"a"});
    auto b = std::make_shared<Tag>(Tag{"b"});
    list.addObject(a);
    list.addObject(b);
    list.addObject(a2);
    list.addObject(a); // duplicates are allowed
    EXPECT_EQ(list.count(), 4u);
    EXPECT_TRUE(list.containsObject(Tag{"a"}));

    // Removal takes every equal member and not just the first. Of a, b, a2 and a, the three named
    // "a" go and b is left, although the argument is a temporary that was never in the list.
    list.removeObject(Tag{"a"});
    EXPECT_EQ(list.allObjects(), std::vector<std::shared_ptr<Tag>>{b});
    EXPECT_FALSE(list.containsObject(*a));
}

TEST(UnretainedArrayTest, MemberDestroyedWhileListedIsSkippedNotDereferenced) {
    UnretainedArray<Tag> list;
    auto keep = std::make_shared<Tag>(Tag{"keep"});
    {
        auto doomed = std::make_shared<Tag>(Tag{"doomed"});
        list.addObject(doomed);
        list.addObject(keep);
    }
    // Under the address sanitizer a dangling read here would abort the test.
    EXPECT_FALSE(list.containsObject(Tag{"doomed"}));
    // The member that died was added first, so the search and the listing both have to pass over
    // it to reach keep.
    EXPECT_EQ(list.allObjects(), std::vector<std::shared_ptr<Tag>>{keep});
    EXPECT_EQ(list.count(), 1u);
    list.removeObject(Tag{"keep"});
    EXPECT_EQ(list.count(), 0u);
}

TEST(UnretainedArrayTest, TypesWithoutEqualityCompareByIdentity) {
    UnretainedArray<Item> list;
    auto a = std::make_shared<Item>(Item{1});
    auto twin = std::make_shared<Item>(Item{1});
    list.addObject(a);
    list.addObject(twin);
    // Item has no equality operator, so the address of the argument decides. Passing the listed
    // object itself matches twin only, and a fresh Item with the same id would match nothing.
    list.removeObject(*twin);
    EXPECT_EQ(list.allObjects(), std::vector<std::shared_ptr<Item>>{a});
}

} // namespace
