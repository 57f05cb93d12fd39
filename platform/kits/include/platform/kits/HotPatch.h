#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Stand-in for the outside hot-patch script service. It records its start and each request to synchronise,
// and it runs no code: a patch is a script from outside the application, and nothing here runs one. Should
// patching ever be built, a patch's signature is checked against a key shipped with the application before
// anything else is done with it, and an unsigned or badly signed patch is dropped.
class HotPatch {
public:
    static HotPatch& shared();

    void startWithAppKey(const std::string& appKey);
    // Counts the request; fetches nothing.
    void sync();
    // A patch as a download would hand it in: refused and dropped, never run. Always false.
    bool applyPatch(const std::string& script);

    bool started() const;
    std::string appKey() const;
    int syncCount() const;
    // Patches that were handed in and dropped.
    int refusedPatchCount() const;

    // Back to a service that was never started (test fixtures).
    void reset();

private:
    mutable std::mutex mutex_;
    bool started_ = false;
    std::string appKey_;
    int syncCount_ = 0;
    int refusedPatchCount_ = 0;
};

} // namespace platform
