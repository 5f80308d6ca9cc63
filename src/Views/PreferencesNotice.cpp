#include "Views/PreferencesNotice.h"

#include <QMessageBox>

namespace dulvo {

void showStartupNotices(QWidget *parent, const QList<StartupNotice> &notices)
{
    for (const StartupNotice &notice : notices) {
        QMessageBox box(QMessageBox::Warning, notice.title, notice.text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

} // namespace dulvo
