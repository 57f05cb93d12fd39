#pragma once

#include "ui/Geometry.h"

#include <string>

namespace ui {

// Numbered as the platform numbers them; an unknown idiom is treated as a phone by callers.
enum class UserInterfaceIdiom { Unknown = -1, Phone = 0, Pad = 1 };

// Facts of the device's main screen and system. A shared instance (reset between tests); tests set any of
// them.
class Screen {
public:
    static Screen& main();

    Size size() const { return size_; }
    void setSize(Size size) { size_ = size; }
    Rect bounds() const { return {0, 0, size_.width, size_.height}; }
    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    UserInterfaceIdiom idiom() const { return idiom_; }
    void setIdiom(UserInterfaceIdiom idiom) { idiom_ = idiom; }
    bool isPad() const { return idiom_ == UserInterfaceIdiom::Pad; }

    // Dotted text such as "10.3.1"; systemVersionNumber reads its major.minor as a number.
    const std::string& systemVersion() const { return systemVersion_; }
    void setSystemVersion(std::string version) { systemVersion_ = std::move(version); }
    double systemVersionNumber() const;

private:
    Size size_{375, 667};
    double scale_ = 2;
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
    std::string systemVersion_ = "10.3";
};

} // namespace ui
