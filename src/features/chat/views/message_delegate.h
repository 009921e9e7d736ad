#pragma once

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <memory>
#include <optional>

#include "data/models/message.h"

namespace talvek {

class AvatarPainter;
class ChatMessageModel;
class ImageCache;

// The upload percentage of an image: 0 to 99, never 100 before it is done.
QString uploadPercentText(std::optional<double> progress);

// Where the parts of one chat row lie, computed the same way for painting,
// sizing and hit testing.
struct RowGeometry {
    enum class Kind { header, revoked, text, image, video };
    Kind kind = Kind::header;
    bool own = false;
    qreal height = 0;
    QRectF separator;
    QRectF highlight;
    QRectF avatar;
    QRectF bubble;
    QRectF quote;
    QPointF textOrigin;
    QRectF text;
    QRectF status;
    QRectF link;
    QRectF notice;
    qreal maxBubbleWidth = 0;
};

// Laid-out texts of one text bubble, kept per message, content and width.
struct TextBlock {
    QTextLayout text;
    QSizeF textSize;
    bool hasQuote = false;
    QTextLayout quote;
    QSizeF quoteSize;
    qreal contentWidth = 0;
};

// A text selection inside one message.
struct TextSelection {
    QString messageId;
    int anchor = 0;
    int cursor = 0;
    bool isEmpty() const { return anchor == cursor; }
    int start() const { return qMin(anchor, cursor); }
    int end() const { return qMax(anchor, cursor); }
};

// Paints chat rows: time lines, bubbles of every kind, avatars and status
// lines. Only rows that are on screen are painted; text layouts are cached
// by message, content and width, so scrolling lays nothing out twice.
class MessageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    MessageDelegate(ChatMessageModel* model, AvatarPainter* avatars,
                    std::shared_ptr<ImageCache> images, QObject* parent = nullptr);

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The geometry of a row at `rowRect` in a window `windowWidth` wide.
    RowGeometry geometry(int row, const QRectF& rowRect, qreal windowWidth) const;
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
    // "Now" of the time lines (the view's clock).
    void setNow(const QDateTime& now) { _now = now; }
    // Whether the last paint drew a turning ring (the view keeps ticking).
    bool paintedSpinner() const { return _spinning; }
    void resetSpinnerFlag() const { _spinning = false; }
    int textLayoutsBuilt() const { return _built; }

    bool isImageBubble(const Message& m) const;
    // The red reason of a failed send ("发送失败" when blank) and whether
    // the re-add link goes under it.
    QString failText(const Message& m) const;
    bool showsReAdd(const Message& m) const;

    static const QColor kOwnBubble;
    static const QColor kOtherBubble;

signals:
    // A picture arrived for the row: its size may have changed.
    void rowImageArrived(int row);

private:
    std::optional<QString> imageUrlOf(const Message& m) const;
    void paintText(QPainter& p, const RowGeometry& g, const Message& m) const;
    void paintImage(QPainter& p, const RowGeometry& g, const Message& m) const;
    void paintVideo(QPainter& p, const RowGeometry& g, const Message& m) const;
    void paintStatus(QPainter& p, const RowGeometry& g, const Message& m) const;
    QString formatTimeFor(const Message& m) const;

    ChatMessageModel* _model;
    AvatarPainter* _avatars;
    std::shared_ptr<ImageCache> _images;
    mutable QCache<QString, TextBlock> _blocks;
    mutable QSet<QString> _loading;
    mutable QSet<QString> _failed;
    TextSelection _selection;
    qreal _phase = 0;
    std::optional<QDateTime> _now;
    mutable bool _spinning = false;
    mutable int _built = 0;
};

}  // namespace talvek
