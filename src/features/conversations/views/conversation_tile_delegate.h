#pragma once

#include <QStyledItemDelegate>

namespace talvek {

class AvatarPainter;

// Paints a conversation tile: avatar with its marks, title, official badge,
// time, preview and the muted bell.
class ConversationTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ConversationTileDelegate(AvatarPainter* avatars, QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static constexpr int kHeight = 72;

private:
    AvatarPainter* _avatars;
};

}  // namespace talvek
