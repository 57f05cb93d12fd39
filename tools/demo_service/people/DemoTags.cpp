/*
 * Puts the service's Chinese tag words and offer bars into English for a client that does not read
 * Chinese. The reply is taken by value, and walk changes its strings in place, going down through
 * objects and arrays. The one thing calls share is a constant table, so they do not disturb one
 * another.
 */
#include "DemoTags.h"

#include "DemoMessages.h"

#include <string>
#include <unordered_map>

namespace demo {

namespace {

using nlohmann::json;

// Every tag name, tag group and bar the fixtures carry, with its English.
const std::unordered_map<std::string_view, std::string_view>& englishTags() {
    // Keys and values are views of string literals, which last as long as the program; text built
    // at run time must not go in.
    static const std::unordered_map<std::string_view, std::string_view> table = {
        // Groups
        {"适合年龄", "Ages"},
        {"年龄", "Age"},
        {"口音", "Accent"},
        {"教学风格", "Teaching style"},
        {"擅长", "Strengths"},
        // Ages
        {"3-6岁", "Ages 3-6"},
        {"7-12岁", "Ages 7-12"},
        {"13岁以上", "Ages 13+"},
        // Accents
        {"美音", "American accent"},
        {"英音", "British accent"},
        {"英式发音", "British pronunciation"},
        // Styles and strengths
        {"自然拼读", "Phonics"},
        {"活泼有趣", "Lively"},
        {"耐心细致", "Patient"},
        {"考试辅导", "Exam coaching"},
        {"幽默风趣", "Funny"},
        {"互动性强", "Interactive"},
        {"故事教学", "Storytelling"},
        {"少儿口语", "Kids' speaking"},
        {"英文绘本", "Picture books"},
        {"剑桥少儿英语", "Cambridge English for kids"},
        // Offers' bars
        {"新人特惠", "New student offer"},
        {"限时八折", "20% off for now"},
    };
    return table;
}

void translate(json& value) {
    if (!value.is_string())
        return;
    const auto& table = englishTags();
    if (auto it = table.find(value.get_ref<const std::string&>()); it != table.end())
        value = std::string(it->second);
}

bool isTag(const json& object) {
    auto has = [&](const char* key) {
        auto it = object.find(key);
        return it != object.end() && it->is_string();
    };
    // The label must be a string too: an object with a "name" and nothing else of this set is left
    // alone, as a person's is.
    return has("name") && ((has("group") && has("label")) || (has("groupName") && has("labelID")));
}

// Depth-first over the reply: replies are this service's own, their nesting a few levels deep.
void walk(json& value) {
    if (value.is_object()) {
        if (isTag(value))
            for (const char* key : {"name", "group", "groupName"})
                if (auto it = value.find(key); it != value.end())
                    translate(*it);
        for (auto& [key, item] : value.items()) {
            if (key == "colorbar") {
                translate(item);
                continue;
            }
            // A text given in both languages.
            if (item.is_string())
                if (auto english = value.find(key + "_en");
                    english != value.end() && english->is_string() && !english->get_ref<const std::string&>().empty()) {
                    // With "title" and a filled "title_en", "title" takes the English. This runs
                    // after the table, so a pair's text wins over it. Only an existing value is
                    // assigned, which keeps the loop's iterators valid.
                    item = *english;
                    continue;
                }
            walk(item);
        }
    } else if (value.is_array()) {
        for (auto& item : value)
            walk(item);
    }
}

} // namespace

json demoTagsFor(json data, std::string_view language) {
    if (demoClientReadsChinese(language))
        return data;
    walk(data);
    return data;
}

} // namespace demo
