#pragma once

#include <memory>
#include <optional>
#include <string>

// The only road to the usage-analytics service. Every screen reports named events with one attribute,
// "tag". Events of one kind of edition go through the filtered forms: student events ("s_", tags
// "s_tag_...") reach the service only in the student editions, teacher events ("t_", tags "t_tag_...")
// only in the teacher edition, each with its six-character tag prefix dropped.
class MVAnalyticsHelper {
public:
    // Created once; creating it starts the service with the application key, the channel and the version.
    static std::shared_ptr<MVAnalyticsHelper> sharedManager();

    // Attributes {"tag": tag}; empty without a tag.
    static void event(const std::string& event, const std::optional<std::string>& tag = std::nullopt);
    static void studentEvent(const std::string& event, const std::optional<std::string>& tag);
    static void teacherEvent(const std::string& event, const std::optional<std::string>& tag);

    // Makes the helper the analytics road of the lower layers (tapped remote notifications); called at
    // start-up.
    static void installService();

    static constexpr char kStudentTagPrefix[] = "s_tag_";
    static constexpr char kTeacherTagPrefix[] = "t_tag_";
    static constexpr int kReportPolicy = 1;

    MVAnalyticsHelper();
};
