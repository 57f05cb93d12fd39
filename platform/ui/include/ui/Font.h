#pragma once

#include <string>

namespace ui {

enum class FontWeight { Regular, Bold };

// A font by family, point size and weight. A value type; the metrics come from pango at a fixed resolution
// (one point is one unit), so every machine measures the same.
class Font {
public:
    // The one family the application ships; installed by the bootstrap.
    static constexpr const char* kSystemFamily = "WenQuanYi Micro Hei";

    Font() = default;
    Font(std::string family, double pointSize, FontWeight weight = FontWeight::Regular)
        : family_(std::move(family)), pointSize_(pointSize), weight_(weight) {}

    static Font systemFontOfSize(double pointSize) { return Font(kSystemFamily, pointSize); }
    static Font boldSystemFontOfSize(double pointSize) { return Font(kSystemFamily, pointSize, FontWeight::Bold); }

    const std::string& familyName() const { return family_; }
    double pointSize() const { return pointSize_; }
    FontWeight weight() const { return weight_; }
    bool isBold() const { return weight_ == FontWeight::Bold; }
    Font withSize(double pointSize) const { return Font(family_, pointSize, weight_); }

    // Distance from one baseline to the next for single-spaced text.
    double lineHeight() const;
    double ascender() const;
    // Negative, as the platform reports it.
    double descender() const;

    // A pango font description text, e.g. "WenQuanYi Micro Hei Bold 15".
    std::string description() const;

    bool operator==(const Font&) const = default;

private:
    std::string family_ = kSystemFamily;
    double pointSize_ = 17;
    FontWeight weight_ = FontWeight::Regular;
};

} // namespace ui
