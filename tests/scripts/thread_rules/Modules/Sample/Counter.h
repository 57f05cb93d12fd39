#pragma once

#include <memory>
#include <string>

// Counts taps. Main run loop only.
class Counter {
public:
    Counter();
    ~Counter();
    static std::shared_ptr<Counter> shared();
    void tap();
    void tap(int times);
    // An accessor of one statement needs no check.
    int count() const { return count_; }
    void reset() {
        count_ = 0;
        name_.clear();
    }
    // Pure arithmetic; any thread.
    static int twice(int count);
    virtual void changed() = 0;
    Counter& operator=(const Counter&) = delete;

private:
    void save();
    int count_ = 0;
    std::string name_;
};

// Keeps a name; safe from any thread, though its log is "main run loop only".
class Name {
public:
    void set(const std::string& name);
};

class Cache {
public:
    void put(int key);
    // Main run
    // loop only.
    void clear();
};
