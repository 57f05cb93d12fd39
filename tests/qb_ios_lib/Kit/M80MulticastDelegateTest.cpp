/*
 * Checks how a multicast delegate list passes one call to several weakly held receivers. Each test
 * adds Watcher objects, then forwards a selector name together with a callable. The list asks each
 * living delegate whether it answers that name and runs the callable on those that do, in the
 * order they were added. Delivery is read from a log the receivers append to, so both the order
 * and the absentees show. The tests keep the strong references themselves, and dropping one is how
 * a delegate goes away.
 */
#include "Funtion/Kit/M80MulticastDelegate.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct Watcher : platform::Responder {
    virtual void ping(std::vector<std::string>& log) = 0;
    virtual int score() = 0;
};

struct NamedWatcher : Watcher {
    // The names in unanswered are the selectors this watcher refuses. The default empty set makes
    // it answer everything.
    NamedWatcher(std::string name, std::set<std::string> unanswered = {})
        : name(std::move(name)), unanswered(std::move(unanswered)) {}
    void ping(std::vector<std::string>& log) override {
        // The name is logged before the hook runs, so a watcher that changes the list from inside
        // its own ping still appears in the log.
        log.push_back(name);
        if (onPing)
            onPing();
    }
    int score() override { return static_cast<int>(name.size()); }
    bool respondsToSelector(std::string_view selector) const override {
        return !unanswered.count(std::string(selector));
    }
    std::string name;
    std::set<std::string> unanswered;
    std::function<void()> onPing;
};

using Multicast = M80MulticastDelegate<Watcher>;

std::vector<std::string> pingAll(Multicast& multicast) {
    std::vector<std::string> log;
    multicast.forward("ping:", [&](Watcher& w) { w.ping(log); });
    return log;
}

TEST(M80MulticastDelegateTest, AddingAgainMovesTheDelegateToTheEnd) {
    Multicast multicast;
    auto a = std::make_shared<NamedWatcher>("a");
    auto b = std::make_shared<NamedWatcher>("b");
    multicast.addDelegate(a);
    multicast.addDelegate(b);
    multicast.addDelegate(a);
    EXPECT_EQ(multicast.count(), 2u);
    EXPECT_EQ(pingAll(multicast), (std::vector<std::string>{"b", "a"}));
}

// Each delegate refuses a different selector, so the answering subset is worked out per name
// rather than once per delegate.
TEST(M80MulticastDelegateTest, ForwardsOnlyToDelegatesThatAnswer) {
    Multicast multicast;
    auto a = std::make_shared<NamedWatcher>("a", std::set<std::string>{"ping:"});
    auto bb = std::make_shared<NamedWatcher>("bb");
    auto ccc = std::make_shared<NamedWatcher>("ccc", std::set<std::string>{"score"});
    for (auto& d : {a, bb, ccc})
        multicast.addDelegate(d);
    EXPECT_EQ(pingAll(multicast), (std::vector<std::string>{"bb", "ccc"}));
    EXPECT_EQ(multicast.countForSelector("ping:"), 2u);
    EXPECT_EQ(multicast.countForSelector("score"), 2u);
    EXPECT_TRUE(multicast.hasDelegateThatRespondsToSelector("score"));
    // A result comes from the last delegate that answered.
    EXPECT_EQ(multicast.forward("score", [](Watcher& w) { return w.score(); }), 2);
}

TEST(M80MulticastDelegateTest, NobodyAnsweringDoesNothingAndYieldsZero) {
    Multicast empty;
    EXPECT_TRUE(pingAll(empty).empty());
    EXPECT_EQ(empty.forward("score", [](Watcher& w) { return w.score(); }), 0);

    Multicast deaf;
    auto a = std::make_shared<NamedWatcher>("a", std::set<std::string>{"ping:", "score"});
    deaf.addDelegate(a);
    EXPECT_TRUE(pingAll(deaf).empty());
    EXPECT_EQ(deaf.forward("score", [](Watcher& w) { return w.score(); }), 0);
    EXPECT_FALSE(deaf.hasDelegateThatRespondsToSelector("score"));
}

TEST(M80MulticastDelegateTest, GoneDelegatesAreCountedUntilTheNextForward) {
    Multicast multicast;
    auto keep = std::make_shared<NamedWatcher>("keep");
    multicast.addDelegate(keep);
    {
        auto gone = std::make_shared<NamedWatcher>("gone");
        multicast.addDelegate(gone);
    }
    // Counting nodes does not look at whether their delegates live, but counting for a selector
    // does, which is why the same list gives 2 and then 1. The forward that follows drops the dead
    // node.
    EXPECT_EQ(multicast.count(), 2u);
    EXPECT_EQ(multicast.countForSelector("ping:"), 1u);
    EXPECT_EQ(pingAll(multicast), std::vector<std::string>{"keep"});
    EXPECT_EQ(multicast.count(), 1u);
}

TEST(M80MulticastDelegateTest, RemovalIsByIdentityAndRemovingNothingPurgesGone) {
    Multicast multicast;
    auto a = std::make_shared<NamedWatcher>("same");
    auto twin = std::make_shared<NamedWatcher>("same");
    multicast.addDelegate(a);
    multicast.addDelegate(twin);
    {
        auto gone = std::make_shared<NamedWatcher>("gone");
        multicast.addDelegate(gone);
    }
    // Both watchers carry the name "same", so only a comparison by pointer can remove a and leave
    // twin.
    multicast.removeDelegate(a);
    EXPECT_EQ(multicast.count(), 2u); // twin and the gone node
    // An empty pointer matches no living delegate, yet the call still clears out the node whose
    // delegate has died, taking the count from 2 to 1.
    multicast.removeDelegate(std::shared_ptr<Watcher>());
    EXPECT_EQ(multicast.count(), 1u);
    EXPECT_EQ(multicast.delegateNodes().front()->nodeDelegate(), twin);
    multicast.removeAllDelegates();
    EXPECT_EQ(multicast.count(), 0u);
}

TEST(M80MulticastDelegateTest, ChangesFromInsideAForwardTakeEffectNextTime) {
    Multicast multicast;
    auto a = std::make_shared<NamedWatcher>("a");
    auto b = std::make_shared<NamedWatcher>("b");
    auto c = std::make_shared<NamedWatcher>("c");
    multicast.addDelegate(a);
    multicast.addDelegate(b);
    // This hook edits the list while it is being walked. The running forward still reaches b,
    // which was just removed, and does not reach c, which was just added.
    a->onPing = [&] {
        multicast.removeDelegate(b);
        multicast.addDelegate(c);
    };
    EXPECT_EQ(pingAll(multicast), (std::vector<std::string>{"a", "b"}));
    a->onPing = nullptr;
    EXPECT_EQ(pingAll(multicast), (std::vector<std::string>{"a", "c"}));
}

TEST(M80MulticastDelegateTest, DelegateDestroyedDuringAForwardIsSkippedAndPurged) {
    Multicast multicast;
    auto a = std::make_shared<NamedWatcher>("a");
    auto b = std::make_shared<NamedWatcher>("b");
    multicast.addDelegate(a);
    multicast.addDelegate(b);
    // The test holds the only strong reference to b, so it dies between the two deliveries. A
    // forward that kept its receivers alive while walking would log b as well. The count of 1
    // afterwards shows that the same forward also purges the node.
    a->onPing = [&] { b.reset(); };
    EXPECT_EQ(pingAll(multicast), std::vector<std::string>{"a"});
    EXPECT_EQ(multicast.count(), 1u);
}

TEST(M80DelegateNodeTest, HoldsItsDelegateWeakly) {
    auto a = std::make_shared<NamedWatcher>("a");
    auto node = M80DelegateNode<Watcher>::node(a);
    EXPECT_EQ(node->nodeDelegate(), a);
    a.reset();
    EXPECT_EQ(node->nodeDelegate(), nullptr);
    EXPECT_TRUE(node->isGone());
}

} // namespace
