#pragma once

#include "ui/Label.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class LinkLabel;

class LinkLabelDelegate {
public:
    virtual ~LinkLabelDelegate() = default;
    virtual void linkLabelDidTapLink(LinkLabel& label, const std::string& url) = 0;
};

// A label whose link runs take taps: a finger that goes down and up on the same link reports its address
// to the delegate and the handler. Touches that start off a link go on up the responder chain, so the row
// or bubble under the label still gets them. With link detection on, web addresses in plain text become
// links drawn in the link colour.
class LinkLabel : public Label {
public:
    LinkLabel();
    explicit LinkLabel(const Rect& frame);

    std::shared_ptr<LinkLabelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<LinkLabelDelegate> delegate) { delegate_ = std::move(delegate); }
    void setLinkTapHandler(std::function<void(const std::string& url)> handler) { handler_ = std::move(handler); }

    bool detectsLinks() const { return detectsLinks_; }
    // Applies to the next setText.
    void setDetectsLinks(bool detects) { detectsLinks_ = detects; }
    const Color& linkColor() const { return linkColor_; }
    void setLinkColor(const Color& color) { linkColor_ = color; }

    // Plain text; with detection on, its web addresses become links.
    void setText(const std::string& text) override;

    // The web addresses in the text ("http://", "https://" or "www." up to a blank or a character no address
    // holds, trailing punctuation left out), as UTF-16 ranges with the address each opens.
    struct DetectedLink {
        size_t location;
        size_t length;
        std::string url;
    };
    static std::vector<DetectedLink> detectLinks(const std::string& text);

    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<Touch*>& touches, const Event& event) override;

private:
    std::weak_ptr<LinkLabelDelegate> delegate_;
    std::function<void(const std::string&)> handler_;
    bool detectsLinks_ = true;
    Color linkColor_ = Color::rgba(0, 122 / 255.0, 1);
    // Set while a finger that went down on a link is tracked.
    std::optional<std::string> pressedLink_;
    bool tracking_ = false;
};

using LinkLabelRef = std::shared_ptr<LinkLabel>;

} // namespace ui
