/*
 * Shows a search row above a list of conversations and hands the tapped one to the delegate. The
 * constructor takes an ordered snapshot from the chat manager, and the table reads either that
 * snapshot or the search matches through currentList(), so a change of isSearching_ has to be
 * followed by a reload. Touching the search row moves the search into the navigation bar, whose
 * field refills searchList_ as the text changes. Dismissing goes back one step at a time: out of a
 * running search first, then out of the screen.
 */
#include "ShareUI/MVFriendListForShareController.h"

#include "Chat/MVChatManager.h"

#include "Interface/Cell/MVSearchBarCell.h"
#include "Interface/Cell/MVStudentCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Utils/MVUtilsScreen.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace {

using Bar = UIViewControllerCustomNavigationBar;
using platform::localized;

constexpr char kTitle[] = "分享给禾鸥好友";

// Uses the root locale so that matching doesn't depend on the device language: under Turkish rules
// "I" would become a dotless letter and "ID" would no longer match "id".
std::string lowercased(const std::string& text) {
    std::string result;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

// With time 100 and upTime 250 the entry sorts as 250, so pinning alone can move an entry up.
int64_t latestOf(const MVChatInfoBase& entry) {
    return std::max(entry.time, entry.upTime);
}

} // namespace

MVFriendListForShareController::MVFriendListForShareController(
    std::shared_ptr<MVFriendListForShareControllerDelegate> delegate)
    : delegate_(std::move(delegate)) {
    // Without a manager the list stays empty and the generation 0, and viewDidLoad then shows the
    // no-data hint.
    if (auto manager = MVChatManager::sharedManager()) {
        chatInfoList_ = orderedChatInfoList(manager->chatInfoList);
        accountGeneration_ = manager->accountGeneration();
    }
}

MVFriendListForShareController::ChatInfoList
MVFriendListForShareController::orderedChatInfoList(const ChatInfoList& entries) {
    MV_CHECK_MAIN_LOOP();
    ChatInfoList pinned;
    ChatInfoList others;
    // Null entries are dropped here, which lets the sort below and cellForRowAtIndexPath
    // dereference entries without a check.
    for (const auto& entry : entries)
        if (entry)
            (entry->isUp ? pinned : others).push_back(entry);
    auto latestFirst = [](const std::shared_ptr<MVChatInfoBase>& a, const std::shared_ptr<MVChatInfoBase>& b) {
        return latestOf(*a) > latestOf(*b);
    };
    // The stable sort leaves entries with equal times in the order they came in. A pinned entry at
    // 5 with others at 7 and 9 gives 5, 9, 7: pinning outranks any time.
    std::stable_sort(pinned.begin(), pinned.end(), latestFirst);
    std::stable_sort(others.begin(), others.end(), latestFirst);
    pinned.insert(pinned.end(), others.begin(), others.end());
    return pinned;
}

MVFriendListForShareController::ChatInfoList
MVFriendListForShareController::matchingChatInfoList(const ChatInfoList& entries, const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    ChatInfoList matches;
    if (text.empty())
        return matches;
    // Both sides are lowercased before a plain byte search; in well-formed UTF-8 a match can't
    // start in the middle of a character.
    const std::string wanted = lowercased(text);
    for (const auto& entry : entries)
        if (entry && lowercased(entry->name).find(wanted) != std::string::npos)
            matches.push_back(entry);
    return matches;
}

void MVFriendListForShareController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    setNavigationTitle();
    // The button's action holds the screen weakly, so the screen's own navigation bar can't keep
    // it alive.
    auto weak = weakFrom(this);
    Bar::setLeftBarButtonItemWithImage(*this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
                                       platform::weakCall(weak, &MVFriendListForShareController::dismissSelf));
    auto& table = *tableView();
    table.registerNibForCellReuseIdentifier([] { return MVSearchBarCell::cell(); }, MVSearchBarCell::kClassName);
    table.registerNibForCellReuseIdentifier([] { return MVStudentCell::cell(); }, MVStudentCell::kClassName);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // Chosen from the snapshot, which doesn't change after the constructor; search results play no
    // part in it.
    UIViewControllerLoad::setHintType(*this, chatInfoList_.empty() ? QBHintTypeNoData : QBHintTypeNone);
}

void MVFriendListForShareController::setNavigationTitle() {
    Bar::qb_navigationItem(*this)->setTitle(localized(kTitle));
}

std::shared_ptr<ui::View> MVFriendListForShareController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(localized("无好友"));
}

// Before the view is loaded only the flag changes; the navigation bar and the table are left
// alone, as touching them needs a loaded view.
void MVFriendListForShareController::setIsSearching(bool isSearching) {
    MV_CHECK_MAIN_LOOP();
    isSearching_ = isSearching;
    if (!isViewLoaded())
        return;
    auto item = Bar::qb_navigationItem(*this);
    if (isSearching) {
        // Drops the matches of an earlier search, so the list is empty until text is typed.
        searchList_.clear();
        searchBar_ = MVUtilsScreen::setSearchBarWithPlaceHolder(localized("搜索"), sharedFrom(this));
        item->setTitle(std::nullopt);
        // The bar places the field on its next layout; a field not yet in the window takes no focus.
        if (auto window = view()->window())
            window->layoutIfNeeded();
        // searchBar_ has to be assigned by now: searchBarShouldBeginEditing allows editing only
        // for the field that equals it.
        if (searchBar_)
            searchBar_->becomeFirstResponder();
    } else {
        if (searchBar_)
            searchBar_->resignFirstResponder();
        // Once this is null, a late text change from the old field no longer passes the check in
        // searchBarTextDidChange.
        searchBar_.reset();
        setNavigationTitle();
        item->setRightBarButtonItems({});
    }
    // Both sections change with the flag: the search row comes or goes, and currentList() switches
    // to the other list.
    tableView()->reloadData();
}

void MVFriendListForShareController::dismissSelf() {
    MV_CHECK_MAIN_LOOP();
    // While searching, the first press of the dismiss button only ends the search; the delegate is
    // told nothing until the next one.
    if (isSearching_) {
        setIsSearching(false);
        return;
    }
    // The delegate may let go of itself here; the screen holds itself until the dismissal is over.
    auto keep = sharedFrom(this);
    // The local copy keeps the delegate alive through the call even if it clears delegate_ from
    // inside.
    if (auto delegate = delegate_)
        delegate->clickedDismissButton(*this);
    MVCustomTableViewController::dismissSelf();
}

long MVFriendListForShareController::numberOfSectionsInTableView(ui::TableView&) {
    MV_CHECK_MAIN_LOOP();
    return 2;
}

long MVFriendListForShareController::numberOfRowsInSection(ui::TableView&, long section) {
    MV_CHECK_MAIN_LOOP();
    // The search row is gone while the navigation bar's field is in use, so there is one field at
    // a time.
    if (section == 0)
        return isSearching_ ? 0 : 1;
    return static_cast<long>(currentList().size());
}

std::optional<double> MVFriendListForShareController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    return indexPath.section == 0 ? MVSearchBarCell::classCellHeight() : MVStudentCell::classCellHeight();
}

std::shared_ptr<ui::TableViewCell> MVFriendListForShareController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                         ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.section == 0) {
        auto cell = std::dynamic_pointer_cast<MVSearchBarCell>(
            tableView.dequeueReusableCellWithIdentifier(MVSearchBarCell::kClassName));
        if (!cell)
            cell = MVSearchBarCell::cell();
        if (auto bar = cell->searchBar()) {
            bar->setPlaceholder(localized("搜索"));
            // The row's field reports here only so that a touch on it can be turned into a search
            // in the navigation bar.
            bar->setDelegate(std::dynamic_pointer_cast<ui::SearchBarDelegate>(sharedFrom(this)));
        }
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<MVStudentCell>(
        tableView.dequeueReusableCellWithIdentifier(MVStudentCell::kClassName));
    if (!cell)
        cell = MVStudentCell::cell();
    const auto& list = currentList();
    // A row outside the current list gets an unfilled cell instead of a read past the end.
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < list.size())
        cell->setCellWithAvatarUrl(list[static_cast<size_t>(indexPath.row)]->avatarUrl,
                                   list[static_cast<size_t>(indexPath.row)]->name);
    return cell;
}

void MVFriendListForShareController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0) {
        setIsSearching(true);
        return;
    }
    // A copy, not a reference: the delegate may end the search or start a new one during the call,
    // and the entry passed to it must outlive that.
    const auto list = currentList();
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= list.size())
        return;
    auto keep = sharedFrom(this);
    if (auto delegate = delegate_)
        delegate->controllerDidSelectedChatInfoBase(*this, list[static_cast<size_t>(indexPath.row)]);
}

bool MVFriendListForShareController::searchBarShouldBeginEditing(ui::SearchBar& searchBar) {
    MV_CHECK_MAIN_LOOP();
    if (&searchBar == searchBar_.get())
        return true;
    // The row's field: the navigation bar's field takes over, and the keyboard with it.
    if (!isSearching_)
        setIsSearching(true);
    // The row's field is refused even when a search is already running, so text is only ever typed
    // into the bar's field.
    return false;
}

void MVFriendListForShareController::searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& searchText) {
    MV_CHECK_MAIN_LOOP();
    if (&searchBar != searchBar_.get())
        return;
    // Filters the whole snapshot rather than the previous matches, so deleting a letter brings
    // entries back.
    searchList_ = matchingChatInfoList(chatInfoList_, searchText);
    tableView()->reloadData();
}
