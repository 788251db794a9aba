/*
 * Lays out a caption label above a body widget that takes the remaining height. Each caption
 * setter stores its value and calls updateCaption, which rebuilds the label's height, margins and
 * gradient style sheet from all the stored values.
 */
#include "platform/gui/Panel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kv {

Panel::Panel(QWidget* parent) : QFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("caption"));
    caption_->setAutoFillBackground(false);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("body"));
    layout->addWidget(caption_);
    layout->addWidget(body_, 1);
    // Gives the label the default height, indents and colours before any setter runs.
    updateCaption();
}

void Panel::setCaption(const QString& text) { caption_->setText(text); }
QString Panel::caption() const { return caption_->text(); }

void Panel::setCaptionVisible(bool visible) {
    // The flag is kept apart from the label so that isCaptionVisible reports the setting even
    // while the panel itself is hidden.
    captionVisible_ = visible;
    caption_->setVisible(visible);
}

void Panel::setCaptionColor(const QColor& c) {
    captionColor_ = c;
    updateCaption();
}
void Panel::setCaptionGradientEnd(const QColor& c) {
    captionGradientEnd_ = c;
    updateCaption();
}
void Panel::setCaptionHeight(int h) {
    captionHeight_ = h;
    updateCaption();
}
void Panel::setCaptionIndent(int indent) {
    captionIndent_ = indent;
    updateCaption();
}
void Panel::setCaptionTopIndent(int indent) {
    captionTopIndent_ = indent;
    updateCaption();
}
// The font is not part of the style sheet, so the label's own font is set directly and no rebuild
// is needed.
void Panel::setCaptionFont(const QFont& f) { caption_->setFont(f); }
QFont Panel::captionFont() const { return caption_->font(); }

void Panel::updateCaption() {
    caption_->setFixedHeight(captionHeight_);
    caption_->setContentsMargins(captionIndent_, captionTopIndent_, 0, 0);
    caption_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    caption_->setStyleSheet(QStringLiteral("QLabel#caption { color: white; background: qlineargradient(x1:0, y1:0, "
                                           "x2:1, y2:0, stop:0 %1, stop:1 %2); }")
                                .arg(captionColor_.name(), captionGradientEnd_.name()));
}

} // namespace kv
