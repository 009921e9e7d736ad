#pragma once

#include <QStyledItemDelegate>

#include "data/models/conversation.h"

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

    // What a tile shows beside the conversation itself.
    struct TileMarks {
        QString timeText;
        bool official = false;
        qreal highlight = 0;  // 0..1, the selection tint
        // The second line; the conversation's last message when none.
        std::optional<QString> preview;
    };
    // Paints one tile into `option.rect` (also for lists of other models).
    static void paintTile(QPainter* p, const QStyleOptionViewItem& option, const Conversation& c,
                          const TileMarks& marks, AvatarPainter* avatars);

private:
    AvatarPainter* _avatars;
};

}  // namespace talvek
