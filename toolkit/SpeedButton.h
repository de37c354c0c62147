#pragma once

#include <QString>
#include <QToolButton>

// A button pressed with the mouse only: it never takes the keyboard focus, so
// pressing it leaves the focus (and any pending leave handler) where it was.
// Its caption may hold a carriage return, drawn as a line break.
class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const { return caption_; }

private:
    QString caption_;
};
