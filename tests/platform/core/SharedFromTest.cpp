/*
 * Checks that an object can hand out shared and weak pointers to itself typed as its own class,
 * although a base class carries the ownership record. It also checks that a callback built on such
 * a weak pointer neither keeps the object alive nor runs after its end.
 */
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace {

class Base : public std::enable_shared_from_this<Base> {
public:
    virtual ~Base() = default;
};

// A second base first, so the derived object does not start where its enable_shared_from_this part does.
class Other {
public:
    virtual ~Other() = default;
    int tag = 7;
};

class Derived : public Other, public Base {
public:
    std::shared_ptr<Derived> self() { return sharedFrom(this); }
    std::shared_ptr<const Derived> constSelf() const { return sharedFrom(this); }
    std::weak_ptr<Derived> weakSelf() { return weakFrom(this); }
    void add(int amount) { value += amount; }
    int value = 42;
};

// Checked at compile time: the result has the argument's class, not Base, and keeps its const.
static_assert(std::is_same_v<decltype(sharedFrom(std::declval<Derived*>())), std::shared_ptr<Derived>>);
static_assert(std::is_same_v<decltype(weakFrom(std::declval<const Derived*>())), std::weak_ptr<const Derived>>);

TEST(SharedFromTest, GivesTheOwnerTypedAsTheObjectsClass) {
    auto owner = std::make_shared<Derived>();
    auto self = owner->self();
    EXPECT_EQ(self, owner);
    EXPECT_EQ(self->value, 42);
    EXPECT_EQ(self->tag, 7);
    EXPECT_EQ(owner->constSelf(), owner);
    // Just owner and self count; the pointer constSelf returned is already gone.
    EXPECT_EQ(owner.use_count(), 2);

    auto weak = owner->weakSelf();
    EXPECT_EQ(weak.lock(), owner);
    self.reset();
    owner.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(SharedFromTest, AnObjectWithoutOwnerHasAnEmptyWeakFormAndNoSharedOne) {
    // No shared_ptr owns a local object, so there is no ownership to share.
    Derived unowned;
    EXPECT_TRUE(unowned.weakSelf().expired());
    EXPECT_THROW(unowned.self(), std::bad_weak_ptr);
}

TEST(SharedFromTest, AWeakCallOfAMemberFunctionRunsOnlyWhileTheObjectLives) {
    auto owner = std::make_shared<Derived>();
    auto add = platform::weakCall(owner->weakSelf(), &Derived::add);
    add(3);
    EXPECT_EQ(owner->value, 45);
    // The callback holds no owner of its own.
    EXPECT_EQ(owner.use_count(), 1);
    owner.reset();
    // The object is destroyed, so this call must do nothing; running add would write to freed
    // memory.
    add(3);
}

} // namespace
