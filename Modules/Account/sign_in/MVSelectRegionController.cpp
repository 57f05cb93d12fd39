/*
 * Lists the shared country array in a table and passes the area of the tapped row to a weakly held
 * delegate before dismissing. No copy of the array is kept: the row count, the titles and the
 * selection each ask MVCountryInfoManager again. An update notification therefore only has to
 * reload the table for new data to appear.
 */
#include "Login/MVSelectRegionController.h"

#include "Login/MVCountryCodeContentCell.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Resource/MVCountryInfoManager.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/SharedFrom.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"

using NavigationBar = UIViewControllerCustomNavigationBar;

namespace {

// Read afresh on every question of the table: a later load replaces the whole table.
std::shared_ptr<MVCountryInfoModel> countryAt(long row) {
    const auto& countries = MVCountryInfoManager::sharedManager()->countryArray();
    // A row can outlive the table it was counted from, so both ends are checked before the cast to
    // an unsigned index. With 200 countries, row 199 is the last one found; rows 200 and -1 give a
    // null pointer, which callers test for.
    if (!countries || row < 0 || row >= static_cast<long>(countries->size()))
        return nullptr;
    return (*countries)[static_cast<size_t>(row)];
}

} // namespace

MVSelectRegionController::~MVSelectRegionController() = default;

void MVSelectRegionController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    // Both callbacks below go through this weak reference, so neither the notification centre nor
    // the navigation item keeps the picker alive.
    auto weak = weakFrom(this);
    countryToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVCountryInfoManagerUpdatedNotification, nullptr,
        platform::weakCall(weak,
                           [](MVSelectRegionController& self, const platform::Notification&) { self.reloadData(); }));
    NavigationBar::qb_navigationItem(*this)->setTitle(platform::StringTable::shared().localizedString("选择国家区号"));
    NavigationBar::setLeftBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
        platform::weakCall(weak, [](MVSelectRegionController& self) { self.onBack(); }));
    if (const auto& table = tableView()) {
        // The identifier has to be the one cellForRowAtIndexPath dequeues with.
        table->registerNibForCellReuseIdentifier([] { return MVCountryCodeContentCell::cell(); },
                                                 MVCountryCodeContentCell::kClassName);
        table->setBackgroundColor(ui::Color::whiteColor());
        // The table may have counted its rows while the base screen set it up.
        table->reloadData();
    }
}

void MVSelectRegionController::onBack() {
    dismissViewControllerAnimated(true);
}

void MVSelectRegionController::reloadData() {
    if (const auto& table = tableView())
        table->reloadData();
}

// An array that has not been loaded counts as zero rows; the update notification brings the rows
// in later.
long MVSelectRegionController::numberOfRowsInSection(ui::TableView&, long) {
    const auto& countries = MVCountryInfoManager::sharedManager()->countryArray();
    return countries ? static_cast<long>(countries->size()) : 0;
}

std::optional<double> MVSelectRegionController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return ui::Screen::main().isPad() ? kPadRowHeight : kRowHeight;
}

std::shared_ptr<ui::TableViewCell> MVSelectRegionController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   ui::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<MVCountryCodeContentCell>(
        tableView.dequeueReusableCellWithIdentifier(MVCountryCodeContentCell::kClassName));
    // Reached when the dequeue gives nothing or a cell of another class. The identifier is set by
    // hand so that this cell can be reused like the registered ones.
    if (!cell) {
        cell = MVCountryCodeContentCell::cell();
        if (!cell)
            return nullptr;
        cell->setReuseIdentifier(MVCountryCodeContentCell::kClassName);
    }
    if (auto country = countryAt(indexPath.row))
        cell->setTitle(MVAppConfigManager::isChineseLanguage() ? country->nameCN : country->nameEN);
    return cell;
}

void MVSelectRegionController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    // The delegate may drop the opener's last hold on the picker.
    auto keep = shared_from_this();
    // The local pointer keeps the country alive while the delegate reads its area, even if the
    // shared array is replaced during the call. Without a delegate or a matching country nobody is
    // told, but the picker still closes.
    auto country = countryAt(indexPath.row);
    if (auto delegate = delegate_.lock(); delegate && country)
        delegate->selectedRegion(country->area);
    dismissViewControllerAnimated(true);
}
