/*
 * Opens web pages in MVActionWebViewController, either by the number of a static page or by
 * address. A number is looked up as a suffix and title for the current edition and language,
 * MVUrlManager makes the suffix into an address, and the page is pushed. Pushing needs a visible
 * screen inside a navigation controller, while presenting brings a navigation controller of its
 * own.
 */
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "RoutingUI/MVActionWebViewController.h"
#include "RoutingUI/MVRouteScreens.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Base/QBHttpRequest/MVUrlManager.h"
#include "platform/StringTable.h"

#include <array>

namespace {

// One static page: its address suffix for Chinese and for every other interface language, and its
// title. Pages without a translation, such as the disclaimer, repeat the same suffix in both
// fields.
struct PageEntry {
    const char* chinese;
    const char* other;
    const char* title; // nullptr: the page's own
};

// Types 2 to 16; type 1 depends on the edition.
constexpr std::array<PageEntry, 15> kPages = {{
    {"vosel/web/moravin/help/moravin.html", "vosel/web/moravin/help/moravin_en.html", "申请成为老师"},
    {"vosel/web/moravin/help/sign_rtc.html", "vosel/web/moravin/help/sign_rtc_en.html", "什么是打卡"},
    {"vosel/web/moravin/help/guideline.html", "vosel/web/moravin/help/guideline_en.html", "老师申请指南"},
    {"vosel/web/moravin/help/disclaimer.html", "vosel/web/moravin/help/disclaimer.html", "免责声明"},
    {"vosel/web/moravin/help/dakagroup.html", "vosel/web/moravin/help/dakagroup_en.html", "什么是打卡群"},
    {"help/salaryrules.html", "help/salaryrules_en.html", "收入规则"},
    {"vosel/web/moravin/help/order.html", "vosel/web/moravin/help/order_en.html", "预约说明"},
    {"vosel/web/moravin/help/course.html", "vosel/web/moravin/help/course_en.html", "课程说明"},
    {"vosel/web/moravin/help/coursetem.html", "vosel/web/moravin/help/coursetem_en.html", "如何写课程简介？"},
    {"vosel/web/market/ad.html", "vosel/web/market/ad.html", nullptr},
    {"vosel/web/moravin/help/incomerule.html", "vosel/web/moravin/help/incomerule_en.html", nullptr},
    {"vosel/web/moravin/help/courserule.html", "vosel/web/moravin/help/courserule_en.html", nullptr},
    {"vosel/web/moravin/help/percentage.html", "vosel/web/moravin/help/percentage_en.html", nullptr},
    {"vosel/web/moravin/help/bdcoop1.html", "vosel/web/moravin/help/bdcoop_en1.html", nullptr},
    {"vosel/web/moravin/help/goal.html", "vosel/web/moravin/help/goal_en.html", nullptr},
}};

// The two guides stand outside the table because type 1 is chosen by edition at run time, while
// the table is indexed by type alone.
constexpr PageEntry kTeacherGuide = {"help/standard_cn.html", "help/standard_en.html", "常见问题"};
constexpr PageEntry kStudentGuide = {"vosel/web/moravin/help/student_guide.html",
                                     "vosel/web/moravin/help/student_guide_en.html", "使用帮助"};

} // namespace

std::optional<MVWebPageJumpHelper::StaticPage> MVWebPageJumpHelper::getWithType(int64_t type) {
    const PageEntry* entry = nullptr;
    // The table starts at type 2, so the index is type - 2: type 7 gives index 5, the income
    // rules, and type 16 gives index 14, the last entry. The range test keeps the index inside the
    // array; a type added at the end needs both the array size and the upper bound raised.
    if (type == 1)
        entry = MVAppConfigManager::isTeacher() ? &kTeacherGuide : &kStudentGuide;
    else if (type >= 2 && type <= 16)
        entry = &kPages[static_cast<size_t>(type - 2)];
    if (!entry)
        return std::nullopt;
    StaticPage page;
    page.suffix = MVAppConfigManager::isChineseLanguage() ? entry->chinese : entry->other;
    // The Chinese title serves as the string-table key, so changing its text here also changes
    // which translation is found. Without a title, page.title stays empty.
    if (entry->title)
        page.title = platform::StringTable::shared().localizedString(entry->title);
    return page;
}

void MVWebPageJumpHelper::pushStaticWebPageWithType(int64_t type) {
    // An unknown type opens nothing.
    if (auto page = getWithType(type))
        pushWebPageWithURLString(MVUrlManager::webUrlWithSuffix(page->suffix), page->title);
}

void MVWebPageJumpHelper::pushWebPageWithURLString(const std::string& urlString,
                                                   const std::optional<std::string>& title, bool addMoravin) {
    auto current = MVRouteScreens::currentViewController();
    auto navigation = current ? current->navigationController() : nullptr;
    // With no visible screen, or one outside a navigation controller, the request is dropped;
    // there is no fallback to presenting.
    if (!navigation)
        return;
    auto page = std::make_shared<MVActionWebViewController>(urlString, title, addMoravin);
    // The flag concerns the push itself, so it is set before pushViewController.
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

void MVWebPageJumpHelper::presentWebPageWithURLString(const std::string& urlString,
                                                      const std::optional<std::string>& title, bool addMoravin) {
    // The result is not passed on: when there is no top screen the page is discarded and the
    // caller is not told.
    MVRouteScreens::presentInNavigationController(
        std::make_shared<MVActionWebViewController>(urlString, title, addMoravin));
}
