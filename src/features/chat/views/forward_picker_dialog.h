#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

#include "core/graph/subscription.h"
#include "data/models/conversation.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace talvek {

class DialogOverlay;
class Graph;

// One conversation to forward to: its avatar (the group's for a group) and
// its title.
class ForwardTargetRow : public QAbstractButton {
    Q_OBJECT
public:
    ForwardTargetRow(Graph& graph, const Conversation& conversation, QWidget* parent = nullptr);
    const Conversation& conversation() const { return _conversation; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Conversation _conversation;
    bool _hovered = false;
};

// "转发给": every conversation of the list, in its order, followed as it
// changes; a tap chooses one. With no conversations it says "暂无会话".
class ForwardPickerDialog : public QWidget {
    Q_OBJECT
public:
    ForwardPickerDialog(Graph& graph, DialogOverlay* overlay);
    // Shows the picker over `context`'s window; the chosen conversation, or
    // none when it was closed any other way.
    static QCoro::Task<std::optional<Conversation>> choose(Graph& graph, QWidget* context);

    QList<ForwardTargetRow*> rows() const;
    QLabel* emptyLabel() const { return _empty; }
    bool showsEmpty() const;

signals:
    void chosen(const Conversation& conversation);

private:
    void rebuild();

    Graph& _graph;
    QStackedWidget* _stack;
    QLabel* _empty;
    QWidget* _rowsBody;
    QVBoxLayout* _rowsLayout;
    // Declared last: it goes first, before what its callback touches.
    Subscription _watch;
};

// The title a conversation is known by here: its title, or its target's
// identifier when it has none.
QString forwardTitleOf(const Conversation& conversation);

}  // namespace talvek
