#pragma once

// The edition each shell test program is built as, named by that program's own file so that the tests
// check the linked edition object against an independent answer.
enum class TestEdition { Teacher, Student, Kids };

extern const TestEdition kTestEdition;

// The value of a per-edition table for the running program.
template <class T> T forEdition(T teacher, T student, T kids) {
    switch (kTestEdition) {
    case TestEdition::Teacher:
        return teacher;
    case TestEdition::Student:
        return student;
    case TestEdition::Kids:
        break;
    }
    return kids;
}
