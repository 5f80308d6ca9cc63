#include "Views/PreferencesNotice.h"

#include <QDir>
#include <QMessageBox>

namespace dulvo {

QString preferencesMovedAsideText(const QString &movedTo)
{
    return QObject::tr("Your preferences file could not be read, so Dulvo started with its default "
                       "preferences. The old file was kept as:\n%1")
        .arg(QDir::toNativeSeparators(movedTo));
}

void showPreferencesMovedAside(QWidget *parent, const QString &movedTo)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Preferences Reset"),
                    preferencesMovedAsideText(movedTo), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace dulvo
