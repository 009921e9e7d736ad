/*
 * Lets the user search messages already in memory and pick one, inside a coroutine that suspends
 * until the overlay closes. Each edit of the field trims the text, filters the messages and hands
 * the matches and the query to the model together; the stack then shows a hint, a no-result label
 * or the list. The row delegate reads its texts through the model's roles and takes the query from
 * the model, so the highlight follows the same search as the rows. Picking a row stores its
 * message id before closing the overlay with 1, the only result that returns an id.
 */
#include "features/chat/views/history_search_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/utils/time_format.h"
#include "features/search/search_text.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/highlighted_text.h"
#include "shared_ui/search_field.h"
#include "shared_ui/theme.h"
#include "shared_ui/view_clock.h"

namespace talvek {

namespace {

constexpr int kRowHeight = 58;

// A sender label and time over the highlighted preview; a divider between
// rows.
class HistoryRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Gives every row the same height, which the view relies on through setUniformItemSizes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kRowHeight};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cast is unchecked: the view must use HistoryMatchesModel directly, since a proxy
        // model in between would make this pointer wrong.
        const auto* model = static_cast<const HistoryMatchesModel*>(index.model());
        const QRectF r = option.rect;
        p->save();
        p->setRenderHint(QPainter::TextAntialiasing);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
            p->fillRect(r, theme::kPageBackground);
        const qreal left = r.left() + 18;
        const qreal right = r.right() - 18;
        const QFont small = theme::font(-12);
        const QString time = index.data(HistoryMatchesModel::TimeTextRole).toString();
        p->setFont(small);
        // Measured with the painter's current font, so the small font has to be set first.
        const qreal timeWidth = time.isEmpty() ? 0 : p->fontMetrics().horizontalAdvance(time);
        p->setPen(theme::kTextTertiary);
        p->drawText(QRectF(right - timeWidth, r.top() + 9, timeWidth, 20),
                    Qt::AlignRight | Qt::AlignVCenter, time);
        p->setFont(theme::font(-13, QFont::Bold));
        p->setPen(theme::kText);
        // The sender gets what the time leaves, with 8 between them: a row 400 wide from x 0 has
        // left 18 and right 382, so a time 30 wide leaves 326.
        const qreal senderRoom = right - left - (timeWidth > 0 ? timeWidth + 8 : 0);
        p->drawText(
            QRectF(left, r.top() + 9, senderRoom, 20), Qt::AlignLeft | Qt::AlignVCenter,
            p->fontMetrics().elidedText(index.data(HistoryMatchesModel::SenderRole).toString(),
                                        Qt::ElideRight, int(senderRoom)));
        const QString preview = index.data(HistoryMatchesModel::PreviewRole).toString();
        ui::paintHighlightedLine(*p, QRectF(left, r.top() + 30, right - left, 20), preview,
                                 highlightRange(preview, model->query()), theme::font(-13),
                                 theme::kTextTertiary);
        if (index.row() + 1 < model->rowCount()) {
            p->setPen(theme::kDivider);
            p->drawLine(QPointF(left, r.bottom()), QPointF(r.right(), r.bottom()));
        }
        p->restore();
    }
};

QLabel* centredHint(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px;").arg(theme::kTextHint.name()));
    return label;
}

}  // namespace

HistoryMatchesModel::HistoryMatchesModel(QString myUserId, QString title,
                                         std::function<QString(const Message&)> previewOf,
                                         QObject* parent)
    : QAbstractListModel(parent),
      _me(std::move(myUserId)),
      _title(std::move(title)),
      _previewOf(std::move(previewOf)) {}

int HistoryMatchesModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(_matches.size());
}

QVariant HistoryMatchesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _matches.size()) return {};
    const Message& m = _matches[index.row()];
    // An empty own id must not match a message with an empty sender id; anyone who isn't the user
    // is shown under the title.
    const QString sender = !_me.isEmpty() && m.senderId == _me ? QStringLiteral("我") : _title;
    switch (role) {
        case SenderRole:
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return sender;
        case TimeTextRole:
            return formatMessageTime(m.createdAt());
        case PreviewRole:
        case Qt::AccessibleDescriptionRole:
            // Runs on each request for the preview, repaints included, so previewOf must be
            // callable and should stay cheap.
            return _previewOf(m);
        case IdRole:
            return m.id;
        default:
            return {};
    }
}

void HistoryMatchesModel::setMatches(QList<Message> matches, QString query) {
    // Rows and query change inside one reset, so no paint sees new matches with the old query's
    // highlight.
    beginResetModel();
    _matches = std::move(matches);
    _query = std::move(query);
    endResetModel();
}

// The parameters are taken by value, so they live in the coroutine frame and outlast the
// suspension below.
QCoro::Task<std::optional<QString>> askHistoryMessage(
    QWidget* context, QList<Message> messages, QString myUserId, QString title,
    std::function<QString(const Message&)> previewOf) {
    auto* dialog = new DialogOverlay(context, 420);
    dialog->setObjectName(QStringLiteral("historySearchDialog"));
    dialog->card()->setFixedHeight(520);
    auto* field = new SearchField(QStringLiteral("查找聊天记录"), dialog->card());
    field->setObjectName(QStringLiteral("historySearchField"));
    field->setPlaceholderText(QStringLiteral("查找聊天记录"));
    dialog->body()->addWidget(field);
    dialog->body()->addWidget(makeRule(dialog->card()));

    auto* stack = new QStackedWidget(dialog->card());
    stack->setObjectName(QStringLiteral("historySearchBody"));
    auto* hint = centredHint(QStringLiteral("输入关键字查找"), stack);
    hint->setObjectName(QStringLiteral("historySearchHint"));
    auto* none = centredHint(QStringLiteral("没有找到相关记录"), stack);
    none->setObjectName(QStringLiteral("historySearchNone"));
    auto* model = new HistoryMatchesModel(myUserId, title, previewOf, stack);
    auto* list = new QListView(stack);
    list->setObjectName(QStringLiteral("historySearchResults"));
    list->setAccessibleName(QStringLiteral("查找结果"));
    list->setModel(model);
    list->setItemDelegate(new HistoryRowDelegate(list));
    list->setUniformItemSizes(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    stack->addWidget(hint);
    stack->addWidget(none);
    stack->addWidget(list);
    dialog->body()->addWidget(stack, 1);

    // Captures by value: the connection keeps its own handle on the messages, and copying a QList
    // shares its data until one side changes.
    const auto apply = [=](const QString& text) {
        const QString query = text.trimmed();
        if (query.isEmpty()) {
            // A blank or all-space query clears the rows and brings back the hint, not the
            // no-result label.
            model->setMatches({}, {});
            stack->setCurrentWidget(hint);
            return;
        }
        QList<Message> matches = historyMatches(messages, query, previewOf);
        // Read before the move, after which matches no longer holds the rows.
        const bool empty = matches.isEmpty();
        model->setMatches(std::move(matches), query);
        stack->setCurrentWidget(empty ? static_cast<QWidget*>(none) : list);
    };
    QObject::connect(field, &QLineEdit::textChanged, stack, apply);
    // Puts the empty state in place before anything is typed.
    apply(QString());

    std::optional<QString> chosen;
    // A click, or Enter on the current row, picks the message.
    const auto pick = [&chosen, dialog](const QModelIndex& index) {
        // One gesture can emit both clicked and activated, for instance a double click, so only
        // the first pick counts.
        if (!index.isValid() || chosen) return;
        chosen = index.data(HistoryMatchesModel::IdRole).toString();
        dialog->done(1);
    };
    QObject::connect(list, &QListView::clicked, dialog, pick);
    QObject::connect(list, &QListView::activated, dialog, pick);
    field->show();
    field->setFocus();
    const int result = co_await dialog->result();
    if (result != 1) co_return std::nullopt;
    co_return chosen;
}

}  // namespace talvek
