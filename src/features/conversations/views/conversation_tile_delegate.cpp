/*
 * Draws a conversation tile of fixed height directly with QPainter. paint() gathers a row's data
 * into TileMarks and hands it to the static paintTile(), which needs no model and so can serve
 * other lists. The background and focus ring come first, then the avatar with its marks, then the
 * time, whose measured width decides how much room the title gets, and last the preview line.
 */
#include "features/conversations/views/conversation_tile_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "features/conversations/views/conversation_list_model.h"
#include "shared_ui/avatar.h"
#include "shared_ui/count_capsule.h"
#include "shared_ui/icons.h"
#include "shared_ui/list_states.h"
#include "shared_ui/official_badge.h"
#include "shared_ui/theme.h"

namespace talvek {

ConversationTileDelegate::ConversationTileDelegate(AvatarPainter* avatars, QObject* parent)
    : QStyledItemDelegate(parent), _avatars(avatars) {}

QSize ConversationTileDelegate::sizeHint(const QStyleOptionViewItem& option,
                                         const QModelIndex&) const {
    return QSize(option.rect.width(), kHeight);
}

void ConversationTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    // The cast is unchecked: this delegate must sit directly on a ConversationListModel, with no
    // proxy model in between.
    const auto* model = static_cast<const ConversationListModel*>(index.model());
    const Conversation& c = model->at(index.row());
    paintTile(
        p, option, c,
        TileMarks{index.data(ConversationListModel::TimeTextRole).toString(), model->isOfficial(c),
                  index.data(ConversationListModel::HighlightRole).toReal(),
                  index.data(ConversationListModel::PreviewRole).toString()},
        _avatars);
}

void ConversationTileDelegate::paintTile(QPainter* p, const QStyleOptionViewItem& option,
                                         const Conversation& c, const TileMarks& marks,
                                         AvatarPainter* avatars) {
    // As a QRectF, right() is left plus width; QRect::right() would be one less.
    const QRectF r = option.rect;
    const qreal dpr = p->device()->devicePixelRatioF();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);

    const QRectF tile = r.adjusted(8, 2, -8, -2);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 10, 10);
    // Under the pointer, or the current row of the focused list (the one
    // Enter opens).
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillPath(tilePath, theme::kPageBackground);
    const qreal highlight = marks.highlight;
    // The tint goes over a fresh surface fill, not straight onto the hover colour. A highlight of
    // 0.5 gives it an alpha of 0.05.
    if (highlight > 0) {
        QColor tint = theme::kSeed;
        tint.setAlphaF(0.10 * highlight);
        p->fillPath(tilePath, theme::kSurface);
        p->fillPath(tilePath, tint);
    }
    // Drawn after the fills, which would otherwise paint over the ring.
    if (option.state & QStyle::State_HasFocus) paintRowFocusRing(*p, tile, 10);

    // Avatar with its marks.
    const QRectF avatarBox(r.left() + 18, r.top() + (r.height() - 44) / 2, 44, 44);
    AvatarLook look{conversationDisplayTitle(c), c.avatar, c.isGroup,
                    c.isGroup ? std::optional<QString>(c.targetId) : std::nullopt};
    avatars->paint(*p, avatarBox, look);
    if (c.isPinned) {
        const QPointF center(avatarBox.left() + 2, avatarBox.top() + 2);
        p->setPen(Qt::NoPen);
        p->setBrush(theme::kSurface);
        p->drawEllipse(center, 8, 8);
        // The inner save keeps the shift and rotation to the pin; without its restore the rest of
        // the tile would be drawn turned. Drawing the 12-pixel icon from (-6, -6) makes it turn
        // about its own centre.
        p->save();
        p->translate(center);
        p->rotate(45);
        p->drawPixmap(QPointF(-6, -6), ui::cachedIcon(IconKind::PinFilled, 12, theme::kSeed, dpr));
        p->restore();
    }
    // A muted conversation gets a plain dot instead of the number, and a count of zero draws
    // neither.
    if (c.unreadCount > 0) {
        if (c.isMuted) {
            p->setPen(QPen(theme::kSurface, 1.5));
            p->setBrush(theme::kMutedMark);
            p->drawEllipse(QPointF(avatarBox.right() - 1, avatarBox.top() + 1), 5, 5);
        } else {
            ui::paintCountCapsule(*p, QPointF(avatarBox.right() - 2, avatarBox.top() + 2),
                                  ui::countText(c.unreadCount));
        }
    }

    // Two lines of text.
    const qreal textLeft = avatarBox.right() + 12;
    const qreal textRight = r.right() - 20;
    QFont titleFont = theme::font(-14, QFont::Medium);
    QFont smallFont = theme::font(-12);
    const QString& time = marks.timeText;
    p->setFont(smallFont);
    // Font metrics follow the painter's current font, so the small font has to be set before this
    // measurement and the title font before the title's.
    const qreal timeWidth = time.isEmpty() ? 0 : p->fontMetrics().horizontalAdvance(time);
    const qreal line1 = r.top() + 14;
    if (!time.isEmpty()) {
        p->setPen(theme::kTextTertiary);
        p->drawText(QRectF(textRight - timeWidth, line1, timeWidth, 20),
                    Qt::AlignRight | Qt::AlignVCenter, time);
    }
    const bool official = marks.official;
    const QSize badge = official ? OfficialBadge::capsuleSize() : QSize();
    // In a 320-pixel row the text runs from 74 to 300; a 40-pixel time plus its gap of 8 leaves
    // the title 178, less the badge and its gap when official.
    qreal titleRoom = textRight - textLeft - (timeWidth > 0 ? timeWidth + 8 : 0);
    if (official) titleRoom -= badge.width() + OfficialBadge::kGap;
    p->setFont(titleFont);
    const QString title =
        p->fontMetrics().elidedText(conversationDisplayTitle(c), Qt::ElideRight, int(titleRoom));
    p->setPen(theme::kText);
    // Measured after eliding, so the badge follows the visible end of the title and not the full
    // one.
    const qreal titleWidth = p->fontMetrics().horizontalAdvance(title);
    p->drawText(QRectF(textLeft, line1, titleWidth + 1, 20), Qt::AlignLeft | Qt::AlignVCenter,
                title);
    if (official) {
        OfficialBadge::paint(*p, QPointF(textLeft + titleWidth + OfficialBadge::kGap,
                                         line1 + (20 - badge.height()) / 2.0));
    }

    const qreal line2 = r.top() + 39;
    qreal previewRoom = textRight - textLeft;
    if (c.isMuted) {
        // Reserves the 14-pixel bell and a gap of 6, so a long preview elides before reaching the
        // icon.
        previewRoom -= 20;
        p->drawPixmap(QPointF(textRight - 14, line2 + 3),
                      ui::cachedIcon(IconKind::BellOff, 14, theme::kMutedMark, dpr));
    }
    p->setFont(smallFont);
    p->setPen(theme::kTextTertiary);
    // Only an unset preview falls back to the last message; an empty string counts as a preview
    // and leaves the line blank.
    QString preview = marks.preview.value_or(c.lastMessage.value_or(QString()));
    // drawText() would break the line at a newline and push text out of the 20-pixel box.
    preview.replace(u'\n', u' ');
    p->drawText(QRectF(textLeft, line2, previewRoom, 20), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(preview, Qt::ElideRight, int(previewRoom)));
    p->restore();
}
}  // namespace talvek
