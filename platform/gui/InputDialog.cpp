/*
 * Builds a modal dialog from an InputRequest: a question icon, a bold instruction and wrapped
 * content, one editor picked by request.kind, and two buttons wired to reject and accept. The
 * constructor creates only the editor for kind_, so value() switches on that same kind_ and reads
 * that one editor; the other editor pointers stay null. showInputDialog() parents the dialog on
 * the active window, runs it with exec() and returns nullopt unless it was accepted.
 */
#include "platform/gui/InputDialog.h"

#include "platform/gui/MessageDialog.h"
#include "platform/text/ItFormat.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kv {

InputDialog::InputDialog(const InputRequest& request, QWidget* parent) : QDialog(parent), kind_(request.kind) {
    setObjectName(QStringLiteral("ChiediRoba"));
    // An empty title falls back to the application name.
    setWindowTitle(request.title.isEmpty() ? QApplication::applicationName() : request.title);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* instruction = new QLabel(request.instruction, this);
    instruction->setObjectName(QStringLiteral("instruction"));
    QFont bold = instruction->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    instruction->setFont(bold);
    instruction->setWordWrap(true);
    auto* content = new QLabel(request.content, this);
    content->setObjectName(QStringLiteral("content"));
    content->setWordWrap(true);
    texts->addWidget(instruction);
    texts->addWidget(content);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    QWidget* editor = nullptr;
    switch (kind_) {
    case InputKind::Date: {
        date_ = new QDateEdit(this);
        date_->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        date_->setButtonSymbols(QAbstractSpinBox::NoButtons);
        date_->setCalendarPopup(false);
        // An empty editor shows the minimum as blank text.
        date_->setMinimumDate(QDate(1899, 12, 30));
        date_->setSpecialValueText(QStringLiteral(" "));
        const QDate d = request.initial.toDate();
        // An absent or invalid initial value gives an invalid QDate. The editor then starts at its
        // minimum, which shows as the blank text.
        date_->setDate(d.isValid() ? d : date_->minimumDate());
        editor = date_;
        break;
    }
    case InputKind::Text:
        text_ = new QLineEdit(request.initial.toString(), this);
        editor = text_;
        break;
    case InputKind::Choice:
        choice_ = new QComboBox(this);
        choice_->addItems(request.initial.toStringList());
        // An empty list leaves an empty combo, and value() then returns an empty string.
        if (choice_->count() > 0) choice_->setCurrentIndex(0);
        editor = choice_;
        break;
    case InputKind::None: break;
    }
    // InputKind::None adds no editor, so the dialog shows only the texts and the buttons.
    if (editor) {
        editor->setFixedWidth(240);
        layout->addWidget(editor, 0, Qt::AlignHCenter);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Annulla"), this);
    cancel_->setObjectName(QStringLiteral("Annulla"));
    confirm_ = new QPushButton(QStringLiteral("Conferma"), this);
    confirm_->setObjectName(QStringLiteral("Conferma"));
    // Enter confirms while focus is in the line edit or the date editor.
    confirm_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
}

QVariant InputDialog::value() const {
    switch (kind_) {
    case InputKind::Date: {
        const QDate d = date_->date();
        // A date equal to the minimum is the blank state, so the editor's text is returned
        // instead. The caller then gets a string, not a QDate.
        if (d.isValid() && d != date_->minimumDate()) return d;
        return date_->text();
    }
    case InputKind::Text: return text_->text();
    case InputKind::Choice: return choice_->currentText();
    case InputKind::None: break;
    }
    // InputKind::None gives a null QVariant.
    return {};
}

std::optional<QVariant> showInputDialog(const InputRequest& request) {
    InputDialog dlg(request, QApplication::activeWindow());
    // Cancel, Escape or the window's close button all give nullopt. An accepted None dialog gives
    // an engaged optional that holds a null QVariant.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.value();
}

} // namespace kv
