#include "Views/PreferencesNotice.h"

#include "Views/Components/Sheets/Alert.h"

namespace dulvo {

void showStartupNotices(QWidget *parent, const QList<StartupNotice> &notices)
{
    for (const StartupNotice &notice : notices) {
        // One at a time: each waits for its answer.
        QMessageBox *box = makeAlert(parent, QMessageBox::Warning, notice.title, notice.text);
        box->addButton(QMessageBox::Ok);
        box->exec();
    }
}

} // namespace dulvo
