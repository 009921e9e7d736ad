#include "features/chat/views/message_delegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

#include "core/utils/time_format.h"
#include "features/chat/views/chat_message_model.h"
#include "shared_ui/avatar.h"
#include "shared_ui/icons.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/spinner.h"
#include "shared_ui/theme.h"

namespace talvek {

const QColor MessageDelegate::kOwnBubble(0xD7, 0xF3, 0xEE);
const QColor MessageDelegate::kOtherBubble(0xF1, 0xF3, 0xF6);

namespace {
constexpr qreal kMargin = 16;
constexpr qreal kRowPad = 6;
constexpr qreal kSeparator = 28;
constexpr qreal kAvatar = 28;
constexpr qreal kPadX = 14;
constexpr qreal kPadY = 10;
constexpr qreal kStatusLine = 16;
constexpr qreal kNotice = 22;
constexpr qreal kHeaderRing = 30;
constexpr qreal kMaxFailWidth = 240;
const QColor kTextColor(0x1F, 0x27, 0x33);
const QColor kGrey(0x9A, 0xA1, 0xAC);
const QColor kLoadingGrey(0xEC, 0xEE, 0xF1);

QFont textFont() {
    static const QFont f = theme::font(-14);
    return f;
}
QFont quoteFont() {
    static const QFont f = theme::font(-12);
    return f;
}
QFont smallFont() {
    static const QFont f = theme::font(-11);
    return f;
}
QFont separatorFont() {
    static const QFont f = theme::font(-12);
    return f;
}

// Lays out `text` no wider than `width` with a fixed line height; returns
// the natural size. At most `maxLines` lines when above 0.
QSizeF layoutText(QTextLayout& layout, const QString& text, const QFont& font, qreal width,
                  qreal lineHeight) {
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    qreal natural = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const qreal h = qMax(lineHeight, line.height());
        line.setPosition(QPointF(0, y + (h - line.height()) / 2));
        y += h;
        natural = qMax(natural, line.naturalTextWidth());
    }
    layout.endLayout();
    return {std::ceil(natural), std::ceil(y)};
}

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
        const QRectF box(bubble.right() - 0.5, bubble.top() + 11, w, h);
        path.moveTo(box.left(), box.top());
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
    const double p = progress.value_or(0) * 100;
    return QString::number(qRound(qBound(0.0, p, 99.0))) + u'%';
}

MessageDelegate::MessageDelegate(ChatMessageModel* model, AvatarPainter* avatars,
                                 std::shared_ptr<ImageCache> images, QObject* parent)
    : QStyledItemDelegate(parent), _model(model), _avatars(avatars), _images(std::move(images)) {
    _blocks.setMaxCost(4000);
}

const TextBlock* MessageDelegate::textBlock(const Message& m, qreal maxBubbleWidth) const {
    const QString key = m.id + u'\x1f' + QString::number(int(maxBubbleWidth)) + u'\x1f' +
                        QString::number(qHash(m.content)) + u'\x1f' +
                        QString::number(qHash(m.replyContent() + u'\x1f' + m.replySenderName())) +
                        u'\x1f' + QString::number(int(m.type));
    if (TextBlock* b = _blocks.object(key)) return b;
    ++_built;
    auto* block = new TextBlock;
    const qreal maxText = qMax<qreal>(40, maxBubbleWidth - 2 * kPadX);
    const QString text = m.content.isEmpty() ? u'[' + messageTypeName(m.type) + u']' : m.content;
    block->textSize = layoutText(block->text, text, textFont(), maxText, 14 * 1.4);
    const QString& replyContent = m.replyContent();
    if (!replyContent.isEmpty()) {
        block->hasQuote = true;
        const QString& name = m.replySenderName();
        QString quote = name.isEmpty() ? replyContent : name + QStringLiteral("：") + replyContent;
        quote.replace(u'\n', u' ');
        const qreal inner = maxText - 2.5 - 16;
        QSizeF size = layoutText(block->quote, quote, quoteFont(), inner, 17);
        if (block->quote.lineCount() > 2) {
            // Two lines at most, the second one cut with an ellipsis.
            const QTextLine second = block->quote.lineAt(1);
            const QString head = quote.left(second.textStart());
            const QFontMetricsF fm(quoteFont());
            const QString tail =
                fm.elidedText(quote.mid(second.textStart()), Qt::ElideRight, inner);
            size = layoutText(block->quote, head + tail, quoteFont(), inner, 17);
        }
        block->quoteSize = QSizeF(size.width() + 2.5 + 16, size.height() + 12);
    }
    block->contentWidth = qMin(
        maxText, qMax(block->textSize.width(), block->hasQuote ? block->quoteSize.width() : 0.0));
    const TextBlock* result = block;
    _blocks.insert(key, block, 1);
    return result;
}

std::optional<QString> MessageDelegate::imageUrlOf(const Message& m) const {
    return Message::fullUrlOf(m.mediaUrl());
}

bool MessageDelegate::isImageBubble(const Message& m) const {
    if (m.type != MessageType::image && m.type != MessageType::sticker) return false;
    return imageUrlOf(m).has_value() || !m.localBytes().isEmpty() ||
           !_model->localImage(m).isNull();
}

QImage MessageDelegate::imageOf(const Message& m) const {
    QImage local = _model->localImage(m);
    const bool sticker = m.type == MessageType::sticker;
    const auto url = imageUrlOf(m);
    const int width = sticker ? 280 : 720;
    if (url) {
        const CachedImage c = _images->cached(*url, width);
        if (!c.isNull()) return c.image;
        const QString key = *url + u'@' + QString::number(width);
        if (!_loading.contains(key) && !_failed.contains(key)) {
            _loading.insert(key);
            const QString id = m.id;
            auto* self = const_cast<MessageDelegate*>(this);
            _images->load(*url, width, self, [self, key, id](const CachedImage& img) {
                self->_loading.remove(key);
                if (img.isNull()) self->_failed.insert(key);
                const int row = self->_model->rowOf(id);
                if (row >= 0) emit self->rowImageArrived(row);
            });
            const CachedImage now = _images->cached(*url, width);
            if (!now.isNull()) return now.image;
        }
    }
    // The picked picture stands in until the stored one has arrived.
    return local;
}

bool MessageDelegate::imageFailed(const Message& m) const {
    const auto url = imageUrlOf(m);
    if (!url) return false;
    const int width = m.type == MessageType::sticker ? 280 : 720;
    return _failed.contains(*url + u'@' + QString::number(width));
}

std::optional<qreal> MessageDelegate::aspectOf(const Message& m) const {
    if (m.type == MessageType::sticker) return std::nullopt;
    const auto url = imageUrlOf(m);
    if (url) {
        const CachedImage c = _images->cached(*url, 720);
        if (!c.isNull() && c.originalSize.width() > 0 && c.originalSize.height() > 0) {
            return qreal(c.originalSize.width()) / c.originalSize.height();
        }
    }
    const QImage local = _model->localImage(m);
    if (!local.isNull() && local.height() > 0) return qreal(local.width()) / local.height();
    return std::nullopt;
}

QString MessageDelegate::failText(const Message& m) const {
    const QString reason = m.failReason().trimmed();
    return reason.isEmpty() ? QStringLiteral("发送失败") : reason;
}

bool MessageDelegate::showsReAdd(const Message& m) const {
    if (_model->context().isGroup || m.sendStatus != SendStatus::failed) return false;
    const QString& code = m.failCode();
    return code == QStringLiteral("DELETED_BY_OTHER") ||
           code == QStringLiteral("FRIEND_VERIFICATION_REQUIRED");
}

RowGeometry MessageDelegate::geometry(int row, const QRectF& r, qreal windowWidth) const {
    RowGeometry g;
    const Message* m = _model->messageAt(row);
    if (!m) {
        g.kind = RowGeometry::Kind::header;
        g.height = kMargin + (_model->state().hasMore ? kHeaderRing : 0);
        return g;
    }
    const bool last = row == _model->rowCount() - 1;
    qreal y = r.top() + kRowPad;
    if (_model->showsTime(row)) {
        g.separator = QRectF(r.left(), y, r.width(), kSeparator);
        y += kSeparator;
    }
    g.own = _model->isOwn(*m);
    if (m->isRevoked) {
        g.kind = RowGeometry::Kind::revoked;
        g.notice = QRectF(r.left(), y, r.width(), kNotice);
        y += kNotice;
        g.height = y + kRowPad - r.top() + (last ? kMargin : 0);
        return g;
    }
    QSizeF content;
    const TextBlock* block = nullptr;
    if (isImageBubble(*m)) {
        g.kind = RowGeometry::Kind::image;
        content = mediaDisplaySize(m->type == MessageType::sticker, aspectOf(*m));
    } else if (m->type == MessageType::video) {
        g.kind = RowGeometry::Kind::video;
        content = QSizeF(200, 130);
    } else {
        g.kind = RowGeometry::Kind::text;
        g.maxBubbleWidth = 0.42 * windowWidth;
        block = textBlock(*m, g.maxBubbleWidth);
        qreal h = 2 * kPadY + block->textSize.height();
        if (block->hasQuote) h += block->quoteSize.height() + 6;
        content = QSizeF(block->contentWidth + 2 * kPadX, h);
    }
    const qreal gap = g.kind == RowGeometry::Kind::text ? 6 : 8;
    const qreal top = y;
    if (g.own) {
        g.avatar = QRectF(r.right() - kMargin - kAvatar, top, kAvatar, kAvatar);
        g.bubble =
            QRectF(g.avatar.left() - gap - content.width(), top, content.width(), content.height());
    } else {
        g.avatar = QRectF(r.left() + kMargin, top, kAvatar, kAvatar);
        g.bubble = QRectF(g.avatar.right() + gap, top, content.width(), content.height());
    }
    if (block) {
        qreal ty = g.bubble.top() + kPadY;
        if (block->hasQuote) {
            g.quote =
                QRectF(g.bubble.left() + kPadX, ty, block->contentWidth, block->quoteSize.height());
            ty += block->quoteSize.height() + 6;
        }
        g.textOrigin = QPointF(g.bubble.left() + kPadX, ty);
        g.text = QRectF(g.textOrigin, block->textSize);
    }
    y = top + qMax(kAvatar, content.height());
    if (g.own) {
        y += 3;
        int lines = 1;
        if (m->sendStatus == SendStatus::failed && showsReAdd(*m)) lines = 2;
        const bool empty = m->sendStatus == SendStatus::sent && _model->context().isGroup;
        if (!empty) {
            g.status = QRectF(g.bubble.right() - 260, y, 260, kStatusLine * lines);
            if (lines == 2) {
                g.link = QRectF(g.bubble.right() - 90, y + kStatusLine, 90, kStatusLine);
            }
            y += kStatusLine * lines;
        }
    }
    g.highlight = QRectF(r.left() + 8, top - 4, r.width() - 16, y - top + 8);
    g.height = y + kRowPad - r.top() + (last ? kMargin : 0);
    return g;
}

QSize MessageDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const qreal width = view ? view->viewport()->width() : option.rect.width();
    const qreal windowWidth = option.widget ? option.widget->window()->width() : width;
    const RowGeometry g = geometry(index.row(), QRectF(0, 0, width, 0), windowWidth);
    return QSize(int(width), int(std::ceil(g.height)));
}

void MessageDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const qreal windowWidth =
        option.widget ? option.widget->window()->width() : option.rect.width();
    const QRectF rect = option.rect;
    const RowGeometry g = geometry(index.row(), rect, windowWidth);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    const Message* m = _model->messageAt(index.row());
    if (!m) {
        if (_model->state().hasMore && _model->state().loadingMore) {
            ui::paintRing(*p, QRectF(rect.center().x() - 9, rect.top() + kMargin + 4, 18, 18),
                          std::nullopt, _phase, theme::kSeed, 2);
            _spinning = true;
        }
        p->restore();
        return;
    }
    if (!g.separator.isNull()) {
        const QString time = formatTimeFor(*m);
        if (!time.isEmpty()) {
            p->setFont(separatorFont());
            p->setPen(kGrey);
            p->drawText(g.separator, Qt::AlignCenter, time);
        }
    }
    if (g.kind == RowGeometry::Kind::revoked) {
        const bool mine =
            !_model->context().myId.isEmpty() && _model->context().myId == m->senderId;
        p->setFont(separatorFont());
        p->setPen(kGrey);
        p->drawText(
            g.notice, Qt::AlignCenter,
            mine ? QStringLiteral("你撤回了一条消息") : QStringLiteral("对方撤回了一条消息"));
        p->restore();
        return;
    }
    if (_model->highlighted() && *_model->highlighted() == m->id) {
        QPainterPath tint;
        tint.addRoundedRect(g.highlight, 8, 8);
        QColor c = theme::kLightTeal;
        c.setAlphaF(0.35);
        p->fillPath(tint, c);
    }
    // Avatar.
    const ChatContext& ctx = _model->context();
    AvatarLook look;
    if (g.own) {
        look = AvatarLook{ctx.myName, ctx.myAvatar, false, std::nullopt};
    } else if (ctx.isGroup) {
        look = AvatarLook{m->senderId, std::nullopt, false, std::nullopt};
    } else {
        look = AvatarLook{ctx.title, ctx.peerAvatar, false, std::nullopt};
    }
    _avatars->paint(*p, g.avatar, look);

    switch (g.kind) {
        case RowGeometry::Kind::text:
            paintText(*p, g, *m);
            break;
        case RowGeometry::Kind::image:
            paintImage(*p, g, *m);
            break;
        case RowGeometry::Kind::video:
            paintVideo(*p, g, *m);
            break;
        default:
            break;
    }
    if (g.own) paintStatus(*p, g, *m);
    p->restore();
}

QString MessageDelegate::formatTimeFor(const Message& m) const {
    return _now ? formatMessageTime(m.createdAt(), *_now) : formatMessageTime(m.createdAt());
}

void MessageDelegate::paintText(QPainter& p, const RowGeometry& g, const Message& m) const {
    const QColor bg = g.own ? kOwnBubble : kOtherBubble;
    // A faint shadow two pixels below.
    p.fillPath(bubblePath(g.bubble.translated(0, 2), g.own), QColor(0, 0, 0, 10));
    p.fillPath(bubblePath(g.bubble, g.own), bg);
    p.fillPath(tailPath(g.bubble, g.own), bg);
    const TextBlock* block = textBlock(m, g.maxBubbleWidth);
    if (block->hasQuote) {
        QPainterPath box;
        box.addRoundedRect(g.quote, 6, 6);
        p.fillPath(box, g.own ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 15));
        p.save();
        p.setClipPath(box);
        QColor bar = kTextColor;
        bar.setAlphaF(0.35);
        p.fillRect(QRectF(g.quote.left(), g.quote.top(), 2.5, g.quote.height()), bar);
        p.restore();
        p.save();
        p.setOpacity(0.7);
        p.setPen(kTextColor);
        block->quote.draw(&p, QPointF(g.quote.left() + 2.5 + 8, g.quote.top() + 6));
        p.restore();
    }
    p.setPen(kTextColor);
    QList<QTextLayout::FormatRange> selections;
    if (_selection.messageId == m.id && !_selection.isEmpty()) {
        QTextLayout::FormatRange range;
        range.start = _selection.start();
        range.length = _selection.end() - _selection.start();
        QColor sel = theme::kSeed;
        sel.setAlphaF(0.28);
        range.format.setBackground(sel);
        selections << range;
    }
    block->text.draw(&p, g.textOrigin, selections);
}

void MessageDelegate::paintImage(QPainter& p, const RowGeometry& g, const Message& m) const {
    const bool sticker = m.type == MessageType::sticker;
    const qreal radius = sticker ? 8 : 10;
    QPainterPath clip;
    clip.addRoundedRect(g.bubble, radius, radius);
    const QImage image = imageOf(m);
    if (!image.isNull()) {
        p.save();
        p.setClipPath(clip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (sticker) {
            avatar::paintPicture(p, g.bubble, image, 0);
        } else {
            // Fit inside the box (the box already has the picture's shape).
            QSizeF s = image.size();
            s.scale(g.bubble.size(), Qt::KeepAspectRatio);
            const QRectF target(g.bubble.center().x() - s.width() / 2,
                                g.bubble.center().y() - s.height() / 2, s.width(), s.height());
            p.drawImage(target, image);
        }
        p.restore();
    } else if (imageFailed(m)) {
        const int icon = sticker ? 28 : 32;
        if (!sticker) p.fillPath(clip, kLoadingGrey);
        p.drawPixmap(
            QPointF(g.bubble.center().x() - icon / 2.0, g.bubble.center().y() - icon / 2.0),
            ui::cachedIcon(IconKind::BrokenImage, icon, kGrey, p.device()->devicePixelRatioF()));
    } else if (!sticker) {
        p.fillPath(clip, kLoadingGrey);
        ui::paintRing(p, QRectF(g.bubble.center().x() - 11, g.bubble.center().y() - 11, 22, 22),
                      std::nullopt, _phase, kGrey, 2);
        _spinning = true;
    }
    if (g.own && m.sendStatus == SendStatus::sending) {
        // Upload overlay: a ring (determinate once progress is known) and
        // the percentage, never 100 %.
        p.fillPath(clip, QColor(0, 0, 0, 107));
        const QPointF c = g.bubble.center();
        const double progress = m.uploadProgress().value_or(0);
        const QRectF ring(c.x() - 19, c.y() - 19 - 9, 38, 38);
        if (progress > 0) {
            ui::paintRing(p, ring, qBound(0.0, progress, 1.0), 0, Qt::white, 3);
        } else {
            ui::paintRing(p, ring, std::nullopt, _phase, Qt::white, 3);
            _spinning = true;
        }
        p.setFont(smallFont());
        p.setPen(Qt::white);
        p.drawText(QRectF(g.bubble.left(), ring.bottom() + 2, g.bubble.width(), 16),
                   Qt::AlignCenter, uploadPercentText(m.uploadProgress()));
    }
}

void MessageDelegate::paintVideo(QPainter& p, const RowGeometry& g, const Message& m) const {
    QPainterPath card;
    card.addRoundedRect(g.bubble, 10, 10);
    p.fillPath(card, QColor(0x2B, 0x30, 0x38));
    const QPointF c(g.bubble.center().x(), g.bubble.center().y() - 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(c, 22, 22);
    p.drawPixmap(QPointF(c.x() - 10, c.y() - 11),
                 ui::cachedIcon(IconKind::Play, 22, Qt::white, p.device()->devicePixelRatioF()));
    const QString name = m.content.isEmpty() ? QStringLiteral("视频") : m.content;
    p.setFont(quoteFont());
    p.setPen(Qt::white);
    const QRectF line(g.bubble.left() + 10, g.bubble.bottom() - 26, g.bubble.width() - 20, 20);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(name, Qt::ElideRight, int(line.width())));
}

void MessageDelegate::paintStatus(QPainter& p, const RowGeometry& g, const Message& m) const {
    if (g.status.isNull()) return;
    p.setFont(smallFont());
    const qreal right = g.status.right();
    if (m.sendStatus == SendStatus::sending && g.kind != RowGeometry::Kind::image) {
        ui::paintRing(p, QRectF(right - 12, g.status.top() + 2, 12, 12), std::nullopt, _phase,
                      kGrey, 1.6);
        _spinning = true;
        return;
    }
    if (m.sendStatus == SendStatus::failed) {
        const QString reason =
            p.fontMetrics().elidedText(failText(m), Qt::ElideRight, int(kMaxFailWidth));
        const qreal w = p.fontMetrics().horizontalAdvance(reason);
        p.setPen(theme::kError);
        p.drawText(QRectF(right - w, g.status.top(), w + 1, kStatusLine),
                   Qt::AlignRight | Qt::AlignVCenter, reason);
        p.drawPixmap(QPointF(right - w - 16, g.status.top() + 1),
                     ui::cachedIcon(IconKind::ErrorCircle, 14, theme::kError,
                                    p.device()->devicePixelRatioF()));
        if (!g.link.isNull()) {
            QFont f = smallFont();
            f.setUnderline(true);
            p.setFont(f);
            p.setPen(theme::kSeed);
            p.drawText(g.link, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("重新添加好友"));
        }
        return;
    }
    if (_model->context().isGroup) return;
    p.setPen(m.isRead ? theme::kSeed : kGrey);
    p.drawText(g.status, Qt::AlignRight | Qt::AlignVCenter,
               m.isRead ? QStringLiteral("已读") : QStringLiteral("未读"));
}

MessageDelegate::Hit MessageDelegate::hitTest(int row, const QRectF& rowRect, qreal windowWidth,
                                              const QPointF& pos) const {
    const Message* m = _model->messageAt(row);
    if (!m || m->isRevoked) return Hit::none;
    const RowGeometry g = geometry(row, rowRect, windowWidth);
    if (g.avatar.contains(pos)) return Hit::avatar;
    if (!g.link.isNull() && g.link.contains(pos)) return Hit::link;
    switch (g.kind) {
        case RowGeometry::Kind::image:
            return g.bubble.contains(pos) ? Hit::image : Hit::none;
        case RowGeometry::Kind::video:
            return g.bubble.contains(pos) ? Hit::video : Hit::none;
        case RowGeometry::Kind::text:
            if (!g.quote.isNull() && g.quote.contains(pos)) return Hit::quote;
            if (g.bubble.contains(pos)) return Hit::text;
            return Hit::none;
        default:
            return Hit::none;
    }
}

int MessageDelegate::textPositionAt(int row, const QRectF& rowRect, qreal windowWidth,
                                    const QPointF& pos) const {
    const Message* m = _model->messageAt(row);
    if (!m) return 0;
    const RowGeometry g = geometry(row, rowRect, windowWidth);
    if (g.kind != RowGeometry::Kind::text) return 0;
    const TextBlock* block = textBlock(*m, g.maxBubbleWidth);
    const QPointF local = pos - g.textOrigin;
    const QTextLayout& layout = block->text;
    if (layout.lineCount() == 0) return 0;
    if (local.y() < 0) return 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (local.y() < line.y() + line.height() || i == layout.lineCount() - 1) {
            return line.xToCursor(local.x());
        }
    }
    return int(layout.text().size());
}

}  // namespace talvek
