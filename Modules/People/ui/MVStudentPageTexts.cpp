/*
 * Translates the text first, then fills the placeholders of the translation.
 */
#include "PeopleUI/MVStudentPageTexts.h"

#include "platform/Localized.h"

std::string student_page::format(const std::string& text, std::initializer_list<std::string> arguments) {
    return platform::fillPlaceholders(localized(text), arguments);
}
