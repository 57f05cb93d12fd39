#pragma once

#include "DemoAccounts.h"
#include "DemoAreaState.h"
#include "DemoClock.h"
#include "DemoDiscovery.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

// The courses teachers made or changed here ("ugc/curriculum/add" and "change"), one record per course in the state
// folder's store (an earlier run's file is imported): a change writes that course alone. The courses' catalogue
// reads through it: a changed course replaces its catalogue entry, a new one comes first. Courses are handed out
// shared and never changed in place, so a reader's view costs no copy. Any thread.
class DemoCourseBook {
public:
    // Empty: memory only. Each teacher makes at most maxPerTeacher courses.
    explicit DemoCourseBook(std::filesystem::path stateFile, size_t maxPerTeacher = 100);

    using Course = std::shared_ptr<const nlohmann::json>;

    // The catalogue's courses with the changes, after the new courses (newest first).
    std::vector<Course> merged(const nlohmann::json& catalogueCourses) const;
    // The new courses' ids, newest first.
    std::vector<int64_t> newCourseIds() const;
    // Moves on with every change kept: a view built at one version is current while it stays.
    uint64_t version() const;

    // A new course of the teacher's under the next id, kept before it shows: its id; 0 when the teacher has made as
    // many as she may (full) or it could not be kept.
    struct Added {
        int64_t kid = 0;
        bool full = false;
    };
    Added add(nlohmann::json course, int64_t teacher);
    // A change to a course made here or to one of the catalogue's, kept before it shows; false when it could not be
    // kept (and nothing changed).
    bool keep(const nlohmann::json& course);

private:
    struct Entry {
        Course course; // without its "made" flag
        bool made = false;
    };
    static nlohmann::json stored(const Entry& entry);

    mutable std::mutex mutex_;
    DemoAreaState area_;
    size_t maxPerTeacher_;
    // Newest first.
    std::vector<Entry> courses_;
    std::map<int64_t, size_t> madeBy_;
    int64_t lastId_ = 0;
    uint64_t version_ = 0;
};

// "ugc/curriculum/add" and "ugc/curriculum/change" for signed-in teachers: every value checked against the course
// form's ranges (title and brief present and bounded, a class time of the form's choices, a whole number of yuan
// from 1 to 9 digits, a subject and one of its sub-subjects of the catalogue, 6 to 500 pictures, each one of this
// service's own as picture() keeps it); only a course's own teacher changes it, and each teacher makes a bounded
// number of courses. New courses are approved at once, so students find them. Installed after the courses'
// handlers, whose detail it reads.
void installCourseAuthoringHandlers(std::map<std::string, DemoHandler>& handlers,
                                    const std::map<std::string, nlohmann::json>& fixtures,
                                    const std::shared_ptr<DemoCourseBook>& book, DemoAccounts* accounts,
                                    DemoWallClock now = {},
                                    std::function<std::optional<std::string>(const std::string& url)> picture = {});

} // namespace demo
