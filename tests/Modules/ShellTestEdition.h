#pragma once

#include <atomic>

// The edition each shell test program is built as, named by that program's own file so that the tests
// check the linked edition object against an independent answer.
enum class TestEdition { Teacher, Student, Kids };

// The program's edition, counting its reads: a case that reads neither this nor the application's edition flags
// runs alike in every edition's program, and runs in one of them only (ShellEditionCases.cpp).
class TestEditionRead {
public:
    constexpr explicit TestEditionRead(TestEdition edition) : edition_(edition) {}

    operator TestEdition() const {
        noteRead();
        return edition_;
    }
    void noteRead() const { reads_.fetch_add(1, std::memory_order_relaxed); }
    unsigned long reads() const { return reads_.load(std::memory_order_relaxed); }

private:
    TestEdition edition_;
    mutable std::atomic<unsigned long> reads_{0};
};

extern const TestEditionRead kTestEdition;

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
