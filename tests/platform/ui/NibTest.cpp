/*
 * Registers builder functions under nib, view class and storyboard names, then loads them by name
 * and checks the objects that come back. A nib builder runs during the load: it creates views,
 * connects them to the owner through the context and returns the top-level objects, after which
 * awakeFromNib is called on the views. The helper types record that moment, AwakeView by logging
 * its name and PanelOwner by exposing the members its outlets fill. Unknown names are expected to
 * yield false, null or an empty list.
 */
#include "ui/Nib.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"
#include "ui/ViewController.h"

#include "platform/SharedInstances.h"
#include "support/PlatformTest.h"

#include <string>
#include <vector>

namespace {

using namespace ui;

class NibTest : public testing_support::PlatformTest {};

// Records the order of awakeFromNib calls and what the owner held at that moment.
struct AwakeLog {
    // Names are in call order, so one comparison covers both how many views woke and in what
    // sequence.
    std::vector<std::string> order;
};

// Counts and logs its own awakeFromNib, then runs an optional callback. The log is a plain
// pointer, so the AwakeLog must outlive every load that wakes such a view.
class AwakeView : public View {
public:
    AwakeView(std::string name, AwakeLog* log) : name_(std::move(name)), log_(log) {}
    void awakeFromNib() override {
        ++awakeCount;
        log_->order.push_back(name_);
        // Runs after the name is logged, so anything the callback creates comes later than this
        // view's own entry.
        if (onAwake)
            onAwake();
    }
    int awakeCount = 0;
    std::function<void()> onAwake;

private:
    std::string name_;
    AwakeLog* log_;
};

// A pop-up-like owner with named outlets, a constraint outlet, a collection and an action.
class PanelOwner : public NibOwner {
public:
    // Ties each name a builder may use to a member of this object. The names are matched as
    // strings at load time, so a renamed binding makes connectOutlet return false instead of
    // failing to compile.
    PanelOwner() {
        bindOutlet("titleLabel", titleLabel);
        bindOutlet("okButton", okButton);
        bindOutlet("titleLabelBottomGapCt", titleLabelBottomGapCt);
        bindOutletCollection("titleWidthCts", titleWidthCts);
        // Captures this, so the handler is meaningful only while the owner lives. The test on
        // wired actions checks what happens to a tap after that.
        bindAction("onOkButton", [this](Control& sender) {
            ++okTaps;
            lastSender = &sender;
        });
    }
    std::shared_ptr<Label> titleLabel;
    // Weak, unlike the label: the button is kept alive by its superview, and a test that needs it
    // longer has to lock it.
    std::weak_ptr<Button> okButton;
    std::shared_ptr<LayoutConstraint> titleLabelBottomGapCt;
    std::vector<std::shared_ptr<LayoutConstraint>> titleWidthCts;
    int okTaps = 0;
    // Kept only to compare identity with the tapped button; it owns nothing.
    Control* lastSender = nullptr;
};

// Registers a nib whose builder runs later, once per load. The log is captured by reference and
// the two out-parameters as pointers, so the caller's locals must still exist when "PanelView" is
// loaded.
void registerPanel(AwakeLog& log, PanelOwner** seenOwner, bool* outletsSeenAtAwake) {
    Nib::registerNib("PanelView", [&log, seenOwner, outletsSeenAtAwake](NibContext& ctx) {
        auto panel = std::make_shared<AwakeView>("panel", &log);
        auto title = std::make_shared<Label>();
        auto ok = std::make_shared<Button>();
        panel->addSubview(title);
        panel->addSubview(ok);
        title->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Reads as: the button's top equals the label's bottom times 1 plus 12.
        auto gap = LayoutConstraint::constraintWithItem(ok, LayoutAttribute::Top, LayoutRelation::Equal, title,
                                                        LayoutAttribute::Bottom, 1, 12);
        // A width with no second item is a fixed size, so the constant is the width itself: 80
        // here, 60 for the button.
        auto width1 = LayoutConstraint::constraintWithItem(title, LayoutAttribute::Width, LayoutRelation::Equal,
                                                           nullptr, LayoutAttribute::NotAnAttribute, 1, 80);
        auto width2 = LayoutConstraint::constraintWithItem(ok, LayoutAttribute::Width, LayoutRelation::Equal, nullptr,
                                                           LayoutAttribute::NotAnAttribute, 1, 60);
        LayoutConstraint::activateConstraints({gap, width1, width2});
        ctx.connectOutlet("titleLabel", title);
        ctx.connectOutlet("okButton", ok);
        ctx.connectOutlet("titleLabelBottomGapCt", gap);
        // Connecting twice under a collection's name appends instead of replacing, so index 0
        // holds the 80 constraint and index 1 the 60 one.
        ctx.connectOutlet("titleWidthCts", width1);
        ctx.connectOutlet("titleWidthCts", width2);
        ctx.connectAction(*ok, ControlEventTouchUpInside, "onOkButton");
        *seenOwner = dynamic_cast<PanelOwner*>(ctx.owner());
        // Only stored here; it runs when the panel wakes. The flag therefore turns true only if
        // every connection was in place by then, and an owner of another type, a null after the
        // cast, makes it false.
        panel->onAwake = [outletsSeenAtAwake, owner = *seenOwner] {
            *outletsSeenAtAwake = owner && owner->titleLabel && !owner->okButton.expired() &&
                                  owner->titleLabelBottomGapCt && owner->titleWidthCts.size() == 2;
        };
        // Just the panel is top-level. The label and the button are reached as its subviews, which
        // is why the load returns one object.
        return std::vector<ViewRef>{panel};
    });
}

TEST_F(NibTest, OutletsAndConstraintOutletsAreConnectedBeforeAwakeFromNib) {
    AwakeLog log;
    PanelOwner* seenOwner = nullptr;
    bool outletsSeenAtAwake = false;
    registerPanel(log, &seenOwner, &outletsSeenAtAwake);
    ASSERT_TRUE(Nib::hasNib("PanelView"));

    PanelOwner owner;
    auto objects = Nib::loadNibNamed("PanelView", &owner);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(seenOwner, &owner);
    EXPECT_TRUE(outletsSeenAtAwake);
    EXPECT_EQ(owner.titleLabel->superview(), objects[0]);
    EXPECT_EQ(owner.titleLabelBottomGapCt->constant(), 12);
    EXPECT_EQ(owner.titleWidthCts[0]->constant(), 80);
    EXPECT_EQ(owner.titleWidthCts[1]->constant(), 60);
    // The label and button are not AwakeViews, so they leave no entry.
    EXPECT_EQ(log.order, (std::vector<std::string>{"panel"}));
}

TEST_F(NibTest, ActionsWiredByNameFireAndStopWithTheirOwner) {
    AwakeLog log;
    PanelOwner* seenOwner = nullptr;
    bool outletsSeen = false;
    registerPanel(log, &seenOwner, &outletsSeen);

    // Declared outside the block so that the button survives both the owner and the loaded panel.
    // No count can be checked after the block, because okTaps went with the owner; the last send
    // passes by returning normally.
    std::shared_ptr<Button> button;
    {
        PanelOwner owner;
        auto objects = Nib::loadNibNamed("PanelView", &owner);
        button = owner.okButton.lock();
        ASSERT_TRUE(button);
        button->sendActionsForControlEvents(ControlEventTouchUpInside);
        button->sendActionsForControlEvents(ControlEventTouchDown); // not wired
        EXPECT_EQ(owner.okTaps, 1);
        EXPECT_EQ(owner.lastSender, button.get());
    }
    // The owner is gone; the wired action is skipped instead of reaching a dead object.
    button->sendActionsForControlEvents(ControlEventTouchUpInside);
}

TEST_F(NibTest, UnknownOutletsAndActionsAreRefusedWithoutHarm) {
    // The expectations inside the builder run during loadNibNamed, while the context exists.
    Nib::registerNib("Odd", [](NibContext& ctx) {
        auto view = std::make_shared<View>();
        auto button = std::make_shared<Button>();
        view->addSubview(button);
        EXPECT_FALSE(ctx.connectOutlet("noSuchOutlet", view));
        EXPECT_FALSE(ctx.connectOutlet("titleLabel", view)); // wrong type: a plain view for a label slot
        EXPECT_FALSE(ctx.connectAction(*button, ControlEventTouchUpInside, "noSuchAction"));
        return std::vector<ViewRef>{view};
    });
    PanelOwner owner;
    // Refused connections do not abort the load: the view still arrives and the label slot stays
    // empty.
    EXPECT_EQ(Nib::loadNibNamed("Odd", &owner).size(), 1u);
    EXPECT_FALSE(owner.titleLabel);

    // Without an owner, connections are refused too.
    Nib::registerNib("Ownerless", [](NibContext& ctx) {
        auto view = std::make_shared<View>();
        EXPECT_FALSE(ctx.connectOutlet("titleLabel", view));
        return std::vector<ViewRef>{view};
    });
    EXPECT_EQ(Nib::loadNibNamed("Ownerless").size(), 1u);
}

TEST_F(NibTest, AwakeRunsOncePerViewChildrenFirstAndSkipsViewsItAdds) {
    AwakeLog log;
    std::shared_ptr<AwakeView> added;
    // Two top-level trees: "first" holds "a" (with child "a1") and "b", while "last" starts out
    // empty. The builder runs anew on each load, so "added" is replaced each time.
    Nib::registerNib("Tree", [&](NibContext&) {
        auto first = std::make_shared<AwakeView>("first", &log);
        auto a = std::make_shared<AwakeView>("a", &log);
        auto a1 = std::make_shared<AwakeView>("a1", &log);
        auto b = std::make_shared<AwakeView>("b", &log);
        first->addSubview(a);
        a->addSubview(a1);
        first->addSubview(b);
        auto last = std::make_shared<AwakeView>("last", &log);
        // A view that builds more UI when it wakes.
        last->onAwake = [&log, &added, weak = std::weak_ptr<AwakeView>(last)] {
            added = std::make_shared<AwakeView>("added", &log);
            if (auto l = weak.lock())
                l->addSubview(added);
        };
        return std::vector<ViewRef>{first, last};
    });
    auto objects = Nib::loadNibNamed("Tree");
    ASSERT_EQ(objects.size(), 2u);
    // Children wake before their parent: a1, then a, then b, then first. The second tree follows,
    // and "added" is absent although it was already in the tree when loading finished.
    EXPECT_EQ(log.order, (std::vector<std::string>{"a1", "a", "b", "first", "last"}));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->awakeCount, 0);

    // First and last top-level objects, typed.
    log.order.clear();
    // Each of these calls loads the nib again, so first and last come from two separate builds and
    // not from the objects above.
    auto first = Nib::loadFirst<AwakeView>("Tree");
    auto last = Nib::loadLastTopLevelObject("Tree");
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->subviews().size(), 2u);
    EXPECT_EQ(last->subviews().size(), 1u); // the view added on awake
    // The tree contains no Label, so the typed lookup gives null instead of a wrongly cast view.
    EXPECT_FALSE(Nib::loadFirst<Label>("Tree"));
}

TEST_F(NibTest, MissingNibGivesNothing) {
    EXPECT_FALSE(Nib::hasNib("Nowhere"));
    EXPECT_TRUE(Nib::loadNibNamed("Nowhere").empty());
    EXPECT_FALSE(Nib::loadFirstTopLevelObject("Nowhere"));
    EXPECT_FALSE(Nib::loadLastTopLevelObject("Nowhere"));
}

TEST_F(NibTest, RegistrationsAreDroppedBetweenTests) {
    Nib::registerNib("Once", [](NibContext&) { return std::vector<ViewRef>{std::make_shared<View>()}; });
    ViewClassRegistry::registerClass<Label>("OnceLabel");
    // One call clears both the nib names and the view class names, so a test does not have to
    // unregister what it added.
    platform::SharedInstances::resetAll();
    EXPECT_FALSE(Nib::hasNib("Once"));
    EXPECT_FALSE(ViewClassRegistry::hasClass("OnceLabel"));
}

TEST_F(NibTest, ClassRegistryCreatesANewViewPerCall) {
    ViewClassRegistry::registerClass<Label>("MVHeaderTitleTableViewCell");
    // A name can also be tied to a function, for views that need set-up beyond their default
    // construction, here a tag of 7.
    ViewClassRegistry::registerClass("Tagged", [] {
        auto v = std::make_shared<View>();
        v->setTag(7);
        return v;
    });
    auto one = ViewClassRegistry::create("MVHeaderTitleTableViewCell");
    auto two = ViewClassRegistry::create("MVHeaderTitleTableViewCell");
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_TRUE(std::dynamic_pointer_cast<Label>(one));
    EXPECT_EQ(ViewClassRegistry::create("Tagged")->tag(), 7);
    EXPECT_FALSE(ViewClassRegistry::hasClass("Unknown"));
    EXPECT_FALSE(ViewClassRegistry::create("Unknown"));
}

TEST_F(NibTest, StoryboardScenesByIdentifierAndInitialScene) {
    int made = 0;
    // The last argument marks this scene as the storyboard's initial one; the second registration
    // omits it and is reachable by identifier only.
    Storyboard::registerScene(
        "Login", "MVLoginController",
        [&made] {
            ++made;
            return std::make_shared<ViewController>();
        },
        true);
    Storyboard::registerScene("Login", "MVVerifyCodeController", [] { return std::make_shared<ViewController>(); });
    EXPECT_TRUE(Storyboard::hasScene("Login", "MVVerifyCodeController"));
    // Scenes are looked up by storyboard and identifier together, so an identifier known in
    // "Login" means nothing in "My".
    EXPECT_FALSE(Storyboard::hasScene("My", "MVVerifyCodeController"));

    auto initial = Storyboard::instantiateInitialViewController("Login");
    auto again = Storyboard::instantiateViewControllerWithIdentifier("Login", "MVLoginController");
    ASSERT_TRUE(initial && again);
    EXPECT_NE(initial, again);
    // Both lookups ran the factory, once as the initial scene and once by identifier, which is why
    // the controllers differ.
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(Storyboard::instantiateViewControllerWithIdentifier("Login", "Nope"));
    EXPECT_FALSE(Storyboard::instantiateInitialViewController("My"));
}

} // namespace
