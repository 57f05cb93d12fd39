/*
 * Shows the balance and the ledger of past records in one table, for both the student and the
 * teacher edition. Balance and ledger load independently: refreshBalance asks the profile manager
 * and reads the result back through takeStoredBalance, while loadFirstPage and loadMore fill the
 * list model. The data source methods read only those stored fields, so each answer stores its
 * values and then reloads the table. The recharge and account screens open from the balance row,
 * and coming back from them brings the data up to date.
 */
#include "WalletUI/MVMyWalletController.h"

#include "WalletUI/MVWalletRecordViewCell.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "People/MVStudentProfileManager.h"
#include "People/MVTeacherProfileManager.h"
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/InfiniteScrolling.h"
#include "ui/NavigationController.h"

using platform::localized;

namespace {

constexpr const char* kStudentWalletEvent = "s_my_wallet_page";
constexpr const char* kTeacherWalletEvent = "t_my_wallet_page";

// The currency sign belongs to the localized pattern, so a translation can move or change it; only
// the amount replaces %@.
std::string balanceText(double balance) {
    return platform::fillPlaceholders(localized("￥%@"), {MVUtils::priceStringWithPrice(balance)});
}

} // namespace

void MVMyWalletController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    MVAnalyticsHelper::teacherEvent(kTeacherWalletEvent, "t_tag_页面进入");
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("我的钱包"));
    auto table = tableView();
    // Each cell is registered under the identifier that cellForRowAtIndexPath asks for; the two
    // must stay the same.
    table->registerNibForCellReuseIdentifier([] { return MVWalletBalanceStudentCell::cell(); },
                                             MVWalletBalanceStudentCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVWalletBalanceTeacherCell::cell(); },
                                             MVWalletBalanceTeacherCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); }, kHeaderCellIdentifier);
    table->registerNibForCellReuseIdentifier([] { return MVWalletRecordViewCell::cell(); },
                                             MVWalletRecordViewCell::kClassName);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());

    myOrderTrackListModel_ = MVMyWalletRecordListModel::create();
    setEnableLoadMore(true);
    startFooter();
    loadFirstPage();

    // The balance already held by the profile is shown until the service answers.
    takeStoredBalance();
    // Must be set before refreshBalance, which clears the hint at once when there is no teacher
    // profile; set afterwards, it would stay on the screen. The student edition shows no loading
    // hint, and its branch of refreshBalance never clears one.
    if (!MVAppConfigManager::isStudent())
        UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    refreshBalance();
}

void MVMyWalletController::viewWillAppear(bool animated) {
    MVCustomTableViewController::viewWillAppear(animated);
    // Also runs on the first appearance, when the flag is still false and viewDidLoad has already
    // asked for the balance. Clearing the flag keeps later returns from other screens from asking
    // again.
    if (accountScreenOpen_) {
        accountScreenOpen_ = false;
        refreshBalance();
    }
}

// Marks the ledger as having more before the first answer is known; the callbacks of loadFirstPage
// then set the real state.
void MVMyWalletController::startFooter() {
    setHasMore(true);
    if (auto footer = ui::InfiniteScrollingView::of(*tableView()))
        footer->activityIndicatorView()->startAnimating();
}

void MVMyWalletController::loadFirstPage() {
    // Holds loadMore back until either callback clears it, so the next page is not requested
    // before the first.
    firstPageLoading_ = true;
    auto weak = weakFrom(this);
    myOrderTrackListModel_->getListAtFirst(
        true,
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->firstPageLoading_ = false;
            self->loadMoreEndWithHasMore(self->myOrderTrackListModel_->hasMore);
            self->tableView()->reloadData();
        },
        [weak](const QBError& error) {
            QBToast::showText(error.errMessage.value_or(""));
            auto self = weak.lock();
            if (!self)
                return;
            // After a failed first page the footer is told there is no more, so scrolling does not
            // try again; rechargeSuccess restarts it. The toast comes before the weak check and so
            // appears even when the wallet has closed.
            self->firstPageLoading_ = false;
            self->loadMoreEndWithHasMore(false);
            self->tableView()->reloadData();
        });
    // The first page empties the list at once.
    tableView()->reloadData();
}

void MVMyWalletController::loadMore() {
    if (!myOrderTrackListModel_)
        return;
    // The footer can fire before the first page is in; that page says whether there is more.
    if (firstPageLoading_) {
        // No request starts here, so no callback of this call would stop the spinner.
        if (auto footer = ui::InfiniteScrollingView::of(*tableView()))
            footer->stopAnimating();
        return;
    }
    auto weak = weakFrom(this);
    myOrderTrackListModel_->getListAtFirst(
        false,
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->loadMoreEndWithHasMore(self->myOrderTrackListModel_->hasMore);
            self->tableView()->reloadData();
        },
        [weak](const QBError& error) {
            QBToast::showText(error.errMessage.value_or(""));
            auto self = weak.lock();
            // Unlike a failed first page, this only stops the spinner and leaves the has-more
            // state alone, so scrolling down can ask for the page again. The records already
            // loaded stay in the table.
            if (auto footer = self ? ui::InfiniteScrollingView::of(*self->tableView()) : nullptr)
                footer->stopAnimating();
        });
}

// Without a profile manager balance_ keeps its last value, which is 0 at the start.
void MVMyWalletController::takeStoredBalance() {
    if (MVAppConfigManager::isStudent()) {
        if (auto profile = MVStudentProfileManager::sharedManager())
            balance_ = profile->balance;
    } else if (auto profile = MVTeacherProfileManager::sharedManager()) {
        balance_ = profile->balance;
    }
}

// The success callbacks do not carry the balance; it is read back from the profile. On failure the
// balance on screen stays as it was. Only the teacher's answer brings the tips and the account.
void MVMyWalletController::refreshBalance() {
    auto weak = weakFrom(this);
    if (MVAppConfigManager::isStudent()) {
        auto profile = MVStudentProfileManager::sharedManager();
        if (!profile)
            return;
        profile->uploadBalanceWithSuccess(
            [weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                self->takeStoredBalance();
                self->tableView()->reloadData();
            },
            [](const QBError& error) { QBToast::showText(error.errMessage.value_or("")); });
        return;
    }
    auto profile = MVTeacherProfileManager::sharedManager();
    if (!profile) {
        // No request will follow to clear the loading hint set in viewDidLoad, so it is cleared
        // here.
        UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
        return;
    }
    profile->uploadBalanceWithSuccess(
        [weak](const std::optional<std::string>& withdrawTip, const std::optional<std::string>& salaryTip,
               const std::shared_ptr<QBModel>& account) {
            auto self = weak.lock();
            if (!self)
                return;
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            self->takeStoredBalance();
            // The tips and the account are replaced as a set, so a value absent from this answer
            // also clears the older one. The cast gives null when the account is missing or of
            // another type, and addButtonClicked then passes none on.
            self->withdrawTip_ = withdrawTip;
            self->salaryTip_ = salaryTip;
            self->withdrawAccount_ = std::dynamic_pointer_cast<MVWithdrawAccountModel>(account);
            self->tableView()->reloadData();
        },
        [weak](const QBError& error) {
            QBToast::showText(error.errMessage.value_or(""));
            if (auto self = weak.lock())
                UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
        });
}

long MVMyWalletController::numberOfSectionsInTableView(ui::TableView&) {
    // Balance, ledger header and records, or the balance alone while the list is empty. With 20
    // records the sections hold 1, 1 and 20 rows.
    return myOrderTrackListModel_ && !myOrderTrackListModel_->list.empty() ? 3 : 1;
}

long MVMyWalletController::numberOfRowsInSection(ui::TableView&, long section) {
    if (section == 2)
        return myOrderTrackListModel_ ? static_cast<long>(myOrderTrackListModel_->list.size()) : 0;
    return 1;
}

std::optional<double> MVMyWalletController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    switch (indexPath.section) {
    case 0:
        // Chooses by the same edition check as cellForRowAtIndexPath, so the height fits the cell
        // that is made.
        return MVAppConfigManager::isStudent() ? MVWalletBalanceStudentCell::cellHeight()
                                               : MVWalletBalanceTeacherCell::cellHeight();
    case 1:
        return kHeaderHeight;
    default:
        return MVWalletRecordViewCell::cellHeight();
    }
}

std::shared_ptr<ui::TableViewCell> MVMyWalletController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                               ui::IndexPath indexPath) {
    auto self = sharedFrom(this);
    if (indexPath.section == 0) {
        if (MVAppConfigManager::isStudent()) {
            auto cell = std::dynamic_pointer_cast<MVWalletBalanceStudentCell>(
                tableView.dequeueReusableCellWithIdentifier(MVWalletBalanceStudentCell::kClassName));
            // The cell is null if dequeuing gives nothing or a different class; it is then
            // returned as null without being filled.
            if (cell)
                cell->setCellWithBalanceString(balanceText(balance_),
                                               std::static_pointer_cast<MVWalletBalanceStudentCellDelegate>(self));
            return cell;
        }
        auto cell = std::dynamic_pointer_cast<MVWalletBalanceTeacherCell>(
            tableView.dequeueReusableCellWithIdentifier(MVWalletBalanceTeacherCell::kClassName));
        if (cell)
            cell->setCellWithBalanceString(balanceText(balance_), withdrawTip_, salaryTip_, withdrawAccount_,
                                           std::static_pointer_cast<MVWalletBalanceTeacherCellDelegate>(self));
        return cell;
    }
    if (indexPath.section == 1) {
        auto cell = std::dynamic_pointer_cast<MVHeaderTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(kHeaderCellIdentifier));
        if (cell) {
            cell->titleLabel()->setText(localized("历史账单"));
            // The same colour for both states, so the header does not change when touched.
            cell->setContentViewNormalColor(ui::Color::whiteColor());
            cell->setContentViewHighlightedColor(ui::Color::whiteColor());
        }
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<MVWalletRecordViewCell>(
        tableView.dequeueReusableCellWithIdentifier(MVWalletRecordViewCell::kClassName));
    // This section is reported only when the model exists and has records, so the model is not
    // null here.
    const auto& list = myOrderTrackListModel_->list;
    // The row is signed, so it is checked for a negative value before the cast to size_t, which
    // would turn -1 into a huge index.
    if (cell && indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < list.size())
        cell->setCellWithWalletRecord(list[static_cast<size_t>(indexPath.row)]);
    return cell;
}

void MVMyWalletController::rechargeButtonClicked() {
    auto recharge = std::make_shared<MVRechargeController>();
    // The delegate is set before the push so that rechargeSuccess can reach the wallet.
    recharge->setDelegate(std::static_pointer_cast<MVRechargeControllerDelegate>(sharedFrom(this)));
    if (auto navigation = navigationController())
        navigation->pushViewController(recharge, true);
    MVAnalyticsHelper::studentEvent(kStudentWalletEvent, "s_tag_点击充值");
}

void MVMyWalletController::rechargeSuccess() {
    // The ledger starts over from its first page. The footer has to be started again because an
    // earlier answer may have ended it.
    startFooter();
    loadFirstPage();
    // The recharge screen has just refreshed the stored balance.
    takeStoredBalance();
    tableView()->reloadData();
}

void MVMyWalletController::addButtonClicked() {
    nlohmann::json arguments = nlohmann::json::object();
    // The form gets the account as JSON, not as the wallet's own object, which is why the wallet
    // asks for it again on return. With no account the key is left out altogether.
    if (withdrawAccount_)
        arguments["withdraw_account"] = withdrawAccount_->responseJSONDictionary().value_or(nlohmann::json::object());
    auto screen = MVScreenRegistry::makeScreen("MVAddSalaryViewController", arguments);
    auto navigation = navigationController();
    if (!screen || !navigation)
        return;
    // Set only once the form is certain to open. Set earlier, a failed attempt would leave it true
    // and cause a needless refresh the next time the wallet appears.
    accountScreenOpen_ = true;
    navigation->pushViewController(screen, true);
}

void MVMyWalletController::infoButtonClicked() {
    MVWebPageJumpHelper::pushStaticWebPageWithType(kIncomeRulesPage);
    MVAnalyticsHelper::teacherEvent(kTeacherWalletEvent, "t_tag_点击“工资发放规则”");
}

void MVMyWalletController::updateSuccess() {
    tableView()->reloadData();
}
