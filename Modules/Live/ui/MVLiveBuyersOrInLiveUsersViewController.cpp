/*
 * Lists the people of a live and lets its owner appoint or dismiss assistants. Rows come from the
 * list model, which the load helper fills, while the marks and the owner's rights come from
 * live(), asked anew at each use. A tap opens the person's page or, for the owner, a sheet; from
 * there a change runs through setAssistant to the service. Only after the service accepts it is
 * the live's assistant list edited and the person's row drawn again. Both factories set the fields
 * after construction, so the view must not be loaded before they return.
 */
#include "LiveUI/MVLiveBuyersOrInLiveUsersViewController.h"

#include "LiveUI/MVLiveBuyerOrInLiveUserCell.h"
#include "LiveUI/MVLiveLayout.h"

#include "Live/MVLiveRequest.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"

#include <algorithm>

namespace {

bool contains(const std::vector<int64_t>& ids, int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

std::shared_ptr<MVLiveBuyersOrInLiveUsersViewController>
MVLiveBuyersOrInLiveUsersViewController::initWithUserListModel(const std::shared_ptr<QBListModel>& userListModel,
                                                               const std::shared_ptr<MVLiveModel>& live,
                                                               const std::string& title) {
    auto screen = std::make_shared<MVLiveBuyersOrInLiveUsersViewController>();
    screen->userListModel_ = userListModel;
    screen->live_ = live;
    screen->customTitle_ = title;
    return screen;
}

std::shared_ptr<MVLiveBuyersOrInLiveUsersViewController>
MVLiveBuyersOrInLiveUsersViewController::initWithUserListModel(const std::shared_ptr<QBListModel>& userListModel,
                                                               const std::shared_ptr<MVLiveBaseSession>& liveSession,
                                                               const std::string& title) {
    // The null pointer is typed to select the overload that takes a live; a bare nullptr would fit
    // both overloads and not compile.
    auto screen = initWithUserListModel(userListModel, std::shared_ptr<MVLiveModel>(), title);
    screen->liveSession_ = liveSession;
    // Recorded separately because an expired weak pointer looks the same as one that was not set.
    // With the flag, a closed session means no live.
    screen->fromSession_ = true;
    return screen;
}

// The session is held weakly, so an open list does not keep it alive. Once it is gone this returns
// null: rows drawn after that carry no marks, and a tap opens the person's page.
std::shared_ptr<MVLiveModel> MVLiveBuyersOrInLiveUsersViewController::live() const {
    if (!fromSession_)
        return live_;
    auto session = liveSession_.lock();
    return session ? session->live() : nullptr;
}

void MVLiveBuyersOrInLiveUsersViewController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(customTitle_);
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->registerNibForCellReuseIdentifier([] { return MVLiveBuyerOrInLiveUserCell::cell(); },
                                                   MVLiveBuyerOrInLiveUserCell::kClassName);
    // The helper reports back to this screen as its delegate and works on the same model that the
    // table reads its rows from.
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), userListModel_);
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
}

// The bool is ignored, so the loading hint goes away whatever the outcome of the first load.
void MVLiveBuyersOrInLiveUsersViewController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    // An empty list shows no hint of missing data: the table simply stays empty.
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
}

// Returns null without a model, for a row outside the list and for an entry that is not a user, so
// callers have to check the result.
std::shared_ptr<MVUserModel> MVLiveBuyersOrInLiveUsersViewController::userAtRow(long row) const {
    if (!userListModel_ || row < 0 || static_cast<size_t>(row) >= userListModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVUserModel>(userListModel_->list()[static_cast<size_t>(row)]);
}

long MVLiveBuyersOrInLiveUsersViewController::numberOfRowsInSection(ui::TableView&, long) {
    return userListModel_ ? static_cast<long>(userListModel_->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell>
MVLiveBuyersOrInLiveUsersViewController::cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVLiveBuyerOrInLiveUserCell::kClassName, indexPath);
    auto row = std::dynamic_pointer_cast<MVLiveBuyerOrInLiveUserCell>(cell);
    auto user = userAtRow(indexPath.row);
    if (!row || !user)
        return cell;
    // The marks are worked out each time a row is filled, which is why reloading a row is enough
    // to show a changed assistant.
    const auto current = live();
    const bool anchor = current && user->mid == current->ownerId;
    const bool assistant = current && contains(current->assistants, user->mid);
    row->setCellWithAvatarUrl(user->avatarThumbUrl, user->nickname(), anchor, assistant);
    return cell;
}

std::optional<double> MVLiveBuyersOrInLiveUsersViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVLiveBuyerOrInLiveUserCell::cellHeight();
}

void MVLiveBuyersOrInLiveUsersViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) {
    // Otherwise the row would still be highlighted on return from the person's page.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto user = userAtRow(indexPath.row);
    if (!user)
        return;
    const auto current = live();
    const int64_t mid = QBAccountService::shared()->mid();
    // A signed-in mid of 0 does not count as the owner, even if the live's ownerId is 0 too. With
    // owner 7 signed in, tapping user 9 opens the sheet, while tapping 7 goes straight to the
    // page; for anyone else each tap opens the page.
    if (current && mid != 0 && mid == current->ownerId && user->mid != current->ownerId) {
        showOwnerSheet(user);
        return;
    }
    openUser(user);
}

void MVLiveBuyersOrInLiveUsersViewController::openUser(const std::shared_ptr<MVUserModel>& user) {
    MVPageJumpHelper::pushDetailWithUser(user, navigationController());
}

void MVLiveBuyersOrInLiveUsersViewController::showOwnerSheet(const std::shared_ptr<MVUserModel>& user) {
    const auto current = live();
    // Decides which single assistant entry the sheet offers. Dismissing acts at once, while
    // appointing first asks for confirmation because it grants the right to remove people.
    const bool isAssistant = current && contains(current->assistants, user->mid);
    auto weak = weakFrom(this);
    QBActionSheetHelper::Items items;
    // The handlers hold the screen weakly but the user strongly, so the chosen person stays valid
    // even if the list is reloaded while the sheet is open.
    items.push_back(QBActionSheetItem::itemNormalWithTitle(platform::localized("查看详情"), [weak, user] {
        if (auto self = weak.lock())
            self->openUser(user);
    }));
    if (isAssistant) {
        items.push_back(QBActionSheetItem::itemNormalWithTitle(platform::localized("取消小助手"), [weak, user] {
            if (auto self = weak.lock())
                self->setAssistant(user, false);
        }));
    } else {
        items.push_back(QBActionSheetItem::itemNormalWithTitle(platform::localized("设为小助手"), [weak, user] {
            if (auto self = weak.lock())
                self->confirmSetAssistant(user);
        }));
    }
    items.push_back(QBActionSheetItem::itemCancelWithTitle(platform::localized("取消")));
    QBActionSheetHelper::actionSheetWithTitle(user->nickname(), items)->show();
}

void MVLiveBuyersOrInLiveUsersViewController::confirmSetAssistant(const std::shared_ptr<MVUserModel>& user) {
    auto weak = weakFrom(this);
    // The cancel button gets no handler, so only confirming leads to a request.
    MVAlertViewHelper::alertViewWithTitle(
        platform::localized("提示"),
        MVLiveLayout::format("设为小助手后，对方将有特殊标识以及踢人权限，确定将%@设为小助手？", {user->nickname()}),
        platform::localized("取消"), platform::localized("确定设置"), nullptr, [weak, user] {
            if (auto self = weak.lock())
                self->setAssistant(user, true);
        });
}

// The live is looked up again because the session may have closed while the sheet or the alert was
// open; then no request goes out.
void MVLiveBuyersOrInLiveUsersViewController::setAssistant(const std::shared_ptr<MVUserModel>& user, bool isAssistant) {
    const auto current = live();
    if (!user || !current)
        return;
    auto weak = weakFrom(this);
    const int64_t userId = user->mid;
    MVLiveRequest::anchorSetAssistantWithLiveId(
        current->liveId, userId, isAssistant,
        [weak, userId, isAssistant](const nlohmann::json&, const std::optional<std::string>&) {
            auto self = weak.lock();
            if (!self)
                return;
            // The live the room holds now: a refetch since the request went out replaced the object.
            if (auto present = self->live()) {
                auto& assistants = present->assistants;
                // Removing the id before adding it keeps it from appearing twice. With assistants
                // 5 and 9, appointing 9 gives 5 and then 5, 9 again; dismissing 9 leaves 5.
                // Dismissing an id that is not in the list changes nothing.
                assistants.erase(std::remove(assistants.begin(), assistants.end(), userId), assistants.end());
                if (isAssistant)
                    assistants.push_back(userId);
            }
            // Has to follow the edit above, since filling the row reads the assistants from the
            // live.
            self->reloadRowOfUser(userId);
            if (isAssistant)
                MVAnalyticsHelper::teacherEvent("t_live_room_page", "t_tag_成功设为小助手");
            else
                QBToast::showText(platform::localized("取消成功"));
        },
        [](const QBError& error) { QBToast::showText(error.errMessage.value_or("")); });
}

// Looks the person up by mid because loading may have moved the row since the tap. The loop does
// not stop at the first match, so a person listed twice gets both rows redrawn. If the view is not
// loaded there is no table to update, and rows filled later use the current assistants anyway.
void MVLiveBuyersOrInLiveUsersViewController::reloadRowOfUser(int64_t mid) {
    if (!isViewLoaded() || !userListModel_)
        return;
    const auto& list = userListModel_->list();
    for (size_t row = 0; row < list.size(); ++row) {
        auto user = std::dynamic_pointer_cast<MVUserModel>(list[row]);
        if (user && user->mid == mid)
            tableView()->reloadRowsAtIndexPaths({ui::IndexPath::forRow(static_cast<long>(row), 0)},
                                                ui::TableViewRowAnimation::None);
    }
}
