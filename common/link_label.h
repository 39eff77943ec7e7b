// A label styled as a link (blue, underlined, hand cursor) that runs OnClick when clicked.
// Both programs' device dialogs use it for the sound-settings and list-update links.
#pragma once

#include <QLabel>

#include <functional>

class TLinkLabel : public QLabel {
public:
    TLinkLabel(const QString& text, QWidget* parent);
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};
