#pragma once

#include "People/MVCallStatusNotification.h"
#include "People/MVTeacherModel.h"

#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

inline constexpr char kGlobalNotificationEvaluateSuccess[] = "GlobalNotificationEvaluateSuccess";

// One paged list of the teacher page whose items belong to another subsystem (lives, courses, ratings, groups,
// audio posts). That subsystem serves it through the maker below; until it does, the list is empty and
// loads nothing. Main run loop only.
class MVTeacherPageList {
public:
    // Runs on the main loop once the page arrived or failed.
    using Done = std::function<void(bool succeeded, const std::string& message)>;

    virtual ~MVTeacherPageList() = default;

    virtual size_t count() const = 0;
    virtual bool hasMore() const = 0;
    // The first page again, or the next one.
    virtual void load(bool firstPage, Done done) = 0;
    // The row for the item and its height. The lives list gives its whole grid as the row of index 0.
    virtual std::shared_ptr<ui::TableViewCell> cellAt(ui::TableView& tableView, size_t index) = 0;
    virtual double heightAt(size_t index) = 0;
    // The arguments the item's own screen opens with (ids in the service's keys).
    virtual nlohmann::json argumentsAt(size_t index) const = 0;
    // The ratings list's summary row above its items and its show-all row below them (the row's button runs
    // showAll); other lists have neither. A teacher page gives the teacher's score and count, a course page the
    // course's.
    std::shared_ptr<ui::TableViewCell> summaryCell(const MVTeacherModel& teacher);
    virtual std::shared_ptr<ui::TableViewCell> summaryCellWithScore(double score, int64_t evaluateCount);
    virtual double summaryHeight() const;
    std::shared_ptr<ui::TableViewCell> showAllCell(const MVTeacherModel& teacher, std::function<void()> showAll);
    virtual std::shared_ptr<ui::TableViewCell> showAllCellWithCount(int64_t evaluateCount,
                                                                    std::function<void()> showAll);
    virtual double showAllHeight() const;
    // The screen of every item, sharing this list's pages; none when the list has no such screen of its own.
    virtual std::shared_ptr<ui::ViewController> allItemsScreen(const std::shared_ptr<MVTeacherModel>& teacher);
};

enum class MVTeacherPageListKind { lives, courses, ratingsPreview, allRatings, groups, podcasts };

// What the teacher page needs of subsystems that sit beside or above People: the lists, the call manager and
// the course tab's red dot flag. Each has an empty stand-in; the owner installs the real one
// when it starts. Main run loop only.
struct MVTeacherPageServices {
    using ListMaker = std::function<std::shared_ptr<MVTeacherPageList>(MVTeacherPageListKind, int64_t teacherId)>;
    // The finish block gets the teacher's status when it was fetched.
    using StartCall = std::function<void(const std::shared_ptr<MVTeacherModel>& teacher, double dealPrice,
                                         std::function<void(int status)> finish)>;

    ListMaker listMaker;
    // 0 without a call, 1 dialing, else a call under way.
    std::function<int()> callStatus;
    std::function<void()> showCallPage;
    StartCall startCall;
    std::function<bool()> courseTabNew;
    std::function<void(bool)> setCourseTabNew;

    // The services in use: each hook not installed falls back to its stand-in.
    static MVTeacherPageServices& shared();
    // Puts back every stand-in (tests).
    static void reset();

    std::shared_ptr<MVTeacherPageList> makeList(MVTeacherPageListKind kind, int64_t teacherId) const;
    int currentCallStatus() const;
    bool isCourseTabNew() const;
};

// The stand-in list: no items, nothing more, every load succeeds at once.
class MVEmptyTeacherPageList : public MVTeacherPageList {
public:
    size_t count() const override { return 0; }
    bool hasMore() const override { return false; }
    void load(bool firstPage, Done done) override;
    std::shared_ptr<ui::TableViewCell> cellAt(ui::TableView& tableView, size_t index) override;
    double heightAt(size_t /*index*/) override { return 0; }
    nlohmann::json argumentsAt(size_t /*index*/) const override { return nlohmann::json::object(); }
};
