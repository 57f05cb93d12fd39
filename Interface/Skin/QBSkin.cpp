/*
 * Looks up colours in a JSON table read once at construction, and images among the bundle's scale
 * variants. Loaded images stay in a map that the const lookups fill, so the lookups check that
 * they run on the main loop. Without a usable table the skin still works: each colour request then
 * ends in the black fallback.
 */
#include "Interface/Skin/QBSkin.h"

#include "Base/QBAdditions/QBColorAdditions.h"
#include "platform/Bundle.h"
#include "platform/Json.h"
#include "platform/MainLoopChecker.h"
#include "ui/Screen.h"

#include <spdlog/spdlog.h>

#include <vector>

QBSkin::QBSkin() {
    auto text = platform::Bundle::main().readResource(kSkinResource);
    if (!text)
        return;
    auto table = platform::parseJson(*text);
    if (table.is_object())
        currentPlist_ = std::move(table);
    else
        spdlog::warn("skin table {} is not a JSON object", kSkinResource);
}

ui::Color QBSkin::colorForKey(const std::string& key) const {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::string> parts;
    // The object test is repeated here because setCurrentPlist accepts any JSON value.
    if (currentPlist_ && currentPlist_->is_object()) {
        auto it = currentPlist_->find(key);
        if (it != currentPlist_->end() && it->is_string()) {
            const auto& value = it->get_ref<const std::string&>();
            size_t start = 0;
            // Splits at each comma and keeps empty parts: "000000,28" gives "000000" and "28". A
            // missing key or a value that is not a string leaves no parts and ends in the warning
            // below.
            for (;;) {
                size_t comma = value.find(',', start);
                parts.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
    }
    if (parts.size() == 1)
        return UIColorQBAdditions::colorWithHexString(parts[0]);
    if (parts.size() == 2)
        return UIColorQBAdditions::colorWithHexString(parts[0], parts[1]);
    spdlog::warn("warning: 这个颜色找不到：{}", key);
    return ui::Color::blackColor();
}

ui::ImageRef QBSkin::imageForKey(const std::string& name) const {
    MV_CHECK_MAIN_LOOP();
    if (name.empty())
        return nullptr;
    // The map is keyed by the name as asked, so "back" and "back.png" are two entries. Failed
    // lookups are not kept and search the bundle again.
    if (auto it = images_.find(name); it != images_.end())
        return it->second;
    std::string base = name;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0)
        base.resize(base.size() - 4);
    // The screen's own scale first, as the platform picks among the variants.
    std::vector<std::string> suffixes = ui::Screen::main().scale() >= 3 ? std::vector<std::string>{"@3x", "@2x", ""}
                                                                        : std::vector<std::string>{"@2x", "@3x", ""};
    for (const auto& suffix : suffixes) {
        auto path = platform::Bundle::main().resourcePath(std::string(kImageFolder) + "/" + base + suffix + ".png");
        if (!path)
            continue;
        // A file that yields no image does not end the search; the next variant is tried.
        if (auto image = ui::Image::fromFile(*path)) {
            images_[name] = image;
            return image;
        }
    }
    return nullptr;
}

// The name is used as given, without the skin folder, a scale mark or an added extension.
ui::ImageRef QBSkin::imageForResourceName(const std::string& name) const {
    MV_CHECK_MAIN_LOOP();
    auto data = platform::Bundle::main().readResource(name);
    return data ? ui::Image::decode(*data) : nullptr;
}
