/*
 * Turns a row of the message model into one RowGeometry and uses it for painting, hit tests and
 * row heights alike, so what is drawn and what reacts to a tap agree. Heights are cached by row
 * number and may start as estimates; measure() lays the text out and makes them exact, while
 * geometry() lays it out every time it is asked and not yet cached. Changes in the model, arriving
 * pictures and new widths drop cached heights. Painting raises a flag when it draws something
 * turning, which the view reads and resets.
 */
#include "features/chat/views/message_delegate.h"

#include <QAbstractItemView>
#include <QPainter>

#include <cmath>

#include "features/chat/views/bubble_painting.h"
#include "features/chat/views/bubble_pictures.h"
#include "features/chat/views/chat_message_model.h"
#include "shared_ui/avatar.h"
#include "shared_ui/spinner.h"
#include "shared_ui/theme.h"

namespace talvek {

using namespace row_metrics;

// The picture loader is a child of the delegate and is deleted with it. The model and the avatar
// painter are held as plain pointers and must outlive their use here.
MessageDelegate::MessageDelegate(ChatMessageModel* model, AvatarPainter* avatars,
                                 std::shared_ptr<ImageCache> images, QObject* parent)
    : QStyledItemDelegate(parent),
      _model(model),
      _avatars(avatars),
      _pictures(new BubblePictures(model, std::move(images), this)) {
    // The row is looked up by id on arrival, since rows can shift during a load; a negative row
    // means the message is gone. The height is forgotten before the signal, so a listener that
    // asks for it gets one computed with the picture's size.
    connect(_pictures, &BubblePictures::arrived, this, [this](const QString& id) {
        const int row = _model->rowOf(id);
        if (row < 0) return;
        forgetHeights(row, row);
        emit rowImageArrived(row);
    });
    // Heights are kept by row number, so after an insertion or removal they would belong to other
    // messages. Clearing is enough: heightEntry refills the list when its size differs from the
    // row count.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { _heights.clear(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { _heights.clear(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { _heights.clear(); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                // The row below may gain or lose its time line.
                forgetHeights(first.row(), last.row() + 1);
            });
}

void MessageDelegate::forgetHeights(int first, int last) {
    // Both ends are clamped, as callers may pass one row past the end and the list may be empty
    // after a clear.
    for (int row = qMax(0, first); row <= qMin(last, int(_heights.size()) - 1); ++row) {
        _heights[row] = RowHeight{};
    }
}

// The row must be in range, because the list is indexed unchecked. The reference points into
// _heights and is good only until the list is cleared or refilled.
MessageDelegate::RowHeight& MessageDelegate::heightEntry(int row, qreal width,
                                                         qreal windowWidth) const {
    // The window's width counts besides the row's, since a text bubble's widest size is a share of
    // the window.
    if (width != _heightsWidth || windowWidth != _heightsWindowWidth ||
        _heights.size() != _model->rowCount()) {
        _heights.fill(RowHeight{}, _model->rowCount());
        _heightsWidth = width;
        _heightsWindowWidth = windowWidth;
    }
    RowHeight& entry = _heights[row];
    // A negative height marks an entry not computed yet. The geometry is taken without layout, so
    // asking for the height of a long history stays cheap.
    if (entry.height < 0) {
        const RowGeometry g = geometryOf(row, QRectF(0, 0, width, 0), windowWidth, false);
        entry.height = int(std::ceil(g.height));
        // Only text needs laying out; a text already laid out is exact.
        const Message* m = _model->messageAt(row);
        // Header rows, revoked notices, pictures and videos count as measured at once.
        entry.measured = g.kind != RowGeometry::Kind::text ||
                         (m && _texts.find(*m, g.maxBubbleWidth) != nullptr);
    }
    return entry;
}

// Lays the text out on a miss. The cache owns the block, and a later insertion may evict it, so
// the pointer is for immediate use.
const TextBlock* MessageDelegate::textBlock(const Message& m, qreal maxBubbleWidth) const {
    return _texts.block(m, maxBubbleWidth);
}

bool MessageDelegate::isImageBubble(const Message& m) const {
    return _pictures->isPicture(m);
}

QImage MessageDelegate::imageOf(const Message& m) const {
    return _pictures->pictureOf(m);
}

bool MessageDelegate::imageFailed(const Message& m) const {
    return _pictures->failed(m);
}

std::optional<qreal> MessageDelegate::aspectOf(const Message& m) const {
    return _pictures->aspectOf(m);
}

QString MessageDelegate::failText(const Message& m) const {
    const QString reason = m.failReason().trimmed();
    return reason.isEmpty() ? QStringLiteral("发送失败") : reason;
}

bool MessageDelegate::showsReAdd(const Message& m) const {
    // The link is for one-to-one chats only, and only for the two failure codes below.
    if (_model->context().isGroup || m.sendStatus != SendStatus::failed) return false;
    const QString& code = m.failCode();
    return code == QStringLiteral("DELETED_BY_OTHER") ||
           code == QStringLiteral("FRIEND_VERIFICATION_REQUIRED");
}

RowGeometry MessageDelegate::geometry(int row, const QRectF& r, qreal windowWidth) const {
    return geometryOf(row, r, windowWidth, true);
}

int MessageDelegate::rowHeight(int row, qreal width, qreal windowWidth) const {
    // Guards heightEntry, which does not check the row itself.
    if (row < 0 || row >= _model->rowCount()) return 0;
    return heightEntry(row, width, windowWidth).height;
}

bool MessageDelegate::isMeasured(int row, qreal width, qreal windowWidth) const {
    // A row out of range counts as measured, so measure() stops before touching the list.
    if (row < 0 || row >= _model->rowCount()) return true;
    return heightEntry(row, width, windowWidth).measured;
}

bool MessageDelegate::measure(int row, qreal width, qreal windowWidth) const {
    if (isMeasured(row, width, windowWidth)) return false;
    RowHeight& entry = heightEntry(row, width, windowWidth);
    // The isMeasured call above has already filled the entry, so this is a real estimate and not
    // the -1 mark. With an estimate of 58 and an exact height of 77.4 the entry becomes 78 and the
    // result is true: the rows below have to move.
    const int before = entry.height;
    const RowGeometry exact = geometryOf(row, QRectF(0, 0, width, 0), windowWidth, true);
    entry = RowHeight{int(std::ceil(exact.height)), true};
    return entry.height != before;
}

RowGeometry MessageDelegate::geometryOf(int row, const QRectF& rowRect, qreal windowWidth,
                                        bool layOut) const {
    // The row is built from top to bottom, with y as the running edge: time line, then avatar and
    // bubble, then status line. Rectangles that stay null mean the part is absent, which painting
    // and hit tests rely on.
    RowGeometry g;
    const Message* m = _model->messageAt(row);
    // In multi-select the contents move right to make room for the mark;
    // the time line keeps the whole width.
    const qreal inset = _model->selecting() ? kCheckColumn : 0;
    const QRectF r = rowRect.adjusted(inset, 0, 0, 0);
    // The row without a message stands above the history. It keeps room for the ring whenever
    // older messages remain, loading or not, so its height does not jump when a load starts.
    if (!m) {
        g.kind = RowGeometry::Kind::header;
        g.height = kMargin + (_model->state().hasMore ? kHeaderRing : 0);
        return g;
    }
    const bool last = row == _model->rowCount() - 1;
    qreal y = r.top() + kRowPad;
    if (_model->showsTime(row)) {
        g.separator = QRectF(rowRect.left(), y, rowRect.width(), kSeparator);
        y += kSeparator;
    }
    g.own = _model->isOwn(*m);
    // Tested before the message type, since a revoked picture or video also shrinks to the notice.
    // Avatar and bubble stay null.
    if (m->isRevoked) {
        g.kind = RowGeometry::Kind::revoked;
        g.notice = QRectF(r.left(), y, r.width(), kNotice);
        if (inset > 0) {
            g.check = QRectF(rowRect.left() + kMargin, y + (kNotice - kCheck) / 2, kCheck, kCheck);
        }
        y += kNotice;
        g.height = y + kRowPad - r.top() + (last ? kMargin : 0);
        return g;
    }
    // Beside the information panel the chat can be narrower than the
    // window's share a bubble may take: a bubble never leaves its row.
    const qreal room = qMax<qreal>(r.width() - 2 * kMargin - kAvatar - 8, 2 * kPadX + 40);
    QSizeF content;
    const TextBlock* block = nullptr;
    TextExtent text;
    if (isImageBubble(*m)) {
        g.kind = RowGeometry::Kind::image;
        // The aspect is empty until the picture is known, so this size can change later; that is
        // why an arrival forgets the row's height.
        content = mediaDisplaySize(m->type == MessageType::sticker, aspectOf(*m));
    } else if (m->type == MessageType::video) {
        g.kind = RowGeometry::Kind::video;
        content = QSizeF(kVideoWidth, kVideoHeight);
    } else {
        g.kind = RowGeometry::Kind::text;
        // This width is also part of the layout cache's key. Painting and text positions must pass
        // this very value to find the block laid out here.
        g.maxBubbleWidth = qMin(kBubbleWidthRatio * windowWidth, room);
        // Without layOut the cache is only searched, and a miss is answered with an estimate.
        block = layOut ? textBlock(*m, g.maxBubbleWidth) : _texts.find(*m, g.maxBubbleWidth);
        text = block ? block->extent() : estimateTextExtent(*m, g.maxBubbleWidth);
        qreal h = 2 * kPadY + text.textSize.height();
        if (text.hasQuote) h += text.quoteSize.height() + kQuoteGap;
        content = QSizeF(text.contentWidth + 2 * kPadX, h);
    }
    // Text is already held within the room by maxBubbleWidth. Other content shrinks on both sides
    // together to keep its shape: 320 by 180 in a room of 240 becomes 240 by 135.
    if (g.kind != RowGeometry::Kind::text && content.width() > room) {
        content *= room / content.width();
    }
    const qreal gap = g.kind == RowGeometry::Kind::text ? 6 : 8;
    const qreal top = y;
    if (inset > 0) {
        g.check = QRectF(rowRect.left() + kMargin, top + (kAvatar - kCheck) / 2, kCheck, kCheck);
    }
    if (g.own) {
        g.avatar = QRectF(r.right() - kMargin - kAvatar, top, kAvatar, kAvatar);
        g.bubble =
            QRectF(g.avatar.left() - gap - content.width(), top, content.width(), content.height());
    } else {
        g.avatar = QRectF(r.left() + kMargin, top, kAvatar, kAvatar);
        // In a group the sender's name sits above the bubble, beside the
        // top of the avatar.
        const bool named = _model->showsSenderName(*m);
        const qreal left = g.avatar.right() + gap;
        g.bubble = QRectF(left, named ? top + kSenderName : top, content.width(), content.height());
        if (named) {
            // This room runs from the name's left edge to the right margin and hides the outer
            // one. The name may be wider than its bubble, so a one-word message does not cut a
            // long name short.
            const qreal room = r.right() - kMargin - left;
            const qreal width = qMax(content.width(), kBubbleWidthRatio * windowWidth);
            g.name = QRectF(left, top, qMax<qreal>(0, qMin(room, width)), kSenderName);
        }
    }
    if (g.kind == RowGeometry::Kind::text) {
        // The quote comes first and spans the full content width, even when the text below is the
        // wider part.
        qreal ty = g.bubble.top() + kPadY;
        if (text.hasQuote) {
            g.quote =
                QRectF(g.bubble.left() + kPadX, ty, text.contentWidth, text.quoteSize.height());
            ty += text.quoteSize.height() + kQuoteGap;
        }
        g.textOrigin = QPointF(g.bubble.left() + kPadX, ty);
        g.text = QRectF(g.textOrigin, text.textSize);
    }
    // A bubble lower than the avatar still takes the avatar's height.
    y = qMax(top + kAvatar, g.bubble.bottom());
    if (g.own) {
        y += kStatusGap;
        int lines = 1;
        if (m->sendStatus == SendStatus::failed && showsReAdd(*m)) lines = 2;
        // An own message that was sent in a group gets no status line, so no height is kept for
        // one; the gap above it stays. Other states in a group still get their line.
        const bool empty = m->sendStatus == SendStatus::sent && _model->context().isGroup;
        if (!empty) {
            // No wider than the row leaves left of the bubble's right edge.
            const qreal width = qMin<qreal>(260, g.bubble.right() - (r.left() + kMargin));
            g.status = QRectF(g.bubble.right() - width, y, width, kStatusLine * lines);
            if (lines == 2) {
                g.link = QRectF(g.bubble.right() - 90, y + kStatusLine, 90, kStatusLine);
            }
            y += kStatusLine * lines;
        }
    }
    // Starts from the bubble's top, so the time line is left out, and reaches past the status
    // line, which y already includes.
    g.highlight = QRectF(r.left() + 8, top - 4, r.width() - 16, y - top + 8);
    // Measured from the row's top, so the height is the same wherever the row lies. The list's
    // last row gets an extra margin below.
    g.height = y + kRowPad - r.top() + (last ? kMargin : 0);
    return g;
}

QSize MessageDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // These widths should equal the ones the view passes to measure(): each switch between
    // differing widths empties the height cache and loses the measured rows.
    const qreal width = view ? view->viewport()->width() : option.rect.width();
    const qreal windowWidth = option.widget ? option.widget->window()->width() : width;
    // Estimated until the view measures the row.
    return QSize(int(width), rowHeight(index.row(), width, windowWidth));
}

void MessageDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const qreal windowWidth =
        option.widget ? option.widget->window()->width() : option.rect.width();
    const QRectF rect = option.rect;
    // This geometry is exact even when the list still holds an estimate, so a row painted before
    // it is measured may not fit its rectangle.
    const RowGeometry g = geometry(index.row(), rect, windowWidth);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    const Message* m = _model->messageAt(index.row());
    if (!m) {
        if (_model->state().hasMore && _model->state().loadingMore) {
            ui::paintRing(*p, QRectF(rect.center().x() - 9, rect.top() + kMargin + 4, 18, 18),
                          std::nullopt, _phase, theme::kSeed, 2);
            // Painting only ever raises this flag, so one turning row among many is enough. It
            // stays up until resetSpinnerFlag is called.
            _spinning = true;
        }
        p->restore();
        return;
    }
    if (!g.separator.isNull()) paintTimeLine(*p, g, _model->timeTextOf(*m));
    const ChatContext& ctx = _model->context();
    // Drawn before the revoked branch returns, because revoked rows can be chosen too.
    if (!g.check.isNull()) paintCheckMark(*p, g.check, _model->isSelected(m->id));
    if (g.kind == RowGeometry::Kind::revoked) {
        paintRevokedNotice(*p, g, _model->revokedNotice(*m));
        p->restore();
        return;
    }
    // Goes under the avatar and bubble, so it must be painted before them.
    if (_model->highlighted() && *_model->highlighted() == m->id) paintHighlight(*p, g);
    // Avatar, and in a group whose message it is.
    const SenderLook sender = _model->senderOf(*m);
    _avatars->paint(*p, g.avatar, AvatarLook{sender.name, sender.avatar, false, std::nullopt});
    if (!g.name.isNull()) paintSenderName(*p, g, sender.name);

    switch (g.kind) {
        case RowGeometry::Kind::text: {
            QList<QTextLayout::FormatRange> selections;
            // The selection belongs to one message. Its offsets index the message text and fit the
            // layout as they are, since line breaks are replaced there one for one.
            if (_selection.messageId == m->id && !_selection.isEmpty()) {
                QTextLayout::FormatRange range;
                range.start = _selection.start();
                range.length = _selection.end() - _selection.start();
                QColor sel = theme::kSeed;
                sel.setAlphaF(0.28);
                range.format.setBackground(sel);
                selections << range;
            }
            // The width is the one geometry() has just used, so this finds the finished block and
            // lays nothing out again.
            paintTextBubble(*p, g, *textBlock(*m, g.maxBubbleWidth), selections);
            break;
        }
        case RowGeometry::Kind::image:
            if (paintPictureBubble(*p, g, *m, imageOf(*m), imageFailed(*m), _phase))
                _spinning = true;
            break;
        case RowGeometry::Kind::video:
            paintVideoBubble(*p, g, *m);
            break;
        default:
            break;
    }
    if (g.own && paintStatusLine(*p, g, *m, failText(*m), ctx.isGroup, _phase)) _spinning = true;
    p->restore();
}

MessageDelegate::Hit MessageDelegate::hitTest(int row, const QRectF& rowRect, qreal windowWidth,
                                              const QPointF& pos) const {
    const Message* m = _model->messageAt(row);
    // In multi-select a tap anywhere on a row chooses it; nothing inside
    // reacts.
    if (!m || m->isRevoked || _model->selecting()) return Hit::none;
    const RowGeometry g = geometry(row, rowRect, windowWidth);
    // The sender's name opens their profile as their avatar does.
    if (g.avatar.contains(pos) || (!g.name.isNull() && g.name.contains(pos))) return Hit::avatar;
    // A null link rectangle means the row offers no link.
    if (!g.link.isNull() && g.link.contains(pos)) return Hit::link;
    switch (g.kind) {
        case RowGeometry::Kind::image:
            return g.bubble.contains(pos) ? Hit::image : Hit::none;
        case RowGeometry::Kind::video:
            return g.bubble.contains(pos) ? Hit::video : Hit::none;
        case RowGeometry::Kind::text:
            // The quote lies inside the bubble, so it is tested first; otherwise a tap on it would
            // count as text.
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
    // Rows without a text bubble answer 0, the same as the start of a text, so callers should
    // hit-test first if the difference matters.
    if (g.kind != RowGeometry::Kind::text) return 0;
    // The point is moved to the text's own origin, below the padding and any quote, because line
    // positions in the layout start at zero.
    return textPositionIn(textBlock(*m, g.maxBubbleWidth)->text, pos - g.textOrigin);
}

}  // namespace talvek
