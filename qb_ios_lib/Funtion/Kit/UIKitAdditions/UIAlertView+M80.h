#pragma once

#include "ui/AlertView.h"

#include <functional>
#include <memory>

struct UIAlertViewM80 {
    // Makes the alert its own delegate through a helper kept with the alert, and shows it; once the alert has
    // been dismissed the block runs once with the button index and is dropped.
    static void showWithCompletion(const std::shared_ptr<ui::AlertView>& alert, std::function<void(long)> completion);
};

struct UIActionSheetM80 {
    // The same for an action sheet shown in the view.
    static void showInView(const std::shared_ptr<ui::ActionSheet>& sheet, const std::shared_ptr<ui::View>& view,
                           std::function<void(long)> completionHandler);
};
