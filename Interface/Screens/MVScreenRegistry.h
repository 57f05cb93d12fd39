#pragma once

#include "Interface/Base/MVViewController.h"
#include "ui/ViewController.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Screens that other parts of the application open by class name: each owner registers a maker for its
// screens, and callers (actions, links, the tab bar) ask for a screen with its arguments, a JSON object of ids
// and flags. A class nobody registered yet gives a placeholder, so routes work before their screens exist and
// the real screen takes over without touching the callers. Main run loop only.
//
//     MVScreenRegistry::registerScreen("MVTeacherDetailController", [](const nlohmann::json& arguments) {
//         return MVTeacherDetailController::create(QBDictionary::int64ForKey(arguments, "teacher_id"));
//     });
//     auto screen = MVScreenRegistry::makeScreen("MVTeacherDetailController", {{"teacher_id", 1024}});
class MVScreenRegistry {
public:
    // Gives none for arguments it cannot use; reads them through the typed getters, never operator[].
    using Maker = std::function<std::shared_ptr<ui::ViewController>(const nlohmann::json& arguments)>;

    // Registering a class again replaces its maker; an empty maker removes it.
    static void registerScreen(const std::string& className, Maker maker);
    static bool isRegistered(const std::string& className);
    // Every class with a maker, in name order.
    static std::vector<std::string> registeredClassNames();
    // The registered maker's screen (none when the maker gives none), or a placeholder for an unknown class,
    // titled with the title given (already in the interface's language).
    static std::shared_ptr<ui::ViewController> makeScreen(const std::string& className,
                                                          const nlohmann::json& arguments = nlohmann::json::object(),
                                                          const std::string& title = {});

private:
    static MVScreenRegistry& shared();
    std::unordered_map<std::string, Maker> makers_;
};

// Stands in for a screen whose maker is not registered: a plain screen with the title its opener gave (the
// not-built line without one; the class name is for the code, never shown), one line saying the feature is not
// built yet, and always a way back: the back button in a stack, the dismiss button where it was presented.
class MVPlaceholderViewController : public MVViewController {
public:
    static constexpr const char* kNotBuiltText = "此功能尚未完成";

    MVPlaceholderViewController(std::string className, nlohmann::json arguments, std::string title = {});

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    const std::string& className() const { return className_; }
    const nlohmann::json& arguments() const { return arguments_; }
    const std::shared_ptr<ui::Label>& notBuiltLabel() const { return notBuiltLabel_; }

private:
    std::string className_;
    nlohmann::json arguments_;
    std::shared_ptr<ui::Label> notBuiltLabel_;
    bool hasWayBack_ = false;
};
