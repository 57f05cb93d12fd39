#pragma once

#include "ui/Control.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace ui {

class ViewController;

// The object a layout connects its outlets and actions to. Owners bind their slots by name, usually in their
// constructor:
//
//     bindOutlet("titleLabel", titleLabel_);
//     bindOutlet("titleLabelBottomGapCt", titleLabelBottomGapCt_);
//     bindAction("onOkButton", [this](Control&) { onOkButton(); });
//
// The slots are members of the owner, so the bindings live exactly as long as the slots. Actions wired from a
// layout are skipped once their owner is gone, so a bound action may capture `this`.
class NibOwner {
public:
    NibOwner();
    virtual ~NibOwner();
    NibOwner(const NibOwner&) = delete;
    NibOwner& operator=(const NibOwner&) = delete;

    // T is a View or LayoutConstraint type; a connected object of another type is refused.
    template <class T> void bindOutlet(const std::string& name, std::shared_ptr<T>& slot) {
        bindSlot<T>(name, [&slot](std::shared_ptr<T> value) { slot = std::move(value); });
    }
    template <class T> void bindOutlet(const std::string& name, std::weak_ptr<T>& slot) {
        bindSlot<T>(name, [&slot](std::shared_ptr<T> value) { slot = value; });
    }
    // Each connection under the name appends, in the order the layout connects them.
    template <class T> void bindOutletCollection(const std::string& name, std::vector<std::shared_ptr<T>>& slot) {
        bindSlot<T>(name, [&slot](std::shared_ptr<T> value) { slot.push_back(std::move(value)); });
    }
    void bindAction(const std::string& name, Control::Action action);
    void bindAction(const std::string& name, std::function<void(Control& sender)> action);

    // The connection hooks; an owner may override them instead of binding. True when connected.
    virtual bool setOutlet(const std::string& name, const std::shared_ptr<View>& view);
    virtual bool setOutlet(const std::string& name, const std::shared_ptr<LayoutConstraint>& constraint);
    // The action bound under the name, or an empty function.
    virtual Control::Action actionNamed(const std::string& name) const;

private:
    friend class NibContext;
    template <class T, class Assign> void bindSlot(const std::string& name, Assign assign) {
        static_assert(std::is_base_of_v<View, T> || std::is_base_of_v<LayoutConstraint, T>,
                      "outlets hold views or constraints");
        if constexpr (std::is_base_of_v<View, T>) {
            viewSlots_[name] = [assign](const std::shared_ptr<View>& v) {
                auto typed = std::dynamic_pointer_cast<T>(v);
                if (v && !typed)
                    return false;
                assign(std::move(typed));
                return true;
            };
        } else {
            constraintSlots_[name] = [assign](const std::shared_ptr<LayoutConstraint>& c) {
                auto typed = std::dynamic_pointer_cast<T>(c);
                if (c && !typed)
                    return false;
                assign(std::move(typed));
                return true;
            };
        }
    }

    std::map<std::string, std::function<bool(const std::shared_ptr<View>&)>> viewSlots_;
    std::map<std::string, std::function<bool(const std::shared_ptr<LayoutConstraint>&)>> constraintSlots_;
    std::map<std::string, Control::Action> actions_;
    std::shared_ptr<bool> alive_; // actions wired from layouts watch it
};

// What a layout builder works with while it makes its views.
class NibContext {
public:
    NibContext(std::string nibName, NibOwner* owner) : nibName_(std::move(nibName)), owner_(owner) {}

    const std::string& nibName() const { return nibName_; }
    // The owner passed to the load; may be none.
    NibOwner* owner() const { return owner_; }

    // Outlets of the owner. Without an owner, or for a name it does not take, a log line and nothing else.
    bool connectOutlet(const std::string& name, const std::shared_ptr<View>& view);
    bool connectOutlet(const std::string& name, const std::shared_ptr<LayoutConstraint>& constraint);
    // Outlets of another object of the layout (a top-level view that is an owner itself).
    bool connectOutlet(NibOwner& target, const std::string& name, const std::shared_ptr<View>& view);
    bool connectOutlet(NibOwner& target, const std::string& name, const std::shared_ptr<LayoutConstraint>& constraint);

    // Sends the control's events to the action bound under the name on the owner (or the target).
    bool connectAction(Control& control, unsigned events, const std::string& name);
    bool connectAction(Control& control, unsigned events, NibOwner& target, const std::string& name);

private:
    std::string nibName_;
    NibOwner* owner_;
};

// Layouts by name, in place of interface files: a builder makes the top-level views (in order), their
// subviews and constraints, and connects outlets and actions through the context. Registrations are
// process-wide and dropped by platform::SharedInstances::resetAll().
class Nib {
public:
    using Builder = std::function<std::vector<std::shared_ptr<View>>(NibContext& context)>;

    // A second registration under a name replaces the first.
    static void registerNib(const std::string& name, Builder builder);
    static bool hasNib(const std::string& name);

    // Builds the layout, then runs awakeFromNib once on every view of the built trees (subviews before their
    // superview, top-level objects in order), after all outlets are connected; views that an awakeFromNib
    // adds are not awoken. The owner is used during the call only. An unknown name gives no objects and a
    // log line (the platform would stop the app).
    static std::vector<std::shared_ptr<View>> loadNibNamed(const std::string& name, NibOwner* owner = nullptr);
    static std::shared_ptr<View> loadFirstTopLevelObject(const std::string& name, NibOwner* owner = nullptr);
    static std::shared_ptr<View> loadLastTopLevelObject(const std::string& name, NibOwner* owner = nullptr);
    template <class T> static std::shared_ptr<T> loadFirst(const std::string& name, NibOwner* owner = nullptr) {
        return std::dynamic_pointer_cast<T>(loadFirstTopLevelObject(name, owner));
    }
    template <class T> static std::shared_ptr<T> loadLast(const std::string& name, NibOwner* owner = nullptr) {
        return std::dynamic_pointer_cast<T>(loadLastTopLevelObject(name, owner));
    }
};

// Views by class name, for registrations that name a class (reuse identifiers).
class ViewClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<View>()>;

    static void registerClass(const std::string& name, Factory factory);
    template <class T> static void registerClass(const std::string& name) {
        registerClass(name, [] { return std::make_shared<T>(); });
    }
    static bool hasClass(const std::string& name);
    // None and a log line for an unknown name.
    static std::shared_ptr<View> create(const std::string& name);
};

// Screens by (storyboard, identifier), in place of storyboard files.
class Storyboard {
public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;

    // `initial` makes it the storyboard's initial screen.
    static void registerScene(const std::string& storyboard, const std::string& identifier, Factory factory,
                              bool initial = false);
    static bool hasScene(const std::string& storyboard, const std::string& identifier);
    // A new controller each call; none and a log line for an unknown scene.
    static std::shared_ptr<ViewController> instantiateViewControllerWithIdentifier(const std::string& storyboard,
                                                                                   const std::string& identifier);
    static std::shared_ptr<ViewController> instantiateInitialViewController(const std::string& storyboard);
};

} // namespace ui
