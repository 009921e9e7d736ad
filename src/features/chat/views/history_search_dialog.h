#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/models/message.h"

class QWidget;

namespace talvek {

// The messages of a chat's history search for the current query, newest
// first, with what each row shows.
class HistoryMatchesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SenderRole = Qt::UserRole + 1, TimeTextRole, PreviewRole, IdRole };
    HistoryMatchesModel(QString myUserId, QString title,
                        std::function<QString(const Message&)> previewOf,
                        QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setMatches(QList<Message> matches, QString query);
    const QString& query() const { return _query; }

private:
    QString _me;
    QString _title;
    std::function<QString(const Message&)> _previewOf;
    QList<Message> _matches;
    QString _query;
};

// "查找聊天记录": filters the messages the chat has loaded as the user types
// and closes with the id of the message clicked, or with nothing.
QCoro::Task<std::optional<QString>> askHistoryMessage(
    QWidget* context, QList<Message> messages, QString myUserId, QString title,
    std::function<QString(const Message&)> previewOf);

}  // namespace talvek
