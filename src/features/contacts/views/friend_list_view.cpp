/*
 * Turns sections of friends into one flat column of rows, paints them and reports the row the user
 * picks. setSections() and setSelectedId() feed the model, and the delegate reads each row back
 * through friendAt() and the roles. The view sends only a row number, which may be a header's, so
 * the receiver has to look it up with friendAt(). The highlight is the model's SelectedRole; Qt's
 * own selection is switched off.
 */
#include "features/contacts/views/friend_list_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "shared_ui/avatar.h"
#include "shared_ui/list_states.h"
#include "shared_ui/theme.h"

namespace talvek {

// ---- FriendListModel -------------------------------------------------------------

FriendListModel::FriendListModel(QObject* parent) : QAbstractListModel(parent) {}

// Each section gives one row for its title and one for each friend: "A" with two friends and "B"
// with one make five rows, with headers at 0 and 3. The rows are built aside first so that they
// can be compared with the present ones.
void FriendListModel::setSections(const QList<FriendSection<Friend>>& sections) {
    QList<Row> rows;
    for (const auto& s : sections) {
        rows.append(Row{s.title, std::nullopt});
        for (const Friend& f : s.friends) rows.append(Row{QString(), f});
    }
    // A reload that brought the same list (the quiet one every 30 s, a
    // pending count, a selection) leaves the rows, the keyboard's current
    // row and the scroll position alone.
    if (rows == _rows) return;
    // The reset makes indexes and pointers from friendAt() invalid, so callers must take what they
    // need before calling setSections().
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int FriendListModel::rowOfFriend(const QString& id) const {
    for (int i = 0; i < _rows.size(); ++i) {
        if (_rows[i].person && _rows[i].person->id == id) return i;
    }
    return -1;
}

// The id is kept even if no row has it, and takes effect once such a row arrives. All rows are
// reported as changed, which saves looking up the old and new tile; unlike a reset this keeps the
// current row. An empty model has no first or last index to report.
void FriendListModel::setSelectedId(const std::optional<QString>& id) {
    if (id == _selectedId) return;
    _selectedId = id;
    if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1), {SelectedRole});
}

// A flat list has rows only under the invalid root index, so a valid parent has none.
int FriendListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

bool FriendListModel::isHeader(int row) const {
    return row >= 0 && row < _rows.size() && !_rows[row].person;
}

// The pointer leads into the model's own rows and lasts only until they are replaced. Copy the
// friend to keep it longer.
const Friend* FriendListModel::friendAt(int row) const {
    if (row < 0 || row >= _rows.size() || !_rows[row].person) return nullptr;
    return &*_rows[row].person;
}

QVariant FriendListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const Row& r = _rows[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return r.person ? r.person->displayName() : r.header;
        // A screen reader gets the signature as a tile's description, and the word for a group on
        // a header.
        case Qt::AccessibleDescriptionRole:
            return r.person ? r.person->signature.value_or(QString()) : QStringLiteral("分组");
        case IsHeaderRole:
            return !r.person;
        case SelectedRole:
            // All three must hold, so headers are never highlighted, nor is a tile when no friend
            // is selected.
            return r.person && _selectedId && r.person->id == *_selectedId;
        default:
            return {};
    }
}

Qt::ItemFlags FriendListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Headers are read, never chosen.
    return isHeader(index.row()) ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QStringList FriendListModel::rowTexts() const {
    QStringList out;
    for (const Row& r : _rows) out << (r.person ? r.person->displayName() : r.header);
    return out;
}

// Asks data() instead of comparing ids again, so the answer is what the delegate gets when it
// paints.
QList<int> FriendListModel::highlightedRows() const {
    QList<int> out;
    for (int i = 0; i < _rows.size(); ++i) {
        if (data(index(i), SelectedRole).toBool()) out << i;
    }
    return out;
}

// ---- FriendTileDelegate ----------------------------------------------------------

FriendTileDelegate::FriendTileDelegate(AvatarPainter* avatars, QObject* parent)
    : QStyledItemDelegate(parent), _avatars(avatars) {}

QSize FriendTileDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const bool header = index.data(FriendListModel::IsHeaderRole).toBool();
    return QSize(option.rect.width(), header ? kHeaderHeight : kTileHeight);
}

// Both ways out restore the painter, which the view shares between rows; a new early return must
// do so too.
void FriendTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // The cast needs the view to use FriendListModel directly. Behind a proxy model it gives null,
    // and each row would be painted as a header.
    const auto* model = qobject_cast<const FriendListModel*>(index.model());
    const Friend* person = model ? model->friendAt(index.row()) : nullptr;
    if (!person) {
        p->setFont(theme::font(-12));
        p->setPen(theme::kTextTertiary);
        p->drawText(r.adjusted(16, 6, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
        p->restore();
        return;
    }
    const QRectF row = QRectF(r).adjusted(6, 2, -6, -2);
    const bool selected = index.data(FriendListModel::SelectedRole).toBool();
    // The keyboard's current row gets the same tint as the one under the mouse. The fill of a
    // selected tile takes precedence over it.
    const bool hover = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (selected || hover) {
        QPainterPath bg;
        bg.addRoundedRect(row, 8, 8);
        p->fillPath(bg, selected ? theme::kSelectedFill : theme::kHoverTint);
    }
    if (option.state & QStyle::State_HasFocus) paintRowFocusRing(*p, row);
    const QString name = person->displayName();
    // In a tile 60 high the avatar starts 12 below the top, (60 - 36) / 2.
    const QRectF avatarBox(r.left() + 14, r.top() + (r.height() - 36) / 2.0, 36, 36);
    _avatars->paint(*p, avatarBox, AvatarLook{name, person->avatar});

    // In a row 300 wide starting at 0, the text begins at 14 + 36 + 12 = 62. QRect's right() is
    // 299, so 299 - 16 - 62 leaves 221 for it.
    const qreal left = avatarBox.right() + 12;
    const qreal room = r.right() - 16 - left;
    const QString signature = person->signature.value_or(QString()).trimmed();
    p->setFont(theme::font(-14));
    p->setPen(theme::kText);
    // The metrics are those of the font set just above, so the font has to be set before the text
    // is cut.
    const QString shownName = p->fontMetrics().elidedText(name, Qt::ElideRight, int(room));
    // A lone name is centred in the full height. With a signature the name takes y 10 to 32 and
    // the signature 31 to 49, figures that fit kTileHeight and must change with it. A signature of
    // spaces only was trimmed to nothing and counts as none.
    if (signature.isEmpty()) {
        p->drawText(QRectF(left, r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    shownName);
    } else {
        p->drawText(QRectF(left, r.top() + 10, room, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    shownName);
        p->setFont(theme::font(-12));
        p->setPen(theme::kTextTertiary);
        // simplified() turns line breaks and runs of spaces into single spaces, so a signature of
        // several lines fits on one.
        p->drawText(QRectF(left, r.top() + 31, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(signature.simplified(), Qt::ElideRight, int(room)));
    }
    p->restore();
}

// ---- FriendListView --------------------------------------------------------------

FriendListView::FriendListView(QWidget* parent) : QListView(parent) {
    // Without selection the arrow keys still move the current row, which is what Enter acts on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Mouse moves have to arrive with no button held for the hover tint to follow the pointer.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit friendChosen(index.row());
    });
}

// Enter, on the main keys or the keypad, stops here when there is a current row. Other keys go to
// QListView, which moves the current row. Headers are enabled and can become current, so their
// rows may be sent as well.
void FriendListView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        emit friendChosen(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace talvek
