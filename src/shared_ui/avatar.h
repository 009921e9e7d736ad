#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>

#include "core/graph/subscription.h"
#include "data/models/group.h"

#include <map>
#include <memory>
#include <optional>

class QPainter;

namespace talvek {

class Graph;
class ImageCache;

// A stored avatar reference as a loadable URL: absolute http(s) and data
// addresses unchanged, "//host/..." with https, paths under the service base
// URL. None for none, empty or blank references.
std::optional<QString> resolveAvatarUrl(const std::optional<QString>& reference);
std::optional<QString> resolveAvatarUrl(const std::optional<QString>& reference,
                                        const QString& baseUrl);

// What one avatar shows: a person or a group.
struct AvatarLook {
    QString name;
    std::optional<QString> avatarUrl;
    bool isGroup = false;
    std::optional<QString> groupId;
};

namespace avatar {
// Pictures are decoded no wider than this (enough for the largest avatar on
// a doubled-density screen).
constexpr int kDecodeWidth = 192;

// The first user-perceived character of the trimmed name, upper-cased; "?"
// for a blank name.
QString initialOf(const QString& name);
// The palette colour of a name; grey for the empty name (not trimmed).
QColor colorFor(const QString& name);
// A hash of the text that is the same on every run and machine.
qint64 stableHash(const QString& text);
qreal borderRadiusFor(qreal side);

void paintFallback(QPainter& p, const QRectF& box, const QString& name);
void paintGroupFallback(QPainter& p, const QRectF& box);
// Scales the picture to cover the box, clipped to the avatar corners.
void paintPicture(QPainter& p, const QRectF& box, const QImage& image, qreal cornerRadius);
// Tile boxes of a collage of `count` members in a square of `side`, in list
// order (first row first).
QList<QRectF> collageTiles(int count, qreal side);
}  // namespace avatar

// Draws avatars wherever they are needed (widgets and list delegates):
// pictures come through the image cache and a group's collage members
// through the group-member-avatars provider; `changed` is emitted when
// something arrives that makes a drawn avatar look different.
class AvatarPainter : public QObject {
    Q_OBJECT
public:
    AvatarPainter(Graph& graph, QObject* parent = nullptr);

    enum class Shows { fallback, groupFallback, picture, collage };
    // What `paint` draws for the look now (starting any load it needs).
    Shows shows(const AvatarLook& look);
    void paint(QPainter& p, const QRectF& box, const AvatarLook& look);
    // The image of a URL if it has arrived; starts loading it otherwise.
    QImage imageFor(const QString& url);
    // A group's collage members once loaded; none while loading or after a
    // failure. Watches them for as long as the painter lives.
    std::optional<QList<GroupMemberBrief>> membersOf(const QString& groupId);

signals:
    void changed();

private:
    void paintCollage(QPainter& p, const QRectF& box, const QList<GroupMemberBrief>& members);

    Graph& _graph;
    std::shared_ptr<ImageCache> _cache;
    QSet<QString> _failed;
    QSet<QString> _loading;
    std::map<QString, Subscription> _groupWatches;  // last: they end first
};

// One person's or group's avatar: a square of side 2 × radius with rounded
// corners showing the picture, the initial on the name's colour, the group
// icon or the members' collage.
class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(Graph& graph, const QString& name, const std::optional<QString>& avatarUrl, qreal radius,
           bool isGroup = false, const std::optional<QString>& groupId = {},
           QWidget* parent = nullptr);

    const AvatarLook& look() const { return _look; }
    AvatarPainter::Shows shows() const { return _painter->shows(_look); }
    QString initial() const { return avatar::initialOf(_look.name); }
    QColor color() const { return avatar::colorFor(_look.name); }

    // Makes the avatar a button named `name`: reached by Tab, activated by
    // Enter or Space as by a click, ringed while it has the keyboard focus.
    void makeButton(const QString& name);

public slots:
    // As a click does.
    void click();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    AvatarLook _look;
    qreal _radius;
    bool _button = false;
    bool _keyboardFocus = false;
    AvatarPainter* _painter;
};

}  // namespace talvek
