#pragma once

// Drives the filter window as its user does: picks items in its lists, types
// values, and reads the memo and the browser's grid.

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "filter/Kampelorivandra_tab1FilterU1.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ProgramTestCase.h"
#include "toolkit/DBGrid.h"
#include "toolkit/SpeedButton.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace FilterDriving {

inline TKampelorivandra_tab1FilterF1* filter()
{
    return Kampelorivandra_tab1FilterF1;
}

inline TKampelorivandra_tab1TableF1* browser()
{
    return Kampelorivandra_tab1TableF1;
}

// The index of the item a user means by text: the item with exactly that text,
// or, in a comparison list, the item whose label (before the operator) it is.
inline int itemFor(const QComboBox* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i) {
        const QString item = list->itemText(i);
        if (item == text || (!text.isEmpty() && item.size() > 45 && item.left(45).trimmed() == text))
            return i;
    }
    return -1;
}

// Applies settings of the form "Name=text" to the filter window: a list picks
// the item for text, an edit takes text as typed. Returns what could not be
// applied, empty when all was.
inline QString apply(const QStringList& settings)
{
    QStringList problems;
    for (const QString& setting : settings) {
        const qsizetype eq = setting.indexOf(u'=');
        const QString name = setting.left(eq);
        const QString text = setting.mid(eq + 1);
        if (auto* list = filter()->findChild<QComboBox*>(name)) {
            const int index = itemFor(list, text);
            if (index < 0)
                problems << QStringLiteral("%1 has no item \"%2\"").arg(name, text);
            list->setCurrentIndex(index);
        } else if (auto* edit = filter()->findChild<QLineEdit*>(name)) {
            edit->setText(text);
        } else {
            problems << QStringLiteral("no control %1").arg(name);
        }
    }
    return problems.join(QStringLiteral("; "));
}

// Puts the window's contents back as they were created: no item chosen in
// any list, every value and the memo empty, no wildcard copied yet.
inline void resetWindow()
{
    for (QComboBox* list : filter()->findChildren<QComboBox*>())
        list->setCurrentIndex(-1);
    for (QLineEdit* edit : filter()->findChildren<QLineEdit*>(QRegularExpression(QStringLiteral("^EdtWaarde"))))
        edit->clear();
    filter()->MemoSql->clear();
    filter()->Mw.clear();
}

// The memo's text lines as the user sees them, wrapped lines not split.
inline QStringList memoText()
{
    return filter()->MemoSql->toPlainText().split(u'\n');
}

// The browser grid's rows as "Id|Steekweoorden" texts, in grid order.
inline QStringList gridRows()
{
    return ProgramFixture::gridRows();
}

} // namespace FilterDriving
