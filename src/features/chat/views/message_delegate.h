#pragma once

#include <QImage>
#include <QRectF>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>

#include "data/models/message.h"
#include "features/chat/views/message_text_layout.h"
#include "features/chat/views/row_geometry.h"

namespace talvek {

class AvatarPainter;
class BubblePictures;
class ChatMessageModel;
class ImageCache;

// Sizes, paints and hit-tests chat rows: time lines, bubbles of every kind,
// avatars and status lines. A row's text is laid out only once it is
// measured (the view measures what comes on screen); until then its height
// is estimated from its type and text length, so a long chat opens without
// laying out its whole history. Text layouts are cached by message, content
// and width, so scrolling lays nothing out twice.
class MessageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    MessageDelegate(ChatMessageModel* model, AvatarPainter* avatars,
                    std::shared_ptr<ImageCache> images, QObject* parent = nullptr);

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The geometry of a row at `rowRect` in a window `windowWidth` wide,
    // its text laid out.
    RowGeometry geometry(int row, const QRectF& rowRect, qreal windowWidth) const;
    // The height the row takes in the list: exact once measured, else an
    // estimate (what sizeHint gives).
    int rowHeight(int row, qreal width, qreal windowWidth) const;
    bool isMeasured(int row, qreal width, qreal windowWidth) const;
    // Lays out the row's text; returns whether its height in the list
    // changed by it.
    bool measure(int row, qreal width, qreal windowWidth) const;
    // Drops every text layout (the chat left the screen).
    void dropLayouts() { _texts.clear(); }
    int textLayoutsHeld() const { return _texts.held(); }
    const TextBlock* textBlock(const Message& m, qreal maxBubbleWidth) const;

    enum class Hit { none, avatar, quote, image, video, link, text };
    Hit hitTest(int row, const QRectF& rowRect, qreal windowWidth, const QPointF& pos) const;
    // The text position under `pos` in a text bubble, clamped to the text.
    int textPositionAt(int row, const QRectF& rowRect, qreal windowWidth, const QPointF& pos) const;

    // The picture of an image bubble: local bytes first, then the network
    // cache (starting a load). Null while loading or after a failure.
    QImage imageOf(const Message& m) const;
    bool imageFailed(const Message& m) const;
    // Aspect ratio of an image bubble's picture once known.
    std::optional<qreal> aspectOf(const Message& m) const;

    void setSelection(const TextSelection& s) { _selection = s; }
    const TextSelection& selection() const { return _selection; }
    void setPhase(qreal phase) { _phase = phase; }
    // Whether the last paint drew a turning ring (the view keeps ticking).
    bool paintedSpinner() const { return _spinning; }
    void resetSpinnerFlag() const { _spinning = false; }
    int textLayoutsBuilt() const { return _texts.built(); }

    bool isImageBubble(const Message& m) const;
    // The red reason of a failed send ("发送失败" when blank) and whether
    // the re-add link goes under it.
    QString failText(const Message& m) const;
    bool showsReAdd(const Message& m) const;

signals:
    // A picture arrived for the row: its size may have changed.
    void rowImageArrived(int row);

private:
    // A row's height in the list, kept until the row or the width changes.
    struct RowHeight {
        int height = -1;  // not known yet
        bool measured = false;
    };
    RowHeight& heightEntry(int row, qreal width, qreal windowWidth) const;
    void forgetHeights(int first, int last);
    RowGeometry geometryOf(int row, const QRectF& r, qreal windowWidth, bool layOut) const;

    ChatMessageModel* _model;
    AvatarPainter* _avatars;
    BubblePictures* _pictures;
    mutable TextLayoutCache _texts;
    mutable QList<RowHeight> _heights;
    mutable qreal _heightsWidth = -1;
    mutable qreal _heightsWindowWidth = -1;
    TextSelection _selection;
    qreal _phase = 0;
    mutable bool _spinning = false;
};

}  // namespace talvek
