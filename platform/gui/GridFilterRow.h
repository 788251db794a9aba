#pragma once
// The filter row of a grid, directly under the column headers. Without a filter it shows its
// prompt ("Clicca qui per definire un filtro"); a click opens one editor per shown column, of
// which only the filterable columns take a value (the others are greyed): a text box, or for a
// check-box column a choice of S / N / (tutti). Enter or leaving an editor applies its value;
// the "x" button at the row's left removes the whole filter.
#include <QString>
#include <QWidget>
#include <map>

class QToolButton;

namespace kv {

class GridView;

class GridFilterRow : public QWidget {
    Q_OBJECT
public:
    // The choice of a check-box column that sets no value.
    static const QString kTutti;

    explicit GridFilterRow(GridView* view);

    void setPrompt(const QString& text);
    const QString& prompt() const { return prompt_; }
    int rowHeight() const;
    // Width kept at the left for the "x" button (the row indicator's width).
    void setIndicatorWidth(int w);

    // Opens the editors (as a click does), the one of `field` focused when it takes a value.
    void startEditing(const QString& field = QString());
    bool editing() const { return !editors_.empty(); }
    // The editor of a column while editing (nullptr otherwise).
    QWidget* editor(const QString& field) const;
    // Applies every editor's value and closes the editors.
    void finishEditing();
    QToolButton* clearButton() const { return clear_; }
    // Shows the view's filter again (after a change made elsewhere) and places the editors.
    void refresh();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QRect cellRect(int logical) const;
    void placeEditors();
    void apply(const QString& field, const QString& value);
    void closeEditors();

    GridView* view_;
    QString prompt_;
    int indicator_ = 0;
    QToolButton* clear_;
    std::map<QString, QWidget*> editors_; // by field name
    bool closing_ = false;
};

} // namespace kv
