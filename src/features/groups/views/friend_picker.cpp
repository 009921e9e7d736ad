/*
 * Lets the user tick friends in a searchable list. Three inputs decide which rows exist: the
 * friend list, the excluded ids and the search text; a change of any of them runs
 * FriendPicker::rebuild(), which filters through pickableFriends() and makes the rows anew. The
 * ticks are kept apart from the rows, in the picker's list of ids, so they outlive each rebuild. A
 * click on a row goes to toggle(), which changes that list, sets the rows' checks from it and
 * emits selectionChanged for the owner.
 */
#include "features/groups/views/friend_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/utils/official_ids.h"
#include "shared_ui/avatar.h"
#include "shared_ui/list_states.h"
#include "shared_ui/search_field.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {

constexpr int kRowHeight = 56;
constexpr int kDot = 20;
constexpr int kAvatarRadius = 18;

}  // namespace

QList<Friend> pickableFriends(const QList<Friend>& friends, const QSet<QString>& excluded,
                              const QString& search) {
    // An empty needle means no filter, and spaces alone count as empty. A search for " Li "
    // becomes "li" and finds "Alina".
    const QString needle = search.trimmed().toLower();
    QList<Friend> out;
    for (const Friend& f : friends) {
        // The official account takes part in no group.
        if (excluded.contains(f.id) || isOfficialTalvekId(f.talvekId)) continue;
        // Only the shown name is searched, so a friend's ids never match.
        if (!needle.isEmpty() && !f.displayName().toLower().contains(needle)) continue;
        out.append(f);
    }
    return out;
}

// ---- FriendPickRow ----------------------------------------------------------

FriendPickRow::FriendPickRow(Graph& graph, const Friend& person, int side, QWidget* parent)
    : QAbstractButton(parent), _person(person), _side(side) {
    setObjectName(QStringLiteral("friendPickRow"));
    // A checkable button flips its own check before clicked is emitted. FriendPicker::toggle()
    // then sets the check from the selection, which has the last word.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // paintEvent() draws no text; the name on screen comes from the OneLineText child below.
    setText(person.displayName());
    setAccessibleName(person.displayName());
    setFixedHeight(kRowHeight);
    auto* row = new QHBoxLayout(this);
    // The check is painted in the left margin.
    row->setContentsMargins(side + kDot + 12, 0, side, 0);
    row->setSpacing(12);
    auto* avatar =
        new Avatar(graph, person.displayName(), person.avatar, kAvatarRadius, false, {}, this);
    // The avatar and the name let the mouse through, so a press on them reaches the row and counts
    // as its click.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar);
    auto* name = new OneLineText(person.displayName(), this);
    name->setFont(theme::font(-14));
    name->setColor(theme::kText);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 1);
}

QSize FriendPickRow::sizeHint() const {
    return QSize(300, kRowHeight);
}

void FriendPickRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus gets the same tile as the mouse, so a user who tabs through the rows sees
    // where they are.
    if (_hover || hasFocus()) {
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()).adjusted(6, 1, -6, -1), 8, 8);
        p.fillPath(tile, theme::kHoverTint);
    }
    // Filled teal with a white tick when ticked, else a grey ring.
    const QRectF dot(_side, (height() - kDot) / 2.0, kDot, kDot);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::kSeed);
        p.drawEllipse(dot);
        QPainterPath tick;
        const QPointF c = dot.center();
        tick.moveTo(c.x() - 4.5, c.y());
        tick.lineTo(c.x() - 1.5, c.y() + 3.5);
        tick.lineTo(c.x() + 4.5, c.y() - 3.5);
        p.setPen(QPen(theme::kOnColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(theme::kMutedMark, 1.5));
        p.setBrush(Qt::NoBrush);
        // A pen is drawn half on each side of its line. Moving the ring in by 0.75, half of the
        // 1.5 pen, keeps its outer edge as large as the filled dot.
        p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

void FriendPickRow::enterEvent(QEnterEvent*) {
    _hover = true;
    update();
}

void FriendPickRow::leaveEvent(QEvent*) {
    _hover = false;
    update();
}

// ---- FriendPicker -----------------------------------------------------------

FriendPicker::FriendPicker(Graph& graph, int side, EmptyTexts empty, QWidget* parent)
    : QWidget(parent), _graph(graph), _side(side), _emptyTexts(std::move(empty)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _search = new SearchField(QStringLiteral("搜索好友"), this);
    _search->setFixedHeight(36);
    _search->setFont(theme::font(-14));
    _search->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid transparent; "
                       "border-radius: 8px; padding: 0 8px; color: %2; }"
                       "QLineEdit:focus { border-color: %3; }")
            .arg(theme::css(theme::kFieldBackground), theme::css(theme::kText),
                 theme::css(theme::kSeed)));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(side, 0, side, 12);
    searchRow->addWidget(_search);
    column->addLayout(searchRow);
    column->addWidget(makeRule(this));

    _body = new QStackedWidget(this);
    auto* scroll = new QScrollArea(_body);
    scroll->setObjectName(QStringLiteral("friendPicker"));
    scroll->setAccessibleName(QStringLiteral("好友列表"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rowsBox = new QWidget(scroll);
    _rowsBox->setObjectName(QStringLiteral("friendPickerRows"));
    _rowsColumn = new QVBoxLayout(_rowsBox);
    _rowsColumn->setContentsMargins(0, 4, 0, 4);
    _rowsColumn->setSpacing(0);
    // The stretch stays the last item and pushes the rows to the top; rebuild() inserts the rows
    // before it.
    _rowsColumn->addStretch(1);
    scroll->setWidget(_rowsBox);
    // The card's white shows through (a scroll area paints its own grey).
    scroll->viewport()->setAutoFillBackground(false);
    _rowsBox->setAutoFillBackground(false);
    _body->addWidget(scroll);
    _empty = new QLabel(_body);
    _empty->setObjectName(QStringLiteral("friendPickerEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setFont(theme::font(-14));
    _empty->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextHint)));
    _body->addWidget(_empty);
    column->addWidget(_body, 1);

    connect(_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // The first run has no friends yet, so the picker starts on the noFriends text until
    // setFriends() is called.
    rebuild();
}

void FriendPicker::setFriends(const QList<Friend>& friends) {
    // The ticked ids stay as they are, even those missing from the new list, and selectionChanged
    // is not emitted. An owner that shows the selection has to refresh it after this call.
    _friends = friends;
    rebuild();
}

void FriendPicker::setExcluded(const QSet<QString>& ids) {
    _excluded = ids;
    rebuild();
}

QList<FriendPickRow*> FriendPicker::rows() const {
    QList<FriendPickRow*> out;
    for (int i = 0; i < _rowsColumn->count(); ++i) {
        // The stretch has no widget, so the cast gives null for it and it is passed over.
        if (auto* r = qobject_cast<FriendPickRow*>(_rowsColumn->itemAt(i)->widget())) out << r;
    }
    return out;
}

QString FriendPicker::emptyText() const {
    return _body->currentWidget() == _empty ? _empty->text() : QString();
}

void FriendPicker::rebuild() {
    // rows() returns a separate list, so the layout can be changed while looping. Taking each row
    // out at once matters because deleteLater() leaves it alive for a while, and rows() must not
    // find it.
    for (FriendPickRow* r : rows()) {
        _rowsColumn->removeWidget(r);
        r->hide();
        r->deleteLater();
    }
    const QList<Friend> shown = pickableFriends(_friends, _excluded, _search->text());
    if (shown.isEmpty()) {
        // The official account alone counts as no friends here.
        const bool anyFriend = std::any_of(_friends.begin(), _friends.end(), [](const Friend& f) {
            return !isOfficialTalvekId(f.talvekId);
        });
        // Somebody to offer but filtered out gives noneShown; nobody, or just the official
        // account, gives noFriends. One ordinary friend and a search that misses them gives
        // noneShown.
        _empty->setText(anyFriend ? _emptyTexts.noneShown : _emptyTexts.noFriends);
        _body->setCurrentWidget(_empty);
        return;
    }
    int at = 0;
    for (const Friend& f : shown) {
        auto* r = new FriendPickRow(_graph, f, _side, _rowsBox);
        // New rows start unticked, so the check is restored from the ids; this is how a tick
        // survives a search that hid its row.
        r->setChecked(_selected.contains(f.id));
        // The handler keeps its own copy of the id, since f belongs to a list that ends with this
        // function.
        const QString id = f.id;
        connect(r, &QAbstractButton::clicked, this, [this, id] { toggle(id); });
        _rowsColumn->insertWidget(at++, r);
    }
    _body->setCurrentIndex(0);
}

void FriendPicker::toggle(const QString& friendId) {
    // Unticking keeps the order of the others, and ticking again puts the id at the end: a, b, c
    // with a unticked and ticked again becomes b, c, a.
    if (_selected.contains(friendId)) {
        _selected.removeAll(friendId);
    } else {
        _selected.append(friendId);
    }
    // setChecked() does not emit clicked, so this does not lead back into toggle(). The loop also
    // covers calls from code, where no row has flipped itself.
    for (FriendPickRow* r : rows()) r->setChecked(_selected.contains(r->person().id));
    emit selectionChanged();
}

}  // namespace talvek
