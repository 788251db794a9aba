#pragma once
// kv::NavBar: the navigation bar of our own: a header with the active panel's caption, a
// column of panel buttons (caption, icon, visible flag) and the panels' pages in a stack.
// Activating a panel emits panelActivated (and firstActivation the first time, so the owner
// can create the panel's frame then).
#include <QIcon>
#include <QList>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kv {

class NavBar : public QWidget {
    Q_OBJECT
public:
    explicit NavBar(QWidget* parent = nullptr);

    // Appends a panel; answers its index (its position in the bar).
    int addPanel(const QString& caption, const QIcon& icon = {}, bool visible = true);
    int count() const { return int(panels_.size()); }

    QString panelCaption(int index) const;
    void setPanelCaption(int index, const QString& caption);
    void setPanelIcon(int index, const QIcon& icon);
    bool isPanelVisible(int index) const;
    // Hiding the active panel activates the first visible one.
    void setPanelVisible(int index, bool visible);
    // The page where the panel's contents (its frame) go.
    QWidget* panelPage(int index) const;
    QToolButton* panelButton(int index) const;
    bool wasActivated(int index) const;

    int activePanel() const { return active_; }
    // Activates a visible panel; false for a hidden one or an index out of range.
    bool setActivePanel(int index);

    // The column of panel buttons (the bar's shortcuts to its panels); shown by default.
    void setButtonBarVisible(bool visible);
    bool buttonBarVisible() const { return buttonBarVisible_; }

    // Position in the navigation bar styler's list.
    void setStyleIndex(int index);
    int styleIndex() const { return style_; }

signals:
    void firstActivation(int index);
    void panelActivated(int index);

private:
    struct Item {
        QToolButton* button;
        QWidget* page;
        bool visible;
        bool activated;
    };
    bool valid(int index) const { return index >= 0 && index < count(); }
    QLabel* header_;
    QStackedWidget* stack_;
    QVBoxLayout* buttons_;
    QList<Item> panels_;
    int active_ = -1;
    int style_ = 4;
    bool buttonBarVisible_ = true;
};

} // namespace kv
