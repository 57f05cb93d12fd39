#include "PeopleUI/MVStudentPageTexts.h"

#include "platform/Localized.h"

std::string student_page::format(const std::string& text, std::initializer_list<std::string> arguments) {
    const std::string pattern = localized(text);
    std::string out;
    size_t from = 0;
    auto argument = arguments.begin();
    while (argument != arguments.end()) {
        const size_t at = pattern.find("%@", from);
        if (at == std::string::npos)
            break;
        // An argument is copied as it stands: a "%@" inside it is not filled again.
        out.append(pattern, from, at - from);
        out += *argument++;
        from = at + 2;
    }
    out.append(pattern, from, std::string::npos);
    return out;
}
