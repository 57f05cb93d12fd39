#pragma once

#include "Discovery/MVSearchTeacherModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/TextField/MVSearchBar.h"
#include "ui/SearchBar.h"

#include <cstdint>
#include <memory>
#include <string>

// The kinds of search results, in the order the combined screen shows its groups.
enum MVSearchType : int64_t {
    MVSearchTypeTeacherName = 1,
    MVSearchTypeTeacherSign = 2,
    MVSearchTypeCourseName = 3,
};

// Titles, placeholders and the hint views the two search screens share.
struct MVSearchScreens {
    static constexpr double kHeaderHeight = 30;
    static constexpr double kSpacerHeight = 5;
    static constexpr double kHintTop = 164;
    static constexpr double kHintFontSize = 14;
    static constexpr const char* kNoResultText = "没有搜索结果";

    // The kind's group title and search placeholder (localised); empty outside 1 to 3.
    static std::string groupTitle(int64_t type);
    static std::string placeholder(int64_t type);
    // "没有搜索结果" 164 points down, and a grey spinner there, each built once per screen class.
    static std::shared_ptr<ui::View> noResultView(const std::string& screenClass, ui::ViewController& screen);
    static std::shared_ptr<ui::View> loadingView(const std::string& screenClass, ui::ViewController& screen);
};

// The combined search: teachers by name, teachers by introduction and courses, a few of each, searched anew
// on every change of the text. Presented from the home tabs.
class MVSearchTeacherController : public MVCustomTableViewController, public ui::SearchBarDelegate {
public:
    static constexpr const char* kClassName = "MVSearchTeacherController";
    static constexpr long kSectionCount = 8;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<MVSearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<MVSearchTeacherModel>& searchTeacherModel() const { return searchTeacherModel_; }
    const std::string& keyword() const { return keyword_; }

    void searchWithKeyword(const std::string& text);
    void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& searchText) override;

    std::shared_ptr<ui::View> createNoDataView() override;
    std::shared_ptr<ui::View> createLoadingView() override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

private:
    void buildSearchBar();
    void buildSearchTeacherController() {}
    void buildTableView();
    void buildModel();
    // Which result group a results section shows (sections 1, 4, 7), 0 for the others.
    static int64_t typeOfResultSection(long section);
    long resultCount(int64_t type) const;
    bool hasMore(int64_t type) const;

    std::shared_ptr<MVSearchBar> searchBar_;
    std::shared_ptr<MVSearchTeacherModel> searchTeacherModel_;
    std::string keyword_;
};
