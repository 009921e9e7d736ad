/*
 * Draws the parts of one chat row at rectangles that RowGeometry has already worked out; only
 * small offsets inside those rectangles are decided here. Several functions leave their font, pen
 * or brush set on the painter, so each part sets what it needs before drawing. The picture and
 * status painters return true when they drew a ring that turns with the phase, and the caller must
 * then keep repainting.
 */
#include "features/chat/views/bubble_painting.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "features/chat/views/message_text_layout.h"
#include "shared_ui/avatar.h"
#include "shared_ui/icons.h"
#include "shared_ui/spinner.h"
#include "shared_ui/theme.h"

namespace talvek {

using namespace row_metrics;

namespace {

// Runs clockwise from the top edge, using each corner of the rectangle as the control point of its
// curve. An own bubble of 100 by 40 at the origin starts at (10, 0), goes straight to (96, 0) and
// curves to (100, 4), because its tail side has the small radius.
QPainterPath bubblePath(const QRectF& r, bool own) {
    // Radius 10 except the corner next to the tail.
    const qreal big = 10, small = 4;
    const qreal tl = own ? big : small, tr = own ? small : big, br = big, bl = big;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    path.closeSubpath();
    return path;
}

// The tail outside the bubble's top corner: 6 wide, 12 high, 11 below the
// top, reaching 5.5 beyond the edge.
QPainterPath tailPath(const QRectF& bubble, bool own) {
    const qreal w = 6, h = 12;
    QPainterPath path;
    if (own) {
        // The box begins half a pixel inside the bubble, so the two fills overlap and no seam
        // shows between them.
        const QRectF box(bubble.right() - 0.5, bubble.top() + 11, w, h);
        path.moveTo(box.left(), box.top());
        // The tip lies 0.42 * 12 = 5.04 below the top of the box and the lower corner at 9.36, so
        // the tail points slightly upwards.
        path.lineTo(box.left() + w, box.top() + 0.42 * h);
        path.lineTo(box.left(), box.top() + 0.78 * h);
    } else {
        const QRectF box(bubble.left() - 5.5, bubble.top() + 11, w, h);
        path.moveTo(box.left() + w, box.top());
        path.lineTo(box.left(), box.top() + 0.42 * h);
        path.lineTo(box.left() + w, box.top() + 0.78 * h);
    }
    path.closeSubpath();
    return path;
}

}  // namespace

QString uploadPercentText(std::optional<double> progress) {
    // Unknown progress counts as 0. The bound is applied before rounding, so 0.997 gives 99.7,
    // then 99, and cannot round up to 100; 0.256 gives 26.
    const double p = progress.value_or(0) * 100;
    return QString::number(qRound(qBound(0.0, p, 99.0))) + u'%';
}

void paintTimeLine(QPainter& p, const RowGeometry& g, const QString& time) {
    if (time.isEmpty()) return;
    p.setFont(bubble_fonts::separator());
    p.setPen(theme::kTextHint);
    p.drawText(g.separator, Qt::AlignCenter, time);
}

void paintRevokedNotice(QPainter& p, const RowGeometry& g, const QString& notice) {
    p.setFont(bubble_fonts::separator());
    p.setPen(theme::kTextHint);
    p.drawText(g.notice, Qt::AlignCenter, notice);
}

void paintSenderName(QPainter& p, const RowGeometry& g, const QString& name) {
    // A null rectangle means the geometry gave this row no room for a name.
    if (name.isEmpty() || g.name.isNull()) return;
    const QFont font = bubble_fonts::small();
    p.setFont(font);
    p.setPen(theme::kTextHint);
    p.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(name, Qt::ElideRight, g.name.width()));
}

void paintCheckMark(QPainter& p, const QRectF& box, bool checked) {
    p.save();
    // One pixel is left free on each side, so the 1.5 wide outline of the empty circle stays
    // inside the box.
    const QRectF circle = box.adjusted(1, 1, -1, -1);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::kSeed);
        p.drawEllipse(circle);
        QPainterPath tick;
        // The tick is given in fractions of the box and grows with it: in a box of 20 it runs from
        // (5.6, 10.4) through (8.8, 13.6) to (14.6, 7.2).
        tick.moveTo(box.left() + box.width() * 0.28, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
        tick.lineTo(box.left() + box.width() * 0.73, box.top() + box.height() * 0.36);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(theme::kTextHint, 1.5));
        p.setBrush(theme::kSurface);
        p.drawEllipse(circle);
    }
    p.restore();
}

void paintHighlight(QPainter& p, const RowGeometry& g) {
    QPainterPath tint;
    tint.addRoundedRect(g.highlight, 8, 8);
    QColor c = theme::kLightTeal;
    // The alpha is set on a copy, so the theme colour stays as it is and what lies under the tint
    // shows through.
    c.setAlphaF(0.35);
    p.fillPath(tint, c);
}

void paintTextBubble(QPainter& p, const RowGeometry& g, const TextBlock& block,
                     const QList<QTextLayout::FormatRange>& selections) {
    const QColor bg = g.own ? theme::kOwnBubble : theme::kOtherBubble;
    // A faint shadow two pixels below.
    p.fillPath(bubblePath(g.bubble.translated(0, 2), g.own), theme::kBubbleShadow);
    // Painted after the shadow, which would otherwise darken the bubble; quote and text follow on
    // top. The tail takes the same colour and gets no shadow.
    p.fillPath(bubblePath(g.bubble, g.own), bg);
    p.fillPath(tailPath(g.bubble, g.own), bg);
    if (block.hasQuote) {
        QPainterPath box;
        box.addRoundedRect(g.quote, 6, 6);
        p.fillPath(box, g.own ? theme::kQuoteOnOwn : theme::kQuoteOnOther);
        p.save();
        // The bar is a plain rectangle; the clip cuts its left corners to the rounded box. It is
        // lifted again before the quote text is drawn.
        p.setClipPath(box);
        QColor bar = theme::kText;
        bar.setAlphaF(0.35);
        p.fillRect(QRectF(g.quote.left(), g.quote.top(), kQuoteBar, g.quote.height()), bar);
        p.restore();
        p.save();
        // The opacity lives between save() and restore(), so the message text below is drawn at
        // full strength.
        p.setOpacity(0.7);
        p.setPen(theme::kText);
        block.quote.draw(&p, QPointF(g.quote.left() + kQuoteBar + 8, g.quote.top() + 6));
        p.restore();
    }
    p.setPen(theme::kText);
    block.text.draw(&p, g.textOrigin, selections);
}

// First draws one of the picture, the failure icon or the loading ring, then lays the upload
// overlay on top if an own message is still being sent. The result is true if either ring was a
// turning one.
bool paintPictureBubble(QPainter& p, const RowGeometry& g, const Message& m, const QImage& picture,
                        bool failed, qreal phase) {
    bool spinning = false;
    const bool sticker = m.type == MessageType::sticker;
    const qreal radius = sticker ? 8 : 10;
    QPainterPath clip;
    clip.addRoundedRect(g.bubble, radius, radius);
    if (!picture.isNull()) {
        p.save();
        p.setClipPath(clip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (sticker) {
            avatar::paintPicture(p, g.bubble, picture, 0);
        } else {
            // Fit inside the box (the box already has the picture's shape).
            QSizeF s = picture.size();
            // A picture of 720 by 360 in a box of 200 by 200 becomes 200 by 100 and is centred,
            // with 50 left free above and below.
            s.scale(g.bubble.size(), Qt::KeepAspectRatio);
            const QRectF target(g.bubble.center().x() - s.width() / 2,
                                g.bubble.center().y() - s.height() / 2, s.width(), s.height());
            p.drawImage(target, picture);
        }
        p.restore();
    } else if (failed) {
        const int icon = sticker ? 28 : 32;
        if (!sticker) p.fillPath(clip, theme::kPictureLoading);
        // The icon is asked for at the device's pixel ratio, so it stays sharp on scaled screens.
        // A failed sticker shows it without the grey box.
        p.drawPixmap(
            QPointF(g.bubble.center().x() - icon / 2.0, g.bubble.center().y() - icon / 2.0),
            ui::cachedIcon(IconKind::BrokenImage, icon, theme::kTextHint,
                           p.device()->devicePixelRatioF()));
    } else if (!sticker) {
        // Only images get a placeholder. A sticker that is still loading leaves its place blank
        // and asks for no repaints.
        p.fillPath(clip, theme::kPictureLoading);
        ui::paintRing(p, QRectF(g.bubble.center().x() - 11, g.bubble.center().y() - 11, 22, 22),
                      std::nullopt, phase, theme::kTextHint, 2);
        spinning = true;
    }
    if (g.own && m.sendStatus == SendStatus::sending) {
        // Upload overlay: a ring (determinate once progress is known) and
        // the percentage, never 100 %.
        p.fillPath(clip, theme::kUploadScrim);
        const QPointF c = g.bubble.center();
        const double progress = m.uploadProgress().value_or(0);
        // The ring is raised by 9 so that ring and text are centred together: the ring spans 28
        // above to 10 below the centre, and the 16 high text 12 to 28 below it.
        const QRectF ring(c.x() - 19, c.y() - 19 - 9, 38, 38);
        // Progress of 0 is treated like unknown progress: the ring turns while the text says 0%.
        // At 0.4 the ring stands still at 40 percent and needs no ticking, as each new value
        // changes it.
        if (progress > 0) {
            ui::paintRing(p, ring, qBound(0.0, progress, 1.0), 0, theme::kOnDark, 3);
        } else {
            ui::paintRing(p, ring, std::nullopt, phase, theme::kOnDark, 3);
            spinning = true;
        }
        p.setFont(bubble_fonts::small());
        p.setPen(theme::kOnDark);
        p.drawText(QRectF(g.bubble.left(), ring.bottom() + 2, g.bubble.width(), 16),
                   Qt::AlignCenter, uploadPercentText(m.uploadProgress()));
    }
    return spinning;
}

void paintVideoBubble(QPainter& p, const RowGeometry& g, const Message& m) {
    QPainterPath card;
    card.addRoundedRect(g.bubble, 10, 10);
    p.fillPath(card, theme::kVideoCard);
    // The disc sits 8 above the middle to leave room for the name, whose line is 20 high and ends
    // 6 above the lower edge.
    const QPointF c(g.bubble.center().x(), g.bubble.center().y() - 8);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kPlayDisc);
    p.drawEllipse(c, 22, 22);
    p.drawPixmap(QPointF(c.x() - 10, c.y() - 11), ui::cachedIcon(IconKind::Play, 22, theme::kOnDark,
                                                                 p.device()->devicePixelRatioF()));
    // A video without a name shows the general word for video instead.
    const QString name = m.content.isEmpty() ? QStringLiteral("视频") : m.content;
    p.setFont(bubble_fonts::quote());
    p.setPen(theme::kOnDark);
    const QRectF line(g.bubble.left() + 10, g.bubble.bottom() - 26, g.bubble.width() - 20, 20);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(name, Qt::ElideRight, int(line.width())));
}

// The cases are tried in order: sending, failed, then the read mark. The first two apply to groups
// as well.
bool paintStatusLine(QPainter& p, const RowGeometry& g, const Message& m, const QString& failText,
                     bool isGroup, qreal phase) {
    if (g.status.isNull()) return false;
    p.setFont(bubble_fonts::small());
    const qreal right = g.status.right();
    // An image draws its upload ring over the picture, so it gets no second one here.
    if (m.sendStatus == SendStatus::sending && g.kind != RowGeometry::Kind::image) {
        ui::paintRing(p, QRectF(right - 12, g.status.top() + 2, 12, 12), std::nullopt, phase,
                      theme::kTextHint, 1.6);
        return true;
    }
    if (m.sendStatus == SendStatus::failed) {
        // The mark and the reason stay within the status line.
        const qreal room = qMin(kMaxFailWidth, g.status.width() - 16);
        const QString reason = p.fontMetrics().elidedText(failText, Qt::ElideRight, int(room));
        // The width is measured after cutting, because the icon is placed from it. With the right
        // edge at 300 and a reason 60 wide, the text's rectangle starts at 240 and the icon covers
        // 224 to 238.
        const qreal w = p.fontMetrics().horizontalAdvance(reason);
        p.setPen(theme::kError);
        p.drawText(QRectF(right - w, g.status.top(), w + 1, kStatusLine),
                   Qt::AlignRight | Qt::AlignVCenter, reason);
        p.drawPixmap(QPointF(right - w - 16, g.status.top() + 1),
                     ui::cachedIcon(IconKind::ErrorCircle, 14, theme::kError,
                                    p.device()->devicePixelRatioF()));
        if (!g.link.isNull()) {
            QFont f = bubble_fonts::small();
            f.setUnderline(true);
            p.setFont(f);
            p.setPen(theme::kSeed);
            p.drawText(g.link, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("重新添加好友"));
        }
        return false;
    }
    // A group message has no single reader, so its line stays empty once it is neither sending nor
    // failed.
    if (isGroup) return false;
    p.setPen(m.isRead ? theme::kSeed : theme::kTextHint);
    p.drawText(g.status, Qt::AlignRight | Qt::AlignVCenter,
               m.isRead ? QStringLiteral("已读") : QStringLiteral("未读"));
    return false;
}

}  // namespace talvek
