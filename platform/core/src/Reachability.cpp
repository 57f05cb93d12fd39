/*
 * Works out from the machine's network interfaces whether it is reachable, and posts a
 * notification when the answer changes. A watcher thread waits on a netlink socket and asks the
 * main loop to refresh, which lists the interfaces, classifies them and stores the result under
 * the mutex. An override hides the measured state while it is set. Stopping wakes the thread
 * through an eventfd and joins it.
 */
#include "platform/Reachability.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

// nullopt means the listing failed, which differs from an empty list. An interface has one entry
// for each of its addresses.
std::optional<std::vector<InterfaceAddress>> listInterfaceAddresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<InterfaceAddress> result;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        InterfaceAddress entry;
        entry.name = it->ifa_name ? it->ifa_name : "";
        entry.up = (it->ifa_flags & IFF_UP) != 0;
        entry.running = (it->ifa_flags & IFF_RUNNING) != 0;
        entry.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        // ifa_addr can be null, and other families occur too; such entries are kept without an
        // address and isRoutable then turns them down.
        if (it->ifa_addr && (it->ifa_addr->sa_family == AF_INET || it->ifa_addr->sa_family == AF_INET6)) {
            socklen_t length = it->ifa_addr->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
            char host[NI_MAXHOST] = {};
            // NI_NUMERICHOST keeps this a plain conversion to text, with no name lookup that could
            // block.
            if (::getnameinfo(it->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0) {
                entry.family = it->ifa_addr->sa_family;
                entry.address = host;
            }
        }
        result.push_back(std::move(entry));
    }
    ::freeifaddrs(list);
    return result;
}

namespace {

bool isModemInterface(const std::string& name) {
    return name.rfind("wwan", 0) == 0 || name.rfind("rmnet", 0) == 0;
}

// A link-local IPv6 address alone reaches nothing beyond the cable.
bool isRoutable(const InterfaceAddress& entry) {
    if (entry.family == AF_INET)
        return true;
    // An address such as fe80::1%eth0 is turned down by its prefix.
    if (entry.family == AF_INET6)
        return entry.address.rfind("fe80:", 0) != 0;
    return false;
}

} // namespace

ReachabilityState Reachability::classify(const std::vector<InterfaceAddress>& interfaces) {
    bool cellular = false;
    for (const auto& entry : interfaces) {
        if (!entry.up || !entry.running || entry.loopback || !isRoutable(entry))
            continue;
        // Any usable link that is not a modem counts as WiFi, a wired one too, and settles the
        // answer. A modem is only noted, because a better link may follow: wwan0 and then eth0
        // gives WiFi.
        if (!isModemInterface(entry.name))
            return ReachabilityState::WiFi;
        cellular = true;
    }
    return cellular ? ReachabilityState::Cellular : ReachabilityState::NotReachable;
}

Reachability& Reachability::shared() {
    return *Shared<Reachability>::get();
}

Reachability::~Reachability() {
    stopMonitoring();
}

ReachabilityState Reachability::state() const {
    std::lock_guard lock(mutex_);
    return override_ ? *override_ : measured_;
}

bool Reachability::isReachable() const {
    auto current = state();
    return current == ReachabilityState::WiFi || current == ReachabilityState::Cellular;
}

bool Reachability::isMonitoring() const {
    std::lock_guard lock(mutex_);
    return monitoring_;
}

// before must be read ahead of the change. Call this without mutex_ held, since state() locks it.
void Reachability::postIfChanged(ReachabilityState before) {
    auto after = state();
    if (after == before)
        return;
    NotificationCenter::defaultCenter().post(ChangedNotification, nullptr, UserInfo{{"state", after}});
}

// While an override is set, the new measurement is stored but state() stays the same, so nothing
// is posted.
void Reachability::setMeasured(ReachabilityState measured) {
    auto before = state();
    {
        std::lock_guard lock(mutex_);
        measured_ = measured;
    }
    postIfChanged(before);
}

void Reachability::refresh() {
    auto interfaces = listInterfaceAddresses();
    setMeasured(interfaces ? classify(*interfaces) : ReachabilityState::NotReachable);
}

// nullopt lifts the override, and observers hear of it only if the measured state differs from the
// pinned one.
void Reachability::setOverride(std::optional<ReachabilityState> pinned) {
    auto before = state();
    {
        std::lock_guard lock(mutex_);
        override_ = pinned;
    }
    postIfChanged(before);
}

void Reachability::startMonitoring() {
    // The thread and the queued calls hold only a weak reference, so monitoring does not keep the
    // object alive.
    std::weak_ptr<Reachability> weak = weak_from_this();
    {
        std::lock_guard lock(mutex_);
        if (monitoring_)
            return;
        monitoring_ = true;
    }
    // Like the phone's monitor, the first state arrives asynchronously.
    RunLoop::main().post(weakCall(weak, [](Reachability& self) { self.refresh(); }));

    int netlinkFd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlinkFd < 0) {
        spdlog::warn("reachability: no netlink socket; changes will not be followed");
        return;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Link changes and added or removed IPv4 and IPv6 addresses, the same facts classify looks at.
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(netlinkFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        spdlog::warn("reachability: netlink bind failed; changes will not be followed");
        ::close(netlinkFd);
        return;
    }
    int wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (wakeFd < 0) {
        ::close(netlinkFd);
        return;
    }
    std::lock_guard lock(mutex_);
    wakeFd_ = wakeFd;
    watcher_ = std::thread([netlinkFd, wakeFd, weak] { watchLoop(netlinkFd, wakeFd, weak); });
}

// Owns netlinkFd and closes it on the way out; wakeFd belongs to stopMonitoring.
void Reachability::watchLoop(int netlinkFd, int wakeFd, const std::weak_ptr<Reachability>& weak) {
    char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{netlinkFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Checked first, so a stop is obeyed even while link messages keep coming.
        if (fds[1].revents)
            break;
        if (fds[0].revents & POLLIN) {
            bool changed = false;
            // Drains what is queued, so a burst leads to one refresh. The messages are not parsed,
            // as refresh lists everything anew.
            while (::recv(netlinkFd, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
                changed = true;
            if (changed) {
                RunLoop::main().post(weakCall(weak, [](Reachability& self) { self.refresh(); }));
            }
        } else if (fds[0].revents) {
            break;
        }
    }
    ::close(netlinkFd);
}

void Reachability::stopMonitoring() {
    std::thread watcher;
    int wakeFd = -1;
    {
        // Thread and descriptor are taken out under the lock, so a second stop finds neither and
        // simply returns.
        std::lock_guard lock(mutex_);
        monitoring_ = false;
        watcher.swap(watcher_);
        wakeFd = wakeFd_;
        wakeFd_ = -1;
    }
    if (wakeFd >= 0) {
        // An eventfd takes eight-byte writes; a nonzero one makes it readable and ends the poll.
        uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
    }
    // Joined before wakeFd is closed, because the thread may still be polling it and the number
    // could be reused.
    if (watcher.joinable())
        watcher.join();
    if (wakeFd >= 0)
        ::close(wakeFd);
}

} // namespace platform
