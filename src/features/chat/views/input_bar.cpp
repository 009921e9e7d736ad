/*
 * Builds the typing area of a chat and turns clicks and keys into signals for its owner. Pending
 * media go round in a loop: a tile's mark reports its index, the bar passes it on, and the strip
 * changes only when setPending is called again, which also sets the bar's height and the send
 * button's colour. Keys meant for the message field pass through the bar's event filter first. The
 * emoji panel is a child of the window, not of the bar, so the bar creates it, inserts what it
 * picks and has to remove it itself.
 */
#include "features/chat/views/input_bar.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "shared_ui/icon_button.h"
#include "shared_ui/icons.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/overlay_owner.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {
// One emoji of the panel: a button that only paints. It takes no focus on
// a click, so the caret stays in the message being typed.
class EmojiCell : public QAbstractButton {
public:
    EmojiCell(const QString& emoji, QWidget* parent) : QAbstractButton(parent), _emoji(emoji) {
        setFixedSize(38, 24);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
        setText(emoji);
        setAccessibleName(emoji);
    }
    const QString& emoji() const { return _emoji; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            p.fillPath(path, theme::kHoverTint);
        }
        QFont f = theme::font(-20);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, _emoji);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString _emoji;
};
}  // namespace

const QStringList& emojiSet() {
    // Split once, on the first call. Splitting at spaces keeps an emoji made of several code
    // points, such as ✌️, in one piece, and each quoted line but the last has to end in a space or
    // its last emoji would join the next line's first.
    static const QStringList set = QString::fromUtf8(
                                       "😀 😁 😂 🤣 😊 😍 😘 😜 😎 "
                                       "🤗 🤔 😏 😴 😭 😱 😡 🥰 😅 "
                                       "😉 🙃 😌 😔 😤 🤧 🤩 🥳 😬 "
                                       "👍 👎 👌 🙏 👏 💪 🤝 ✌️ 🤙 "
                                       "❤️ 💔 💯 🔥 🎉 🌹 ⭐ ✨ 💰 "
                                       "😇 😋 😝 🤪 😷 🤒 😈 👻 💩 "
                                       "🐶 🐱 🐼 🦄 🍺 ☕ 🍔 🎂 🎁")
                                       .split(u' ', Qt::SkipEmptyParts);
    return set;
}

// ---- EmojiPanel ------------------------------------------------------------------

EmojiPanel::EmojiPanel(QWidget* window, const QPoint& buttonTopLeft) : QWidget(window) {
    setObjectName(QStringLiteral("emojiPanel"));
    // The panel covers the whole window, so a press anywhere outside the card lands on it and can
    // close it; the filter keeps it covering the window after a resize.
    setGeometry(window->rect());
    window->installEventFilter(this);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("emojiCard"));
    _card->setAttribute(Qt::WA_StyledBackground);
    _card->setStyleSheet(QStringLiteral("#emojiCard { background: %1; border-radius: 10px; }")
                             .arg(theme::css(theme::kSurface)));
    auto* shadow = new QGraphicsDropShadowEffect(_card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(theme::kPopupShadow);
    _card->setGraphicsEffect(shadow);
    // The card ends 6 above the button: with the button's top at 500 it spans 262 to 494.
    _card->setGeometry(buttonTopLeft.x(), buttonTopLeft.y() - 232 - 6, 356, 232);
    auto* grid = new QGridLayout(_card);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(0);
    const QStringList& set = emojiSet();
    for (int i = 0; i < set.size(); ++i) {
        auto* cell = new EmojiCell(set[i], _card);
        connect(cell, &QAbstractButton::clicked, this,
                [this, cell] { emit picked(cell->emoji()); });
        grid->addWidget(cell, i / 9, i % 9);
        _cells << cell;
    }
    // A child added to a window already on screen stays hidden until shown, and raise puts it over
    // its siblings.
    show();
    raise();
}

QWidget* EmojiPanel::cell(int i) const {
    return _cells.value(i);
}

void EmojiPanel::mousePressEvent(QMouseEvent* event) {
    // Accepting stops the press from going on to the window beneath. A press on the card between
    // the cells also arrives here, passed up by the card, hence the test against its geometry.
    event->accept();
    if (!_card->geometry().contains(event->position().toPoint())) emit dismissed();
}

bool EmojiPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return false;
}

// ---- PendingStrip ------------------------------------------------------------------

namespace {

constexpr int kTileSize = 60;
constexpr int kTileGap = 8;
constexpr int kMarkSize = 18;

// The round mark on a tile's corner that takes the medium out.
class RemoveMark : public QAbstractButton {
public:
    explicit RemoveMark(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(kMarkSize, kMarkSize);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("移除"));
        setAccessibleName(QStringLiteral("移除"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::kOnColour, 1.5));
        p.setBrush(hasFocus() ? theme::kTileMarkFocused : theme::kTileMark);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.drawPixmap(QPointF(width() / 2.0 - 6, height() / 2.0 - 6),
                     ui::cachedIcon(IconKind::Close, 12, theme::kOnColour, devicePixelRatioF()));
    }
};

// One medium: its picture cropped to the tile (a play mark for a video),
// the remove mark over its top right corner.
class PendingTile : public QWidget {
public:
    PendingTile(const PendingMedia& media, QWidget* parent)
        : QWidget(parent), _isVideo(media.isVideo) {
        // The gap is part of the tile's own width, so tiles placed side by side at 68 apart stay
        // separate.
        setFixedSize(kTileSize + kTileGap, PendingStrip::kTileHeight);
        setAccessibleName(media.name);
        // Decoded small: a tile is 60 wide.
        if (!media.isVideo) _image = ImageCache::decode(media.bytes, 160).image;
        _remove = new RemoveMark(this);
        // The mark covers x 48 to 66 and starts at y 0, while the picture ends at 60 and starts at
        // 6, so it overhangs the corner by 6 both ways yet fits the 68 wide widget.
        _remove->move(kTileSize - 12, 0);
    }
    QAbstractButton* removeButton() const { return _remove; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF tile(0, 6, kTileSize, kTileSize);
        QPainterPath path;
        path.addRoundedRect(tile, 8, 8);
        if (_isVideo) {
            p.fillPath(path, theme::kVideoTile);
            p.drawPixmap(QPointF(tile.center().x() - 11, tile.center().y() - 11),
                         ui::cachedIcon(IconKind::Play, 22, theme::kOnColour, devicePixelRatioF()));
            return;
        }
        p.setClipPath(path);
        // Stops here for a picture that could not be decoded; the scale below would divide by its
        // zero size.
        if (_image.isNull()) {
            p.fillRect(tile, theme::kTilePlaceholder);
            return;
        }
        // Cropped to fill the tile.
        const qreal scale =
            qMax(qreal(kTileSize) / _image.width(), qreal(kTileSize) / _image.height());
        // The part of the picture that fills the square: 160 by 80 gives scales 0.375 and 0.75,
        // the larger wins, and the centred 80 by 80 from x 40 is drawn.
        const QSizeF part(kTileSize / scale, kTileSize / scale);
        p.drawImage(tile, _image,
                    QRectF((_image.width() - part.width()) / 2,
                           (_image.height() - part.height()) / 2, part.width(), part.height()));
    }

private:
    QImage _image;
    bool _isVideo;
    RemoveMark* _remove;
};

}  // namespace

PendingStrip::PendingStrip(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("pendingStrip"));
    setAccessibleName(QStringLiteral("待发送"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    _row = new QWidget(this);
    _row->setObjectName(QStringLiteral("pendingRow"));
    setWidget(_row);
    // The bar's white shows through (setWidget turns filling on).
    _row->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    fitHeight();
}

void PendingStrip::setItems(const QList<PendingMedia>& items) {
    // Later: a removal arrives from a tile's own mark, still inside its click.
    for (QWidget* tile : std::as_const(_tiles)) {
        // Hidden at once, because deletion waits for the event loop and the old tiles would show
        // among the new ones until then.
        tile->hide();
        tile->deleteLater();
    }
    _tiles.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto* tile = new PendingTile(items[i], _row);
        tile->move(i * (kTileSize + kTileGap), 0);
        tile->show();
        // The index is fixed at creation. It stays right because every change to the list rebuilds
        // all the tiles.
        connect(tile->removeButton(), &QAbstractButton::clicked, this,
                [this, i] { emit removeRequested(i); });
        tile->removeButton()->installEventFilter(this);
        _tiles.append(tile);
    }
    _row->resize(int(items.size()) * (kTileSize + kTileGap), kTileHeight);
    fitHeight();
}

QAbstractButton* PendingStrip::removeButton(int index) const {
    // Only setItems fills _tiles, with PendingTile objects, so the cast holds; an index out of
    // range gives null.
    auto* tile = static_cast<PendingTile*>(_tiles.value(index));
    return tile ? tile->removeButton() : nullptr;
}

void PendingStrip::fitHeight() {
    // Five tiles need 340, so a strip 300 wide adds the scroll bar's height below the tiles
    // instead of letting it cover them.
    const bool overflows = _row->width() > width();
    setFixedHeight(kTileHeight + (overflows ? horizontalScrollBar()->sizeHint().height() : 0));
}

bool PendingStrip::eventFilter(QObject* watched, QEvent* event) {
    // A mark reached from the keyboard scrolls into view.
    if (event->type() == QEvent::FocusIn) {
        // The mark's parent is its tile, so the whole tile comes into view and not just the mark.
        if (auto* mark = qobject_cast<QWidget*>(watched)) ensureWidgetVisible(mark->parentWidget());
    }
    return QScrollArea::eventFilter(watched, event);
}

void PendingStrip::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // A new width can make the scroll bar needed or not. Changing the height here causes another
    // resize, but the result depends on widths alone, so it settles.
    fitHeight();
}

void PendingStrip::wheelEvent(QWheelEvent* event) {
    // A plain wheel moves along the strip.
    const QPoint delta = event->angleDelta();
    // Follows the axis that moved more. A usual notch of 120 shifts 60 pixels; turning down gives
    // a negative delta and moves right. setValue keeps the result in range.
    const int step = qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    event->accept();
}

// ---- SendButton --------------------------------------------------------------------

SendButton::SendButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(96, 34);
    setCursor(Qt::PointingHandCursor);
}

void SendButton::setReady(bool ready) {
    if (_ready == ready) return;
    _ready = ready;
    update();
}

QRect SendButton::labelRect() const {
    // Shared by the painting and the click test; the divider is drawn at x 60, where this ends.
    return QRect(0, 0, 60, height());
}

void SendButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(pill, _ready ? theme::kActionReady : theme::kActionPale);
    const QColor ink = _ready ? theme::kOnActionReady : theme::kOnActionPale;
    p.setFont(theme::font(-14, QFont::Medium));
    p.setPen(ink);
    p.drawText(labelRect(), Qt::AlignCenter, QStringLiteral("发送"));
    QColor divider = ink;
    divider.setAlphaF(0.3);
    p.fillRect(QRectF(60, 9, 1, height() - 18), divider);
    p.drawPixmap(QPointF(68, 9), ui::cachedIcon(IconKind::ArrowUp, 16, ink, devicePixelRatioF()));
}

void SendButton::mouseReleaseEvent(QMouseEvent* event) {
    // The arrow part does nothing.
    if (event->button() == Qt::LeftButton && labelRect().contains(event->position().toPoint())) {
        // Decided on release: a press dragged off the label sends nothing, since the release point
        // is tested.
        emit clicked();
    }
}

// ---- InputBar ----------------------------------------------------------------------

InputBar::InputBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inputBar"));
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 8, 14, 10);
    column->setSpacing(4);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(4);
    // The order is fixed by use: the handlers below, the object names and toggleEmojiPanel all go
    // by index, with 0 the emoji button.
    const IconKind icons[5] = {IconKind::Smile, IconKind::Image, IconKind::Video, IconKind::Folder,
                               IconKind::Message};
    for (int i = 0; i < 5; ++i) {
        auto* b = new ui::IconButton(icons[i], 32, 22, theme::kToolIcon, this);
        b->setObjectName(QStringLiteral("tool%1").arg(i));
        _tools[i] = b;
        tools->addWidget(b);
    }
    auto onClicked = [this](int i, auto fn) {
        connect(static_cast<ui::IconButton*>(_tools[i]), &QAbstractButton::clicked, this, fn);
    };
    onClicked(0, [this] { toggleEmojiPanel(); });
    onClicked(1, [this] { emit pickImage(); });
    onClicked(2, [this] { emit pickVideo(); });
    onClicked(3, [this] { emit pickFile(); });
    onClicked(4, [this] { emit openSearch(); });
    tools->addStretch(1);
    column->addLayout(tools);

    _strip = new PendingStrip(this);
    _strip->setVisible(false);
    column->addWidget(_strip);
    connect(_strip, &PendingStrip::removeRequested, this, &InputBar::removePending);

    _field = new QPlainTextEdit(this);
    _field->setObjectName(QStringLiteral("messageField"));
    _field->setPlaceholderText(QStringLiteral("输入消息…"));
    _field->setAccessibleName(QStringLiteral("输入消息"));
    // Tab moves on to the next control, as everywhere else in the window.
    _field->setTabChangesFocus(true);
    _field->setFrameShape(QFrame::NoFrame);
    _field->setFont(theme::font(-14));
    _field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; }")
                              .arg(theme::css(theme::kSurface), theme::css(theme::kText)));
    _field->installEventFilter(this);
    // Takes the height left over, so the field gives way when the strip appears or grows.
    column->addWidget(_field, 1);

    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    _send = new SendButton(this);
    _send->setObjectName(QStringLiteral("sendButton"));
    foot->addWidget(_send);
    column->addLayout(foot);
    connect(_send, &SendButton::clicked, this, &InputBar::sendRequested);
    connect(_field, &QPlainTextEdit::textChanged, this, &InputBar::updateSendReady);
}

void InputBar::updateSendReady() {
    // Spaces and line breaks alone do not count as text; pending media are enough by themselves.
    _send->setReady(_hasPending || !_field->toPlainText().trimmed().isEmpty());
}

InputBar::~InputBar() {
    // The window owns the panel and would keep it on screen after the bar is gone.
    closeEmojiPanel();
}

void InputBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::kSurface);
    p.fillRect(QRect(0, 0, width(), 1), theme::kHairline);
}

void InputBar::setPending(const QList<PendingMedia>& pending) {
    _strip->setItems(pending);
    _strip->setVisible(!pending.isEmpty());
    // The extra 68 is one tile height; the layout spacing and any scroll bar come out of the
    // field.
    setFixedHeight(pending.isEmpty() ? kHeight : kHeightWithPending);
    _hasPending = !pending.isEmpty();
    // Reads _hasPending, so it has to come after the line above.
    updateSendReady();
}

bool InputBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _field || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (key->key() == Qt::Key_V && (mods & Qt::ControlModifier)) {
        // A picture on the clipboard becomes a pending medium; the field's
        // own paste of text happens as well.
        emit pasteImage();
        return false;
    }
    if (key->key() == Qt::Key_Tab && mods == Qt::ControlModifier) {
        // The one way to type a tab character, Tab itself moving the focus.
        _field->insertPlainText(QStringLiteral("\t"));
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // With Enter sending, Shift+Enter is left for a new line; otherwise only Ctrl+Enter sends.
        // The tests look at single modifier bits, so the keypad's Enter, which carries its own
        // modifier, works too. Returning true stops the field from also adding a line.
        if (_sendWithEnter) {
            if (!(mods & Qt::ShiftModifier)) {
                emit sendRequested();
                return true;
            }
            return false;
        }
        if (mods & Qt::ControlModifier) {
            emit sendRequested();
            return true;
        }
        // Qt's text field ignores Ctrl+Enter itself; Enter and Shift+Enter
        // make a new line.
        return false;
    }
    return false;
}

void InputBar::toggleEmojiPanel() {
    if (_panel) {
        closeEmojiPanel();
        return;
    }
    QWidget* button = _tools[0];
    if (!button->isVisible()) return;
    QWidget* window = this->window();
    _panel = new EmojiPanel(window, button->mapTo(window, QPoint(0, 0)));
    // It sits on the window but belongs to this bar (and its page).
    tieOverlayToView(_panel, this, [panel = _panel.data()] {
        panel->hide();
        panel->deleteLater();
    });
    connect(_panel, &EmojiPanel::picked, this, &InputBar::insertEmoji);
    connect(_panel, &EmojiPanel::dismissed, this, &InputBar::closeEmojiPanel);
}

void InputBar::closeEmojiPanel() {
    if (_panel) {
        // The panel may be inside its own press handler here, having just emitted dismissed, so it
        // is deleted later. Clearing the pointer at once lets the next toggle open a new one.
        _panel->hide();
        _panel->deleteLater();
        _panel = nullptr;
    }
}

void InputBar::insertEmoji(const QString& emoji) {
    QTextCursor cursor = _field->textCursor();
    // characterCount includes the closing paragraph separator: "ab" counts 3, and its last caret
    // position is 2.
    const int length = _field->document()->characterCount() - 1;
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    if (start < 0 || end < 0 || start > length || end > length) start = end = length;
    // Selects start to end again, so that insertText replaces the selection; when both are equal
    // it just inserts.
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(emoji);
    // Positions count UTF-16 units, as size does: 😀 is 2, so from start 5 the caret goes to 7.
    cursor.setPosition(start + int(emoji.size()));
    _field->setTextCursor(cursor);
    _field->setFocus();
}

}  // namespace talvek
