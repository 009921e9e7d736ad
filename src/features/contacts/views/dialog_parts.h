#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace talvek {

namespace ui {
class IconButton;
}

// The bar along the top of the contacts dialogs: a back arrow, the centred
// title and a close button (both close the dialog), and a rule below.
class DialogHeader : public QWidget {
    Q_OBJECT
public:
    explicit DialogHeader(const QString& title, QWidget* parent = nullptr);
    ui::IconButton* backButton() const { return _back; }
    ui::IconButton* closeButton() const { return _close; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ui::IconButton* _back;
    ui::IconButton* _close;
};

// Labels in a row; the chosen one in teal, semi-bold, with a short bar under
// it. Each label is a button a screen reader reads as a tab.
class DialogTabBar : public QWidget {
    Q_OBJECT
public:
    DialogTabBar(const QStringList& labels, QWidget* parent = nullptr);
    void setCurrent(int index);
    int current() const { return _current; }
    QAbstractButton* tab(int index) const { return _tabs.value(index); }

signals:
    void tabChosen(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<QAbstractButton*> _tabs;
    int _current = 0;
};

// A grey search icon in a pale circle above a grey line.
class EmptyResult : public QWidget {
    Q_OBJECT
public:
    explicit EmptyResult(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    QLabel* _text;
};

// The filled light-grey look of the dialogs' text fields.
void styleDialogField(QLineEdit* field);

}  // namespace talvek
