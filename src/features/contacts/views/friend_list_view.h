#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <optional>

#include "data/models/friend.h"
#include "features/contacts/views/friend_sections.h"

namespace talvek {

class AvatarPainter;

// The friend list as rows: each section's header, then its friends' tiles.
// The selected friend's tile is highlighted; headers cannot be chosen.
class FriendListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IsHeaderRole = Qt::UserRole + 1, SelectedRole };

    explicit FriendListModel(QObject* parent = nullptr);
    void setSections(const QList<FriendSection<Friend>>& sections);
    void setSelectedId(const std::optional<QString>& id);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    bool isHeader(int row) const;
    // The friend of a tile row; null for headers and rows out of range.
    const Friend* friendAt(int row) const;
    // The tile row of a friend, or -1.
    int rowOfFriend(const QString& id) const;
    // The rows' texts, "A" for a header and the name for a tile (tests).
    QStringList rowTexts() const;
    QList<int> highlightedRows() const;

private:
    struct Row {
        QString header;
        std::optional<Friend> person;
        bool operator==(const Row&) const = default;
    };
    QList<Row> _rows;
    std::optional<QString> _selectedId;
};

// Paints a section header (a small grey heading) or a friend tile (avatar,
// name, signature).
class FriendTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FriendTileDelegate(AvatarPainter* avatars, QObject* parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    static constexpr int kHeaderHeight = 28;
    static constexpr int kTileHeight = 60;

private:
    AvatarPainter* _avatars;
};

// The scrolling column of sections and tiles (no scroll bar shown). A tile
// is chosen with a click or with Enter on the current row.
class FriendListView : public QListView {
    Q_OBJECT
public:
    explicit FriendListView(QWidget* parent = nullptr);

signals:
    void friendChosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace talvek
