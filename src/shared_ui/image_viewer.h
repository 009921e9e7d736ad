#pragma once

#include <QGraphicsView>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "shared_ui/popup_menu.h"

class QGraphicsPixmapItem;
class QLabel;

namespace talvek {

class Graph;
class ProgressRing;
namespace ui {
class IconButton;
}

// The picture itself: fitted into the window, zoomed by the wheel around the
// pointer and panned by dragging. A click that did not drag is a tap.
class PictureView : public QGraphicsView {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(const QImage& image);
    bool hasPicture() const { return _item != nullptr; }
    // The picture's scale on screen (1: one picture pixel per logical pixel).
    qreal zoom() const;
    // How far the wheel may zoom, against the fitted size.
    static constexpr qreal minZoom = 0.8;
    static constexpr qreal maxZoom = 2.5;

signals:
    void tapped();
    void menuRequested(const QPoint& globalPos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void fit();
    qreal fitScale() const;

    QGraphicsPixmapItem* _item = nullptr;
    // Zoom against the fitted size; 1 until the wheel turns.
    qreal _zoom = 1.0;
    QPoint _pressAt;
    bool _dragged = false;
    bool _pressed = false;
};

// A chat picture full-window over a black barrier: from the image cache at
// once when it holds the picture, else downloaded through it behind a
// progress ring; a broken-picture mark when it cannot be shown. Copy, save
// and close buttons at the top right, the same copy and save in a right-click
// menu, Ctrl+C copies. One copy or save at a time; the viewer stays open
// after either. It deletes itself when closed.
class ImageViewer : public QWidget {
    Q_OBJECT
public:
    enum class Phase {
        loading,  // downloading: the ring turns
        shown,
        broken,
    };

    // Over the window of `context`.
    ImageViewer(Graph& graph, QWidget* context, const QString& url);

    QString url() const { return _url; }
    Phase phase() const { return _phase; }
    bool busy() const { return _busy; }
    PictureView* pictureView() const { return _view; }
    ProgressRing* progressRing() const { return _ring; }
    QLabel* brokenMark() const { return _broken; }
    ui::IconButton* copyButton() const { return _copyButton; }
    ui::IconButton* saveButton() const { return _saveButton; }
    ui::IconButton* closeButton() const { return _closeButton; }
    // The right-click menu while it is open.
    PopupMenu* menu() const { return _menu; }

    // Each ignored while a copy or save runs.
    void copy();
    void save();
    // Opens the right-click menu at `globalPos`.
    void openMenu(const QPoint& globalPos);
    void dismiss();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resolveSource();
    void showPicture(const QImage& image);
    void setPhase(Phase phase);
    void placeButtons();
    QCoro::Task<> runCopy();
    QCoro::Task<> runSave();

    Graph& _graph;
    QString _url;
    Phase _phase = Phase::loading;
    bool _busy = false;
    PictureView* _view;
    ProgressRing* _ring;
    QLabel* _broken;
    ui::IconButton* _copyButton;
    ui::IconButton* _saveButton;
    ui::IconButton* _closeButton;
    QPointer<PopupMenu> _menu;
};

}  // namespace talvek
