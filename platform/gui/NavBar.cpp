/*
 * Builds a side navigation widget from a header label, a column of checkable tool buttons and a
 * stacked widget that holds one page per panel. Panels live in panels_, indexed in the order
 * addPanel appended them, and active_ names the shown panel or is -1. Button clicks,
 * setPanelVisible and outside callers all go through setActivePanel. That call checks only the
 * active panel's button, switches the stack page, copies the caption into the header and emits the
 * signals. Each button is shown only when both its own visible flag and the bar-wide flag are
 * true.
 */
#include "platform/gui/NavBar.h"

#include "platform/gui/Acceleratori.h"
#include "platform/gui/Theme.h"

#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

NavBar::NavBar(QWidget* parent) : QWidget(parent) {
    // Without this attribute a plain QWidget subclass does not paint the background its style
    // sheet gives it.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new QLabel(this);
    header_->setObjectName(QStringLiteral("header"));
    buttons_ = new QVBoxLayout;
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->setSpacing(0);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("pages"));
    layout->addWidget(header_);
    layout->addLayout(buttons_);
    // Stretch 1 gives the pages all the height that the header and the buttons leave.
    layout->addWidget(stack_, 1);
    // Applies the default position 4 of the navigation bar list, which lookOf maps to look 8.
    setStyleIndex(style_);
}

int NavBar::addPanel(const QString& caption, const QIcon& icon, bool visible) {
    const int index = count();
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("panel%1").arg(index));
    button->setText(caption);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setVisible(visible && buttonBarVisible_);
    buttons_->addWidget(button);
    auto* page = new QWidget(stack_);
    page->setObjectName(QStringLiteral("page%1").arg(index));
    stack_->addWidget(page);
    panels_.append({button, page, visible, false});
    // A checkable button toggles itself when clicked, so its state is set again afterwards.
    // Without this, clicking the active panel's button would uncheck it, and a refused activation
    // would leave a button checked.
    connect(button, &QToolButton::clicked, this, [this, index]() {
        if (!setActivePanel(index)) panels_[index].button->setChecked(false);
        else panels_[index].button->setChecked(true);
    });
    return index;
}

// The captions as the user reads them (the panel buttons carry a letter each).
QString NavBar::panelCaption(int index) const { return valid(index) ? didascalia(*panels_[index].button) : QString(); }

void NavBar::setPanelCaption(int index, const QString& caption) {
    if (!valid(index)) return;
    panels_[index].button->setText(caption);
    if (index == active_) header_->setText(caption);
}

void NavBar::setPanelIcon(int index, const QIcon& icon) {
    if (valid(index)) panels_[index].button->setIcon(icon);
}

bool NavBar::isPanelVisible(int index) const { return valid(index) && panels_[index].visible; }

void NavBar::setPanelVisible(int index, bool visible) {
    if (!valid(index)) return;
    panels_[index].visible = visible;
    panels_[index].button->setVisible(visible && buttonBarVisible_);
    // The button is unchecked here because setActivePanel changes checks only when it succeeds.
    // With no other visible panel, active_ stays -1 and the header stays empty.
    if (!visible && index == active_) {
        active_ = -1;
        panels_[index].button->setChecked(false);
        header_->clear();
        for (int i = 0; i < count(); ++i)
            if (panels_[i].visible && setActivePanel(i)) break;
    }
}

QWidget* NavBar::panelPage(int index) const { return valid(index) ? panels_[index].page : nullptr; }
QToolButton* NavBar::panelButton(int index) const { return valid(index) ? panels_[index].button : nullptr; }
bool NavBar::wasActivated(int index) const { return valid(index) && panels_[index].activated; }

bool NavBar::setActivePanel(int index) {
    if (!valid(index) || !panels_[index].visible) return false;
    if (index == active_) return true;
    active_ = index;
    for (int i = 0; i < count(); ++i) panels_[i].button->setChecked(i == index);
    stack_->setCurrentWidget(panels_[index].page);
    header_->setText(didascalia(*panels_[index].button));
    if (!panels_[index].activated) {
        panels_[index].activated = true;
        emit firstActivation(index);
    }
    emit panelActivated(index);
    return true;
}

void NavBar::setButtonBarVisible(bool visible) {
    buttonBarVisible_ = visible;
    for (const Item& p : panels_) p.button->setVisible(visible && p.visible);
}

void NavBar::setStyleIndex(int index) {
    style_ = index;
    setProperty("kvStyle", index);
    setProperty("kvStyleName", theme::styleName(theme::Styler::NavBar, index));
    setStyleSheet(theme::styleSheet(theme::Styler::NavBar, index));
}

} // namespace kv
