#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QSet>

#include <optional>

#include "data/models/conversation.h"
#include "features/chat/sender_directory.h"
#include "features/conversations/conversation_list.h"

class QVariantAnimation;

namespace talvek {

// The title a conversation is shown under: its title, or its target id.
QString conversationDisplayTitle(const Conversation& c);

// The conversations as list rows, with what each tile shows.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ConversationRole = Qt::UserRole + 1,
        TitleRole,
        PreviewRole,
        TimeTextRole,
        BadgeTextRole,  // the red capsule's text; empty without one
        MutedDotRole,   // a grey dot instead of the count
        OfficialRole,
        SelectedRole,
        HighlightRole,  // 0..1, the selection tint as it animates
    };
    explicit ConversationListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // A list made from the one shown by changing one row moves and repaints
    // that row only; any other list repaints or resets them all.
    void setConversations(const ConversationList& list);
    void setSelectedId(const std::optional<QString>& id);
    void setOfficialIds(const QSet<QString>& ids);
    // Who is signed in and the names they know people by, for the senders
    // a group's preview names.
    void setSenders(const QString& myId, const SenderDirectory& senders);
    void setNow(const QDateTime& now) { _now = now; }
    const Conversation& at(int row) const { return _list[row]; }
    int rowOf(const QString& id) const;
    bool isOfficial(const Conversation& c) const;

private:
    ConversationList _list;
    std::optional<QString> _selected;
    std::optional<QString> _fading;  // previously selected, tint fading out
    QSet<QString> _official;
    QString _myId;
    SenderDirectory _senders;
    QDateTime _now;
    qreal _progress = 1;
    QVariantAnimation* _anim;
};

}  // namespace talvek
