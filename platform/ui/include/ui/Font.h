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
    // On a pad every regular or bold system font is this much larger than asked.
    static constexpr double kPadEnlargement = 3;

    Font() = default;
    Font(std::string family, double pointSize, FontWeight weight = FontWeight::Regular)
        : family_(std::move(family)), pointSize_(pointSize), weight_(weight) {}

    // The system fonts as code asks for them: on a pad (Screen::main().isPad() at the time of asking) they
    // are kPadEnlargement points larger, so no widget can miss the rule.
    static Font systemFontOfSize(double pointSize);
    static Font boldSystemFontOfSize(double pointSize);
    // The system font of the size plus kPadEnlargement on every device, remembering what was added.
    static Font enlargedSystemFontOfSize(double pointSize, FontWeight weight = FontWeight::Regular);

    const std::string& familyName() const { return family_; }
    double pointSize() const { return pointSize_; }
    FontWeight weight() const { return weight_; }
    bool isBold() const { return weight_ == FontWeight::Bold; }
    // An explicit size: nothing added to it.
    Font withSize(double pointSize) const { return Font(family_, pointSize, weight_); }
    // The points the pad rule added, and so the size the code asked for; a layout's font reset starts from the
    // asked size so that it does not enlarge twice.
    double padEnlargement() const { return padEnlargement_; }
    double requestedPointSize() const { return pointSize_ - padEnlargement_; }

    // Distance from one baseline to the next for single-spaced text.
    double lineHeight() const;
    double ascender() const;
    // Negative, as the platform reports it.
    double descender() const;

    // A pango font description text, e.g. "WenQuanYi Micro Hei Bold 15".
    std::string description() const;

    // Fonts that look the same are equal, however their size came about.
    bool operator==(const Font& other) const {
        return family_ == other.family_ && pointSize_ == other.pointSize_ && weight_ == other.weight_;
    }

private:
    std::string family_ = kSystemFamily;
    double pointSize_ = 17;
    FontWeight weight_ = FontWeight::Regular;
    double padEnlargement_ = 0;
};

} // namespace ui
