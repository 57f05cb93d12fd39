/*
 * Builds view trees, single views and view controllers from factories registered under string
 * names. One shared registry holds the layouts, classes and storyboard scenes; registering an
 * empty function removes the entry. Loading a layout copies its builder out, runs it with a
 * context that ties outlets and actions to an owner by name, and then calls awakeFromNib on the
 * finished views. Names that can't be resolved are logged and reported as null, false or an empty
 * list, not thrown.
 */
#include "ui/Nib.h"

#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <unordered_set>

namespace ui {

namespace {

struct NibRegistry {
    std::map<std::string, Nib::Builder> nibs;
    std::map<std::string, ViewClassRegistry::Factory> classes;
    std::map<std::pair<std::string, std::string>, Storyboard::Factory> scenes;
    std::map<std::string, std::string> initialScenes;
};

std::shared_ptr<NibRegistry> registry() {
    return platform::Shared<NibRegistry>::get();
}

// Children before parents; collected before any awakeFromNib runs, so views those add stay out.
void collectPostOrder(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& out,
                      std::unordered_set<View*>& seen) {
    // The seen set gives each view one awakeFromNib, even when a builder lists a view both at top
    // level and inside another one.
    if (!view || !seen.insert(view.get()).second)
        return;
    for (auto& sub : view->subviews())
        collectPostOrder(sub, out, seen);
    // Added after its subviews: a root holding A and B yields A, B, root.
    out.push_back(view);
}

} // namespace

// --- owner ---

NibOwner::NibOwner() : alive_(std::make_shared<bool>(true)) {}

NibOwner::~NibOwner() = default;

// Binding a name again replaces its action for later connections. An empty action may be stored
// here; actionNamed then returns it and connectAction treats it as missing.
void NibOwner::bindAction(const std::string& name, Control::Action action) {
    actions_[name] = std::move(action);
}

void NibOwner::bindAction(const std::string& name, std::function<void(Control& sender)> action) {
    // Wrapping an empty function would give a non-empty action that passes the test in
    // connectAction and then throws when the control fires, so the name is unbound instead.
    if (!action) {
        actions_.erase(name);
        return;
    }
    actions_[name] = [action = std::move(action)](Control& sender, const Event*) { action(sender); };
}

// False means either that no slot has this name or that the slot itself turned the view down; the
// caller's warning does not tell the two apart.
bool NibOwner::setOutlet(const std::string& name, const std::shared_ptr<View>& view) {
    auto it = viewSlots_.find(name);
    return it != viewSlots_.end() && it->second(view);
}

bool NibOwner::setOutlet(const std::string& name, const std::shared_ptr<LayoutConstraint>& constraint) {
    auto it = constraintSlots_.find(name);
    return it != constraintSlots_.end() && it->second(constraint);
}

// An unknown name gives an empty action, which connectAction tests before it touches the control.
Control::Action NibOwner::actionNamed(const std::string& name) const {
    auto it = actions_.find(name);
    return it == actions_.end() ? Control::Action{} : it->second;
}

// --- context ---

bool NibContext::connectOutlet(const std::string& name, const std::shared_ptr<View>& view) {
    if (!owner_) {
        spdlog::warn("nib '{}': outlet '{}' has no owner to connect to", nibName_, name);
        return false;
    }
    return connectOutlet(*owner_, name, view);
}

bool NibContext::connectOutlet(const std::string& name, const std::shared_ptr<LayoutConstraint>& constraint) {
    if (!owner_) {
        spdlog::warn("nib '{}': outlet '{}' has no owner to connect to", nibName_, name);
        return false;
    }
    return connectOutlet(*owner_, name, constraint);
}

// The target may differ from the context's owner, so a layout can wire outlets of an object it
// builds itself. The overload without a target ends up here once it knows there is an owner.
bool NibContext::connectOutlet(NibOwner& target, const std::string& name, const std::shared_ptr<View>& view) {
    if (target.setOutlet(name, view))
        return true;
    spdlog::warn("nib '{}': the owner takes no view outlet '{}'", nibName_, name);
    return false;
}

bool NibContext::connectOutlet(NibOwner& target, const std::string& name,
                               const std::shared_ptr<LayoutConstraint>& constraint) {
    if (target.setOutlet(name, constraint))
        return true;
    spdlog::warn("nib '{}': the owner takes no constraint outlet '{}'", nibName_, name);
    return false;
}

bool NibContext::connectAction(Control& control, unsigned events, const std::string& name) {
    if (!owner_) {
        spdlog::warn("nib '{}': action '{}' has no owner to connect to", nibName_, name);
        return false;
    }
    return connectAction(control, events, *owner_, name);
}

bool NibContext::connectAction(Control& control, unsigned events, NibOwner& target, const std::string& name) {
    // Looked up by value while connecting: a later bindAction under the same name leaves controls
    // that are already wired with the old action.
    auto action = target.actionNamed(name);
    if (!action) {
        spdlog::warn("nib '{}': the owner has no action '{}'", nibName_, name);
        return false;
    }
    // The control may outlive the target. The action can hold a plain reference to that target, so
    // the wrapper checks this token first and does nothing once the target's token is gone.
    std::weak_ptr<bool> alive = target.alive_;
    control.addAction(
        [alive, action = std::move(action)](Control& sender, const Event* event) {
            if (!alive.expired())
                action(sender, event);
        },
        events);
    return true;
}

// --- layouts ---

void Nib::registerNib(const std::string& name, Builder builder) {
    if (builder)
        registry()->nibs[name] = std::move(builder);
    else
        registry()->nibs.erase(name);
}

bool Nib::hasNib(const std::string& name) {
    return registry()->nibs.count(name) != 0;
}

// Returns the non-null top-level views in the order the builder gave them. An unknown name and a
// builder that made nothing both give an empty list, but just the first logs a warning.
std::vector<std::shared_ptr<View>> Nib::loadNibNamed(const std::string& name, NibOwner* owner) {
    Builder builder;
    {
        auto reg = registry();
        auto it = reg->nibs.find(name);
        if (it == reg->nibs.end()) {
            spdlog::warn("nib: no layout named '{}'", name);
            return {};
        }
        builder = it->second; // a copy: the builder may register or load other layouts
    }
    NibContext context(name, owner);
    auto topLevel = builder(context);
    // Done before the walk and the return, so the first and last object helpers pick a real view
    // whenever there is one.
    std::erase(topLevel, nullptr);

    // Holds shared pointers, so a view that an earlier awakeFromNib takes out of the tree still
    // lives until its own turn.
    std::vector<std::shared_ptr<View>> toAwake;
    std::unordered_set<View*> seen;
    for (auto& view : topLevel)
        collectPostOrder(view, toAwake, seen);
    // Starts after the builder has returned, so every outlet the builder connects is in place by
    // then.
    for (auto& view : toAwake)
        view->awakeFromNib();
    return topLevel;
}

// The entire layout is built and awakened even though one view is returned; the other top-level
// views survive only if something else holds them.
std::shared_ptr<View> Nib::loadFirstTopLevelObject(const std::string& name, NibOwner* owner) {
    auto objects = loadNibNamed(name, owner);
    return objects.empty() ? nullptr : objects.front();
}

std::shared_ptr<View> Nib::loadLastTopLevelObject(const std::string& name, NibOwner* owner) {
    auto objects = loadNibNamed(name, owner);
    return objects.empty() ? nullptr : objects.back();
}

// --- classes ---

void ViewClassRegistry::registerClass(const std::string& name, Factory factory) {
    if (factory)
        registry()->classes[name] = std::move(factory);
    else
        registry()->classes.erase(name);
}

bool ViewClassRegistry::hasClass(const std::string& name) {
    return registry()->classes.count(name) != 0;
}

std::shared_ptr<View> ViewClassRegistry::create(const std::string& name) {
    Factory factory;
    {
        auto reg = registry();
        auto it = reg->classes.find(name);
        if (it == reg->classes.end()) {
            spdlog::warn("view class '{}' is not registered", name);
            return nullptr;
        }
        // Copied so the factory can register or remove classes, its own name included, without
        // destroying the function being run.
        factory = it->second;
    }
    return factory();
}

// --- storyboards ---

void Storyboard::registerScene(const std::string& storyboard, const std::string& identifier, Factory factory,
                               bool initial) {
    auto reg = registry();
    if (!factory) {
        reg->scenes.erase({storyboard, identifier});
        return;
    }
    reg->scenes[{storyboard, identifier}] = std::move(factory);
    // One initial scene per storyboard: the last one registered with this flag wins.
    if (initial)
        reg->initialScenes[storyboard] = identifier;
}

bool Storyboard::hasScene(const std::string& storyboard, const std::string& identifier) {
    return registry()->scenes.count({storyboard, identifier}) != 0;
}

std::shared_ptr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(const std::string& storyboard,
                                                                                    const std::string& identifier) {
    Factory factory;
    {
        auto reg = registry();
        auto it = reg->scenes.find({storyboard, identifier});
        if (it == reg->scenes.end()) {
            spdlog::warn("storyboard '{}' has no scene '{}'", storyboard, identifier);
            return nullptr;
        }
        factory = it->second;
    }
    return factory();
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController(const std::string& storyboard) {
    std::string identifier;
    {
        auto reg = registry();
        auto it = reg->initialScenes.find(storyboard);
        if (it == reg->initialScenes.end()) {
            spdlog::warn("storyboard '{}' has no initial scene", storyboard);
            return nullptr;
        }
        identifier = it->second;
    }
    // Goes through the identifier lookup instead of storing a factory, so registering the initial
    // scene again takes effect here too.
    return instantiateViewControllerWithIdentifier(storyboard, identifier);
}

} // namespace ui
