/*
 * Builds the dialog that turns picked friends into a new group and opens its chat. Friend data
 * comes from friendsProvider: a watch calls rebuild(), which chooses the loading, error or picker
 * page and hands the list to the FriendPicker. The picker owns the ticked ids; its
 * selectionChanged signal leads back to rebuildSelection(), which redraws the count and the cells
 * on the right. confirm() is a coroutine that takes the ids and a name, awaits the creation and
 * then closes the overlay. The dialog may be gone after that wait, so the code following it works
 * on locals and a guarded pointer.
 */
#include "features/groups/views/create_group_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "features/groups/views/open_group_chat.h"
#include "shared_ui/avatar.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icons.h"
#include "shared_ui/list_states.h"
#include "shared_ui/search_field.h"
#include "shared_ui/spinner.h"
#include "shared_ui/text_limit.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "state/contacts_providers.h"
#include "state/groups_providers.h"

namespace talvek {

namespace {

// Counted in code points and without the "…", so a cut name is 21 code points long.
constexpr int kDefaultNameMax = 20;
constexpr int kNamesInDefault = 3;
constexpr int kCellWidth = 56;
constexpr int kCellColumns = 5;

void styleFilledField(QLineEdit* field) {
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 8px; "
                       "padding: 0 8px; color: %2; }")
            .arg(theme::kFieldBackground.name(), theme::kText.name()));
}

// A centred hint in the grey used for both the error page and the empty selection; the parent owns
// the label.
QLabel* greyText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme::font(-13));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextHint.name()));
    return label;
}

// A picked friend on the right: the avatar above the name.
QWidget* selectionCell(Graph& graph, const Friend& person, QWidget* parent) {
    auto* cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("selectedCell"));
    cell->setFixedWidth(kCellWidth);
    // cellNames() reads the accessible name back, so it has to stay the friend's shown name.
    cell->setAccessibleName(person.displayName());
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new Avatar(graph, person.displayName(), person.avatar, 22, false, {}, cell),
                      0, Qt::AlignHCenter);
    auto* name = new OneLineText(person.displayName(), cell);
    name->setFont(theme::font(-11));
    name->setColor(theme::kTextSecondary);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    return cell;
}

}  // namespace

// Takes the names in the order given and returns an empty string for an empty list. Three names of
// 8 characters join to 8+1+8+1+8 = 26, over 20, so the first 20 and "…" are returned; three names
// of 4 join to 14 and stay whole.
QString defaultGroupName(const QList<Friend>& picked) {
    QStringList names;
    for (const Friend& f : picked) {
        if (names.size() == kNamesInDefault) break;
        names << f.displayName();
    }
    QString joined = names.join(QStringLiteral("、"));
    if (codePointCount(joined) <= kDefaultNameMax) return joined;
    return leftCodePoints(joined, kDefaultNameMax) + QStringLiteral("…");
}

// ---- CreateGroupDialog -------------------------------------------------------

CreateGroupDialog::CreateGroupDialog(Graph& graph, DialogOverlay* overlay)
    : QWidget(overlay->card()), _graph(graph), _overlay(overlay) {
    setObjectName(QStringLiteral("createGroupDialog"));
    setFixedHeight(560);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    outer->addWidget(_stack);
    // The pages are added in the order of the Shows enumerators: loading 0, error 1, picker 2.
    // shows() and rebuild() cast between the enum and the page index, so a new page needs an
    // enumerator at the same place.
    _stack->addWidget(makeLoadingView(_stack));
    _error = greyText(QString(), _stack);
    _error->setObjectName(QStringLiteral("createGroupError"));
    _error->setWordWrap(true);
    _stack->addWidget(_error);

    auto* content = new QWidget(_stack);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left: the friend picker.
    auto* picker = new QWidget(content);
    picker->setFixedWidth(300);
    auto* pickerColumn = new QVBoxLayout(picker);
    pickerColumn->setContentsMargins(0, 16, 0, 8);
    // Both empty texts are the same here, so a search without a match reads like an empty friend
    // list.
    _picker = new FriendPicker(_graph, 16, {QStringLiteral("暂无好友"), QStringLiteral("暂无好友")},
                               picker);
    _picker->searchField()->setObjectName(QStringLiteral("createGroupSearch"));
    pickerColumn->addWidget(_picker);
    row->addWidget(picker);

    auto* rule = new QFrame(content);
    rule->setFixedWidth(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(theme::kDivider.name()));
    row->addWidget(rule);

    // Right: the title and count, the name, the selection and the buttons.
    auto* right = new QWidget(content);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(20, 18, 20, 0);
    rightColumn->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("创建群聊"), right);
    QFont titleFont = theme::font(-16);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    _count = new QLabel(right);
    _count->setObjectName(QStringLiteral("createGroupCount"));
    _count->setFont(theme::font(-12));
    _count->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextTertiary.name()));
    titleRow->addWidget(_count);
    rightColumn->addLayout(titleRow);
    _name = new QLineEdit(right);
    _name->setObjectName(QStringLiteral("createGroupName"));
    _name->setPlaceholderText(QStringLiteral("群名称（可留空，默认取成员名）"));
    _name->setAccessibleName(QStringLiteral("群名称"));
    _name->setFixedHeight(36);
    styleFilledField(_name);
    rightColumn->addWidget(_name);
    _selectionStack = new QStackedWidget(right);
    // Page 0 is this hint and page 1 the scrolling cells; rebuildSelection() switches by these
    // numbers.
    _selectionStack->addWidget(greyText(QStringLiteral("从左侧选择联系人"), _selectionStack));
    auto* cellsScroll = new QScrollArea(_selectionStack);
    cellsScroll->setObjectName(QStringLiteral("selectedFriends"));
    cellsScroll->setAccessibleName(QStringLiteral("已选择的联系人"));
    cellsScroll->setFrameShape(QFrame::NoFrame);
    cellsScroll->setWidgetResizable(true);
    cellsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _cellsBox = new QWidget(cellsScroll);
    _cellsBox->setObjectName(QStringLiteral("selectedFriendsCells"));
    // The id selector keeps the background on the box itself; a bare rule would be inherited by
    // the cells inside it.
    _cellsBox->setStyleSheet(QStringLiteral("#selectedFriendsCells { background: white; }"));
    _cells = new QGridLayout(_cellsBox);
    _cells->setContentsMargins(0, 4, 0, 4);
    _cells->setHorizontalSpacing(14);
    _cells->setVerticalSpacing(12);
    // Without the alignment the grid would spread a few cells over the whole free area.
    _cells->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    cellsScroll->setWidget(_cellsBox);
    _selectionStack->addWidget(cellsScroll);
    rightColumn->addWidget(_selectionStack, 1);

    auto* footer = new QFrame(right);
    footer->setObjectName(QStringLiteral("createGroupFooter"));
    // Limited to the footer by its id, or the buttons inside would get the top border too.
    footer->setStyleSheet(QStringLiteral("#createGroupFooter { border-top: 1px solid %1; }")
                              .arg(theme::kDivider.name()));
    auto* buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(0, 12, 0, 14);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    _cancel = new QPushButton(QStringLiteral("取消"), footer);
    _cancel->setObjectName(QStringLiteral("createGroupCancel"));
    _cancel->setFixedSize(88, 34);
    styleOutlinedButton(_cancel);
    buttons->addWidget(_cancel);
    _confirm = new QPushButton(QStringLiteral("确定"), footer);
    _confirm->setObjectName(QStringLiteral("createGroupConfirm"));
    _confirm->setFixedSize(88, 34);
    styleFilledButton(_confirm);
    buttons->addWidget(_confirm);
    _spinner = new ui::Spinner(16, theme::kOnColour, _confirm);
    // The button has no layout, so the ring is centred by hand: (88 - 16) / 2 = 36 across and (34
    // - 16) / 2 = 9 down. A change of the button's or ring's size has to be made here as well.
    _spinner->move((88 - 16) / 2, (34 - 16) / 2);
    _spinner->hide();
    rightColumn->addWidget(footer);
    row->addWidget(right, 1);
    _stack->addWidget(content);

    connect(_picker, &FriendPicker::selectionChanged, this, [this] { rebuildSelection(); });
    connect(_cancel, &QPushButton::clicked, this, &CreateGroupDialog::close);
    connect(_confirm, &QPushButton::clicked, this, [this] { detach(confirm(), lcContacts); });
    // The watch reports later changes; the call after it sets the first page from the state the
    // provider has now. Both come last because rebuild() touches nearly all the widgets made
    // above.
    _friendsWatch = _graph.watch(this, friendsProvider, [this] { rebuild(); });
    rebuild();
}

CreateGroupDialog* CreateGroupDialog::open(Graph& graph, QWidget* context) {
    // The overlay comes first because the dialog's constructor takes its card as parent. Qt's
    // parent chain owns the dialog, so the returned pointer is for use and not for deletion.
    auto* overlay = new DialogOverlay(context, 720);
    overlay->setObjectName(QStringLiteral("createGroupOverlay"));
    overlay->body()->setContentsMargins(0, 0, 0, 0);
    auto* dialog = new CreateGroupDialog(graph, overlay);
    overlay->body()->addWidget(dialog);
    dialog->show();
    dialog->searchField()->setFocus();
    return dialog;
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer runs Qt's version
// and not this one. Once the overlay is destroyed the guarded pointer is null and nothing happens.
void CreateGroupDialog::close() {
    if (_overlay) _overlay->done(0);
}

CreateGroupDialog::Shows CreateGroupDialog::shows() const {
    return static_cast<Shows>(_stack->currentIndex());
}

QString CreateGroupDialog::errorText() const {
    return _error->text();
}

QLineEdit* CreateGroupDialog::searchField() const {
    return _picker->searchField();
}

QString CreateGroupDialog::countText() const {
    return _count->text();
}

QList<Friend> CreateGroupDialog::friends() const {
    // Gives an empty list while no value is there, so callers need no check of the load state.
    return _graph.read(friendsProvider).valueOr({});
}

QList<FriendPickRow*> CreateGroupDialog::rows() const {
    return _picker->rows();
}

QStringList CreateGroupDialog::cellNames() const {
    QStringList out;
    // Reads the layout and not the box's children, since replaced cells remain children until
    // their deferred deletion runs.
    for (int i = 0; i < _cells->count(); ++i) {
        if (QWidget* w = _cells->itemAt(i)->widget()) out << w->accessibleName();
    }
    return out;
}

void CreateGroupDialog::rebuild() {
    const auto state = _graph.read(friendsProvider);
    // Only a first load shows the spinner. A reload that still has the former list keeps the
    // picker on screen.
    if (state.isLoading() && !state.hasValue()) {
        _stack->setCurrentIndex(int(Shows::loading));
        return;
    }
    // Checked before the value is used, so an error takes the page even when an older list is
    // held. The ticks live in the picker and are still there when the list returns.
    if (state.hasError()) {
        _error->setText(QStringLiteral("加载好友失败：") +
                        friendlyError(state.errorPtr(), QStringLiteral("未知错误")));
        _stack->setCurrentIndex(int(Shows::error));
        return;
    }
    _stack->setCurrentIndex(int(Shows::picker));
    // setFriends() keeps the ticks and emits no selectionChanged, so the right side has to be
    // refreshed explicitly: a new list can change the names, the order or which cells appear.
    _picker->setFriends(friends());
    rebuildSelection();
}

void CreateGroupDialog::rebuildSelection() {
    const QStringList& selected = _picker->selected();
    _count->setText(QStringLiteral("已选择%1个联系人").arg(selected.size()));
    // takeAt() passes the layout item to the caller, and deleting that item does not delete its
    // widget. The widget is hidden at once because deleteLater() removes it only when control is
    // back in the event loop.
    while (QLayoutItem* item = _cells->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The friend list's order; selected ids no longer in the list show no cell.
    int n = 0;
    for (const Friend& f : friends()) {
        if (!selected.contains(f.id)) continue;
        // Cells fill row by row: with five columns the eighth one, n = 7, lands in row 1, column
        // 2.
        _cells->addWidget(selectionCell(_graph, f, _cellsBox), n / kCellColumns, n % kCellColumns);
        ++n;
    }
    _selectionStack->setCurrentIndex(n == 0 ? 0 : 1);
}

void CreateGroupDialog::toggle(const QString& friendId) {
    // Nothing is redrawn here; the picker's selectionChanged signal does that, just as for a click
    // on a row.
    _picker->toggle(friendId);
}

void CreateGroupDialog::setSubmitting(bool submitting) {
    _submitting = submitting;
    _cancel->setEnabled(!submitting);
    _confirm->setEnabled(!submitting);
    // The text is emptied so that it does not show beneath the ring, which sits in the middle of
    // the button.
    _confirm->setText(submitting ? QString() : QStringLiteral("确定"));
    // The accessible name stays while the ring replaces the text.
    _confirm->setAccessibleName(QStringLiteral("确定"));
    _spinner->setVisible(submitting);
}

QCoro::Task<> CreateGroupDialog::confirm() {
    // The disabled button stops clicks, but confirm() is public and can be called directly; this
    // check keeps a second creation from starting while one runs.
    if (_submitting) co_return;
    // A copy, not the picker's own list: the picker can still be toggled while the creation is
    // awaited.
    const QStringList selected = _picker->selected();
    if (selected.isEmpty()) {
        showAppToast(this, QStringLiteral("请至少选择一位联系人"));
        co_return;
    }
    // A name of spaces only counts as empty and gets the default.
    QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        QList<Friend> picked;
        // Walks the friend list, so the default name follows that order and not the order of
        // ticking. With friends A, B, C, D and D ticked before A, the name is "A、D".
        for (const Friend& f : friends()) {
            if (selected.contains(f.id)) picked << f;
        }
        name = defaultGroupName(picked);
    }
    setSubmitting(true);
    // The overlay can be destroyed during the wait, taking the dialog with it. After the co_await,
    // members may be reached only through self once it has been checked; the graph is bound to a
    // local for the same reason.
    QPointer<CreateGroupDialog> self(this);
    Graph& graph = _graph;
    // The window stays for the toast when the dialog closes.
    QPointer<QWidget> window = this->window();
    // Declared outside the try so that the group is still at hand after it, with no need for a
    // default-made Group.
    std::optional<Group> created;
    try {
        created = co_await graph.notifier(groupsProvider)->create(selected, name);
    } catch (...) {
        const QString reason = friendlyError(std::current_exception(), QStringLiteral("未知错误"));
        if (self) {
            // Only a failure ends the submitting state. The ticks and the typed name are
            // untouched, so the user can press confirm again.
            self->setSubmitting(false);
            showAppError(self, QStringLiteral("创建失败：") + reason);
        }
        co_return;
    }
    // If the dialog went away during the wait, neither the chat nor the toast appears.
    if (!self) co_return;
    // Closing may end the dialog's life, so the lines below use only the locals graph, created and
    // window.
    self->close();
    if (created) openGroupChat(graph, *created);
    showAppToast(window, QStringLiteral("群聊创建成功"));
}

}  // namespace talvek
