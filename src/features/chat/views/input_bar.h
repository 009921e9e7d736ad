#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QPlainTextEdit;
class QHBoxLayout;

namespace talvek {

// A picture or video chosen or pasted, waiting for the next send.
struct PendingMedia {
    QByteArray bytes;
    QString name;
    bool isVideo = false;
};

// The emoji the panel offers, nine to a row.
const QStringList& emojiSet();

// The emoji card over the window, just above the tool row. A tap outside the
// card closes it; a tap on an emoji inserts it and leaves the panel open.
class EmojiPanel : public QWidget {
    Q_OBJECT
public:
    EmojiPanel(QWidget* window, const QPoint& buttonTopLeftInWindow);
    QWidget* card() const { return _card; }
    // The cell of the i-th emoji (tests click it).
    QWidget* cell(int i) const;

signals:
    void picked(const QString& emoji);
    void dismissed();

protected:
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _card;
    QList<QWidget*> _cells;
};

// The strip of media waiting to be sent: 60 × 60 tiles, each with a remove
// mark, scrolling sideways when they do not all fit.
class PendingStrip : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 68;

    explicit PendingStrip(QWidget* parent = nullptr);
    void setItems(const QList<PendingMedia>& items);
    int count() const { return int(_tiles.size()); }
    // The tile of the index-th medium, and its remove mark.
    QWidget* tile(int index) const { return _tiles.value(index); }
    QAbstractButton* removeButton(int index) const;

signals:
    void removeRequested(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Room for the scroll bar only while it is needed.
    void fitHeight();

    QWidget* _row;
    QList<QWidget*> _tiles;
};

// The send pill: "发送", a divider and an arrow. Only the label sends.
class SendButton : public QWidget {
    Q_OBJECT
public:
    explicit SendButton(QWidget* parent = nullptr);
    QRect labelRect() const;
    // Drawn in the accent colour while there is something to send, pale
    // otherwise; it answers clicks either way.
    void setReady(bool ready);
    bool ready() const { return _ready; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool _ready = false;
};

// The bottom of a chat: tool row, pending strip, text field and send button.
// Sends nothing itself: every action goes back to the chat view.
class InputBar : public QWidget {
    Q_OBJECT
public:
    explicit InputBar(QWidget* parent = nullptr);
    ~InputBar() override;

    QPlainTextEdit* field() const { return _field; }
    void setSendWithEnter(bool sendWithEnter) { _sendWithEnter = sendWithEnter; }
    bool sendWithEnter() const { return _sendWithEnter; }
    void setPending(const QList<PendingMedia>& pending);
    PendingStrip* pendingStrip() const { return _strip; }
    SendButton* sendButton() const { return _send; }
    QWidget* toolButton(int i) const { return _tools[i]; }

    // Opens or closes the emoji panel.
    void toggleEmojiPanel();
    EmojiPanel* emojiPanel() const { return _panel; }
    // Replaces the selection (or inserts at the end when there is no usable
    // one) with the emoji and puts the caret after it.
    void insertEmoji(const QString& emoji);

    static constexpr int kHeight = 160;
    static constexpr int kHeightWithPending = 228;

signals:
    void sendRequested();
    void pickImage();
    void pickVideo();
    void pickFile();
    void openSearch();
    void pasteImage();
    void removePending(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void closeEmojiPanel();
    void updateSendReady();

    QPlainTextEdit* _field;
    PendingStrip* _strip;
    SendButton* _send;
    QWidget* _tools[5];
    QPointer<EmojiPanel> _panel;
    bool _sendWithEnter = true;
    bool _hasPending = false;
};

}  // namespace talvek
