#pragma once

namespace platform {

// System sounds: the phone's vibration. Here it is counted (nothing on a desktop vibrates). Main run loop only.
class SystemSound {
public:
    static SystemSound& shared();

    void vibrate() { ++vibrations_; }
    int vibrationCount() const { return vibrations_; }

private:
    int vibrations_ = 0;
};

} // namespace platform
