#include "Funtion/Kit/UIKitAdditions/UIAlertView+M80.h"

namespace {

const char* const kCompletionKey = "m80CompletionDelegate";

// Holds the block; lives as an associated value of the panel it serves, so it goes with the panel.
struct CompletionDelegate : ui::AlertViewDelegate, ui::ActionSheetDelegate {
    std::function<void(long)> block;

    void finish(ui::View& panel, long index) {
        auto run = std::move(block);
        block = nullptr;
        // Dropping the value releases this object; the caller holds a strong reference for the call.
        panel.removeAssociatedValue(kCompletionKey);
        if (run)
            run(index);
    }
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, long index) override { finish(alert, index); }
    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, long index) override { finish(sheet, index); }
};

std::shared_ptr<CompletionDelegate> attach(ui::View& panel, std::function<void(long)> block) {
    auto delegate = std::make_shared<CompletionDelegate>();
    delegate->block = std::move(block);
    panel.setAssociatedValue(kCompletionKey, delegate);
    return delegate;
}

} // namespace

void UIAlertViewM80::showWithCompletion(const std::shared_ptr<ui::AlertView>& alert,
                                        std::function<void(long)> completion) {
    if (!alert)
        return;
    alert->setDelegate(attach(*alert, std::move(completion)));
    alert->show();
}

void UIActionSheetM80::showInView(const std::shared_ptr<ui::ActionSheet>& sheet, const std::shared_ptr<ui::View>& view,
                                  std::function<void(long)> completionHandler) {
    if (!sheet)
        return;
    sheet->setDelegate(attach(*sheet, std::move(completionHandler)));
    sheet->showInView(view);
}
