#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

enum class ReachabilityState { Unknown, NotReachable, WiFi, Cellular };

// One address of one network interface, as the system lists them.
struct InterfaceAddress {
    std::string name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    int family = 0;      // AF_INET, AF_INET6, or 0 for an interface without an address entry
    std::string address; // numeric form; empty when family is 0
};

// Every interface address in system order; nothing when the list cannot be read.
std::optional<std::vector<InterfaceAddress>> listInterfaceAddresses();

// Network reachability of the machine. A usable non-loopback interface counts as Wi-Fi; a usable modem
// interface alone (wwan, rmnet) counts as cellular. Before monitoring has produced a state it is Unknown.
class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    // Posted on the main run loop whenever the state changes; userInfo "state" holds the new ReachabilityState.
    static constexpr const char* ChangedNotification = "PlatformReachabilityChangedNotification";

    static Reachability& shared();

    Reachability() = default;
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    ReachabilityState state() const;
    bool isReachable() const;
    bool isReachableViaWiFi() const { return state() == ReachabilityState::WiFi; }

    // Reads the interfaces on the main loop's next turn and then follows kernel link and address changes.
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const;

    // Reads the interfaces now (main thread) and posts the change, if any.
    void refresh();

    // Tests pin the state; nothing restores the measured one. Posts when the visible state changes.
    void setOverride(std::optional<ReachabilityState> state);

    static ReachabilityState classify(const std::vector<InterfaceAddress>& interfaces);

private:
    void setMeasured(ReachabilityState state);
    void postIfChanged(ReachabilityState before);
    static void watchLoop(int netlinkFd, int wakeFd, const std::weak_ptr<Reachability>& weak);

    mutable std::mutex mutex_;
    ReachabilityState measured_ = ReachabilityState::Unknown;
    std::optional<ReachabilityState> override_;

    std::thread watcher_;
    int wakeFd_ = -1;
    bool monitoring_ = false;
};

} // namespace platform
