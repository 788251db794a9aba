#pragma once
// kv::Panel: a panel with an optional caption strip on top and a body for its contents, the
// panel kind the look (SettaGrafica) styles.
#include <QColor>
#include <QFrame>

class QLabel;

namespace kv {

class Panel : public QFrame {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);

    void setCaption(const QString& text);
    QString caption() const;
    void setCaptionVisible(bool visible);
    bool isCaptionVisible() const { return captionVisible_; }

    // Caption settings: colour and gradient end colour of the strip, height, text indents, font.
    void setCaptionColor(const QColor& c);
    QColor captionColor() const { return captionColor_; }
    void setCaptionGradientEnd(const QColor& c);
    QColor captionGradientEnd() const { return captionGradientEnd_; }
    void setCaptionHeight(int h);
    int captionHeight() const { return captionHeight_; }
    void setCaptionIndent(int indent);
    int captionIndent() const { return captionIndent_; }
    void setCaptionTopIndent(int indent);
    int captionTopIndent() const { return captionTopIndent_; }
    void setCaptionFont(const QFont& f);
    QFont captionFont() const;

    QLabel* captionLabel() const { return caption_; }
    // Where the panel's contents go.
    QWidget* body() const { return body_; }

private:
    void updateCaption();
    QLabel* caption_;
    QWidget* body_;
    bool captionVisible_ = true;
    QColor captionColor_ = QColor(0, 84, 227);
    QColor captionGradientEnd_ = QColor(61, 149, 255);
    int captionHeight_ = 20;
    int captionIndent_ = 4;
    int captionTopIndent_ = 0;
};

} // namespace kv
