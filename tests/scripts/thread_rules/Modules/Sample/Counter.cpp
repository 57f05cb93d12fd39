/*
 * Adds up taps in count_: tap() checks for the main loop, then passes one tap to tap(int), which
 * makes no check.
 */
#include "Sample/Counter.h"

#include "platform/MainLoopChecker.h"

Counter::Counter() {}
Counter::~Counter() {}

std::shared_ptr<Counter> Counter::shared() {
    MV_CHECK_MAIN_LOOP();
    return nullptr;
}

void Counter::tap() {
    MV_CHECK_MAIN_LOOP();
    tap(1);
}

void Counter::tap(int times) {
    count_ += times;
}

int Counter::twice(int count) {
    return count * 2;
}

void Counter::save() {}

void Name::set(const std::string&) {}

void Cache::put(int) {}
