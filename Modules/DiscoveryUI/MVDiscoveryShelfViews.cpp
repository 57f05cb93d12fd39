/*
 * Draws the discovery page's album shelf and program rows from shelf items. Binding the shelf
 * reads its list afresh, fits the number of tiles to it and hands each tile an item; a tap on a
 * tile comes back to the shelf, which pushes the album's page. A program row is handed its item
 * directly and handles no taps itself. In tiles and rows alike the setters fill in pictures and
 * texts, a null item blanks them, and the frames are worked out in layoutSubviews.
 */
#include "DiscoveryUI/MVDiscoveryShelfViews.h"

#include "DiscoveryUI/MVDiscoveryPageStyle.h"

#include "Base/MVUtils.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>

namespace {

using platform::localized;

// The band and its lines grow on a pad, whose type is 3 points larger.
constexpr double kTileBandHeight = 36;
constexpr double kTileBandHeightPad = 44;
constexpr double kTileInset = 6;
constexpr double kTileTitleFont = 13;
constexpr double kTileDetailFont = 10;
constexpr double kTileRatio = 114.0 / 165.0;

constexpr double kRowHeight = 88;
constexpr double kRowPhotoSide = 68;
constexpr double kRowGap = 10;
constexpr double kRowTitleFont = 15;
constexpr double kRowDetailFont = 12;

// The clear background lets the tile band or the row show through, and a text too long for its
// frame is cut at the tail.
std::shared_ptr<ui::Label> makeLabel(double size, ui::Color color) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(size));
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    return label;
}

// Pushes a screen made by class name on the visible screen's stack, without the bottom bar.
void pushScreen(const std::string& className, const nlohmann::json& arguments) {
    auto current = QBViewControllerUtils::currentViewController();
    auto navigation = current ? current->navigationController() : nullptr;
    auto screen = MVScreenRegistry::makeScreen(className, arguments);
    // Nothing happens when no screen is visible, when it sits in no navigation controller, or when
    // the registry makes no screen for the name.
    if (!navigation || !screen)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

} // namespace

// ---- album tile

ui::Size MVDiscoveryAlbumTile::tileSize() {
    // There is one gap at each edge and one between tiles, hence three gaps for two tiles and four
    // for three. A phone 375 points wide gives (375 − 45) / 2 = 165 by 114; a pad 768 wide gives
    // (768 − 60) / 3 = 236 by about 163.
    const auto& screen = ui::Screen::main();
    const double width =
        screen.isPad() ? (screen.size().width - 4 * kSpacing) / 3 : (screen.size().width - 3 * kSpacing) / 2;
    return {width, width * kTileRatio};
}

MVDiscoveryAlbumTile::MVDiscoveryAlbumTile() {
    // Subviews are added from back to front: the cover, then the band over it, then the labels
    // over the band. All of them have interaction turned off so that a touch anywhere lands on the
    // tile, which carries the tap action.
    cover_ = ui::View::create<MVImageView>();
    cover_->setBackgroundColor(MVDiscoveryPageStyle::kCoverPlaceholder);
    cover_->setContentMode(ui::ContentMode::ScaleAspectFill);
    cover_->setUserInteractionEnabled(false);
    addSubview(cover_);
    band_ = ui::View::create<ui::View>();
    band_->setBackgroundColor(MVDiscoveryPageStyle::kTileBand);
    band_->setUserInteractionEnabled(false);
    addSubview(band_);
    title_ = makeLabel(kTileTitleFont, MVDiscoveryPageStyle::kTileText);
    programCount_ = makeLabel(kTileDetailFont, MVDiscoveryPageStyle::kTileText);
    playCount_ = makeLabel(kTileDetailFont, MVDiscoveryPageStyle::kTileText);
    playCount_->setTextAlignment(ui::TextAlignment::Right);
    for (const auto& label : {title_, programCount_, playCount_}) {
        label->setUserInteractionEnabled(false);
        addSubview(label);
    }
    // Masking is what makes the corner radius cut the cover and the band, which reach into the
    // tile's corners.
    layer().setCornerRadius(kCornerRadius);
    layer().setMasksToBounds(true);
}

void MVDiscoveryAlbumTile::setTileWithItem(const std::shared_ptr<MVDiscoveryShelfItem>& item) {
    item_ = item;
    if (!item) {
        // A reused tile shows nothing of its last album.
        cover_->setImageWithURL(std::nullopt, skinImage("icon_podcast_default_image"));
        for (const auto& label : {title_, programCount_, playCount_})
            label->setText("");
        return;
    }
    // An empty address is passed as no address, which leaves the default image to stand for the
    // cover.
    cover_->setImageWithURL(item->coverUrl.empty() ? std::nullopt : std::optional<std::string>(item->coverUrl),
                            skinImage("icon_podcast_default_image"));
    title_->setText(item->title);
    programCount_->setText(
        platform::fillPlaceholders(localized("%@个节目"), {MVUtils::readableNumberWithNumber(item->programCount)}));
    playCount_->setText(platform::fillPlaceholders(localized("%@次播放_discovery"),
                                                   {MVUtils::readableNumberWithNumber(item->playCount)}));
    setNeedsLayout();
}

// Everything in the band is placed up from the tile's foot. In a phone tile of 165 by 114 the band
// starts at 78, the title runs from 80 to 98 and the detail line from 98 to 112. The pad's taller
// lines need its 44-point band: the title ends 20 points above the foot and the detail line starts
// 19 above it.
void MVDiscoveryAlbumTile::layoutSubviews() {
    ui::Control::layoutSubviews();
    const auto size = bounds().size;
    const bool pad = ui::Screen::main().isPad();
    const double band = pad ? kTileBandHeightPad : kTileBandHeight;
    const double titleHeight = pad ? 22 : 18, detailHeight = pad ? 17 : 14;
    cover_->setFrame({0, 0, size.width, size.height});
    band_->setFrame({0, size.height - band, size.width, band});
    // Kept from going negative while the tile has no width yet. The two counts share it equally,
    // the plays aligned to the right edge.
    const double inner = std::max(0.0, size.width - 2 * kTileInset);
    title_->setFrame({kTileInset, size.height - band + 2, inner, titleHeight});
    const double detailY = size.height - detailHeight - 2;
    programCount_->setFrame({kTileInset, detailY, inner / 2, detailHeight});
    playCount_->setFrame({kTileInset + inner / 2, detailY, inner / 2, detailHeight});
}

// ---- album shelf

size_t MVDiscoveryAlbumShelfCell::maxTiles() {
    // Must agree with tileSize(), whose widths are worked out for exactly this many tiles across
    // the screen.
    MV_CHECK_MAIN_LOOP();
    return ui::Screen::main().isPad() ? 3 : 2;
}

// The new shelf has no tiles until setAlbumShelfWithIndexPath is called. A null list is accepted
// and gives an empty shelf.
std::shared_ptr<MVDiscoveryAlbumShelfCell>
MVDiscoveryAlbumShelfCell::initWithListModel(std::shared_ptr<MVDiscoveryShelfListModel> list) {
    MV_CHECK_MAIN_LOOP();
    auto shelf = std::make_shared<MVDiscoveryAlbumShelfCell>();
    shelf->list_ = std::move(list);
    return shelf;
}

MVDiscoveryAlbumShelfCell::MVDiscoveryAlbumShelfCell() {
    setSeparatorsHidden(true);
    // The tiles answer taps, not the row, so the row shows no selection.
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setContentViewHighlightedColor(ui::Color::whiteColor());
}

void MVDiscoveryAlbumShelfCell::setAlbumShelfWithIndexPath(ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    indexPath_ = indexPath;
    // Zero without a list, otherwise the list's size up to maxTiles(). Surplus tiles are then
    // removed and lacking ones added: a pad shelf going from three albums to one drops its last
    // two tiles and keeps the first.
    const size_t count = list_ ? std::min(list_->list().size(), maxTiles()) : 0;
    while (tiles_.size() > count) {
        tiles_.back()->removeFromSuperview();
        tiles_.pop_back();
    }
    while (tiles_.size() < count) {
        auto tile = ui::View::create<MVDiscoveryAlbumTile>();
        // The shelf owns its tiles and each tile owns its action, so strong captures of either
        // would form a cycle and neither would be freed. sharedFrom(this) needs the shelf to be
        // held by a shared_ptr already, so this method cannot be called from the constructor.
        std::weak_ptr<MVDiscoveryAlbumShelfCell> weak =
            std::static_pointer_cast<MVDiscoveryAlbumShelfCell>(sharedFrom(this));
        std::weak_ptr<MVDiscoveryAlbumTile> weakTile = tile;
        tile->addAction(
            [weak, weakTile](ui::Control&, const ui::Event*) {
                auto self = weak.lock();
                auto tapped = weakTile.lock();
                if (self && tapped)
                    self->onTile(*tapped);
            },
            ui::ControlEventTouchUpInside);
        contentView()->addSubview(tile);
        tiles_.push_back(std::move(tile));
    }
    // Kept tiles are bound again as well as new ones, since a reload may have put another album at
    // the same index.
    for (size_t i = 0; i < count; ++i)
        tiles_[i]->setTileWithItem(list_->itemAt(i));
    setNeedsLayout();
}

void MVDiscoveryAlbumShelfCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    // The width comes from the screen, not from the cell. On a phone 375 points wide the tiles
    // start at 15 and 195, and the second ends at 360, leaving the same 15 at the right.
    const auto size = MVDiscoveryAlbumTile::tileSize();
    double x = MVDiscoveryAlbumTile::kSpacing;
    for (const auto& tile : tiles_) {
        tile->setFrame({x, 0, size.width, size.height});
        x += size.width + MVDiscoveryAlbumTile::kSpacing;
    }
}

void MVDiscoveryAlbumShelfCell::onTile(const MVDiscoveryAlbumTile& tile) {
    // Held by its own pointer because the clicked block runs before the push and may rebind the
    // tile; the page opened is still that of the album tapped.
    auto item = tile.item();
    if (!item)
        return;
    if (cellClicked_)
        cellClicked_();
    pushScreen(kAlbumScreen, {{"album_id", item->itemId}});
}

// ---- program row

std::shared_ptr<MVDiscoveryProgramRow> MVDiscoveryProgramRow::cell() {
    auto row = std::make_shared<MVDiscoveryProgramRow>();
    // Starts at full screen width and row height, so the row has a real size before a table lays
    // it out.
    row->setFrame({0, 0, ui::Screen::main().size().width, kRowHeight});
    return row;
}

double MVDiscoveryProgramRow::cellHeight() {
    return kRowHeight;
}

MVDiscoveryProgramRow::MVDiscoveryProgramRow() {
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    photo_ = ui::View::create<MVImageView>();
    photo_->setBackgroundColor(MVDiscoveryPageStyle::kCoverPlaceholder);
    photo_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Aspect fill lets a picture that is not square spill over its frame; clipping keeps it inside
    // the square and off the texts.
    photo_->setClipsToBounds(true);
    contentView()->addSubview(photo_);
    title_ = makeLabel(kRowTitleFont, MVDiscoveryPageStyle::kTitleText);
    album_ = makeLabel(kRowDetailFont, MVDiscoveryPageStyle::kDetailText);
    detail_ = makeLabel(kRowDetailFont, MVDiscoveryPageStyle::kDetailText);
    for (const auto& label : {title_, album_, detail_})
        contentView()->addSubview(label);
}

// The item is stored even when null, so item() matches what the row shows, and a reused row keeps
// nothing of its last program.
void MVDiscoveryProgramRow::setRowWithItem(const std::shared_ptr<MVDiscoveryShelfItem>& item) {
    item_ = item;
    if (!item) {
        photo_->setImageWithURL(std::nullopt, skinImage("icon_podcast_default_image"));
        for (const auto& label : {title_, album_, detail_})
            label->setText("");
        return;
    }
    photo_->setImageWithURL(item->coverUrl.empty() ? std::nullopt : std::optional<std::string>(item->coverUrl),
                            skinImage("icon_podcast_default_image"));
    title_->setText(item->title);
    album_->setText(platform::fillPlaceholders("%@ · %@", {localized("专辑"), item->albumTitle}));
    // Plays and age share one label, parted by two spaces. The age is worked out at binding time
    // and stays as it is until the row is bound again.
    detail_->setText(platform::fillPlaceholders(localized("%@次播放_discovery"),
                                                {MVUtils::readableNumberWithNumber(item->playCount)}) +
                     "  " + MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(item->createdTime)));
    setNeedsLayout();
}

// The photo is centred: in a row of 88 points it starts at (88 − 68) / 2 = 10. The three lines
// have fixed tops and fill 12 to 32, 36 to 52 and 58 to 74, so a change to the row height moves
// the photo but not the texts.
void MVDiscoveryProgramRow::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    const auto size = contentView()->bounds().size;
    const double margin = MVPalette::kMargin;
    photo_->setFrame({margin, (size.height - kRowPhotoSide) / 2, kRowPhotoSide, kRowPhotoSide});
    const double left = margin + kRowPhotoSide + kRowGap;
    // What is left between the photo's gap and the right margin, held at zero while the row is
    // still too narrow for any text.
    const double width = std::max(0.0, size.width - left - margin);
    title_->setFrame({left, 12, width, 20});
    album_->setFrame({left, 36, width, 16});
    detail_->setFrame({left, 58, width, 16});
}
