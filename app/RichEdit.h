#pragma once

#include <QString>
#include <QTextEdit>

// A multi-line text field with word wrap. Its value is its whole text, lines
// joined by CR LF as stored in the database; text set with CR LF, LF or a lone
// CR shows the same, without stray characters.
class RichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit RichEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
};
