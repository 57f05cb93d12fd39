#pragma once

#include "DemoAccounts.h"
#include "DemoClock.h"
#include "DemoDiscovery.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

// The courses teachers made or changed here ("ugc/curriculum/add" and "change"), kept in a file of their own. The
// courses' catalogue reads through it: a changed course replaces its catalogue entry, a new one comes first. Any
// thread.
class DemoCourseBook {
public:
    // Empty: memory only.
    explicit DemoCourseBook(std::filesystem::path stateFile);

    // The catalogue's courses with the changes and the new courses.
    std::vector<nlohmann::json> merged(const nlohmann::json& catalogueCourses) const;
    // The new courses' ids, newest first.
    std::vector<int64_t> newCourseIds() const;

    // Kept before it shows; false when the file could not be written (and nothing changed).
    bool keep(const nlohmann::json& course);
    int64_t nextCourseId();

private:
    bool save() const;

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    // Newest first.
    std::vector<nlohmann::json> courses_;
    int64_t lastId_ = 0;
};

// "ugc/curriculum/add" and "ugc/curriculum/change" for signed-in teachers: every value checked against its range
// (title and brief present and bounded, a class time of the form's choices, a price of 1 cent to 9 digits of yuan,
// a subject and one of its sub-subjects of the catalogue, 1 to 500 pictures at web addresses); only a course's
// own teacher changes it. New courses are approved at once, so students find them. Installed after the courses'
// handlers, whose detail it reads.
void installCourseAuthoringHandlers(std::map<std::string, DemoHandler>& handlers,
                                    const std::map<std::string, nlohmann::json>& fixtures,
                                    const std::shared_ptr<DemoCourseBook>& book, DemoAccounts* accounts,
                                    DemoWallClock now = {});

} // namespace demo
