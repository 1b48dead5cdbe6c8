#pragma once

#include "core/app_lock_pin.h"
#include "core/database/database.h"
#include "core/database/settings_keys.h"
#include "support/db_fixture.h"

#include <QLabel>
#include <QListWidget>
#include <QStringList>
#include <QTest>

namespace norvellix::test {

inline QString pin_setting(DbFixture &fixture)
{
    return fixture.database().get_setting(settings::app_lock_pin_hash.key()).value_or(QString());
}

// A cheap stored value: flows need not pay for the full iteration count.
inline void store_pin(DbFixture &fixture, const QString &pin)
{
    QVERIFY(fixture.database().set_setting(settings::app_lock_pin_hash.key(), app_lock_pin::make_stored_value(pin, 2)));
}

// One entry per row: a rule card as "label/label@item data", a placeholder as its text.
inline QStringList list_texts(QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        if (QWidget *card = list->itemWidget(item)) {
            QStringList labels;
            for (QLabel *label : card->findChildren<QLabel *>())
                labels << label->text();
            rows << labels.join(u'/') + u'@' + item->data(Qt::UserRole).toString();
        } else {
            rows << item->text();
        }
    }
    return rows;
}

// Makes a row current and selected as a click would.
inline void click_row(QListWidget *list, int row)
{
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

} // namespace norvellix::test
