#pragma once

#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/ActionSheet/QBActionSheetView.h"
#include "Interface/Navigation/QBScreenLeaveWatch.h"

#include <memory>
#include <string>
#include <vector>

// A choice sheet sliding up from the bottom: a title, normal entries, an optional destructive entry (the last
// of its kind, shown first) and a cancel entry (the last of its kind, shown last). A shown helper keeps itself
// in a process-wide live list until its sheet has gone, so callers need not hold it. Main run loop only.
//
// Each button is tied to the entry it was made from when the sheet is built, so entries may be given in any
// order: a tap fires the entry whose title the button shows.
//
// The sheet answers for the screen it was shown over: when that screen goes (back, a dismissal, another tab, a
// new root), the sheet goes too, as a touch outside it would close it, without firing any entry.
class QBActionSheetHelper : public ui::ActionSheetDelegate, public std::enable_shared_from_this<QBActionSheetHelper> {
public:
    using Items = std::vector<std::shared_ptr<QBActionSheetItem>>;

    static std::shared_ptr<QBActionSheetHelper> actionSheetWithTitle(const std::string& title, const Items& itemArray);
    QBActionSheetHelper(std::string title, Items itemArray);

    void addItem(const std::shared_ptr<QBActionSheetItem>& item);
    // Builds the sheet and shows it over the window of the top-most screen, for the screen the user sees.
    void show();

    const std::string& title() const { return title_; }
    const Items& items() const { return items_; }
    // The sheet on screen; dropped once a button was tapped.
    const std::shared_ptr<QBActionSheetView>& actionSheet() const { return actionSheet_; }

    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, long buttonIndex) override;
    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, long buttonIndex) override;

    // The helpers whose sheets are up, oldest first.
    static std::vector<std::shared_ptr<QBActionSheetHelper>> liveHelpers();

private:
    std::string title_;
    Items items_;
    std::shared_ptr<QBActionSheetView> actionSheet_;
    // Button index → entry, recorded as the sheet is built.
    Items buttonItems_;
    std::unique_ptr<QBScreenLeaveWatch> screenWatch_;
};
