/*
 * Turns the result of a finished update check into a message box, or drops it, with the buttons
 * chosen by the outcome.
 */
#include "Controllers/UpdatePrompt.h"

#include "Services/Settings/UpdateController.h"
#include "Views/Components/Sheets/Alert.h"

#include <QMessageBox>
#include <QPushButton>

namespace dulvo {

UpdatePrompt::UpdatePrompt(UpdateController &updates, std::function<QWidget *()> parentWindow,
                           QObject *parent)
    : QObject(parent), m_parentWindow(std::move(parentWindow))
{
    connect(&updates, &UpdateController::checkFinished, this, &UpdatePrompt::present);
}

bool UpdatePrompt::shouldShow(const UpdateCheckResult &result)
{
    // A scheduled check that failed gives false || false and stays silent; the same failure after
    // a user's request gives true.
    return result.userInitiated || result.outcome == UpdateCheckResult::Outcome::newer;
}

void UpdatePrompt::present(const UpdateCheckResult &result)
{
    if (!shouldShow(result))
        return;
    QMessageBox *box = makeAlert(m_parentWindow ? m_parentWindow() : nullptr,
                                 result.outcome == UpdateCheckResult::Outcome::failed ? QMessageBox::Warning
                                                                                      : QMessageBox::Information,
                                 tr("Software Update"), result.message);
    if (result.outcome == UpdateCheckResult::Outcome::newer) {
        if (!result.notes.isEmpty())
            box->setDetailedText(result.notes); // shown as plain text
        QPushButton *view = box->addButton(tr("View Release"), QMessageBox::AcceptRole);
        box->addButton(tr("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(view);
        // Copied because the click comes after present() has returned, when the reference `result`
        // may no longer be valid.
        const QUrl page = result.pageUrl;
        connect(view, &QPushButton::clicked, box, [page] { UpdateController::openPage(page); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    // Returns at once instead of waiting for an answer, so View Release acts through its clicked
    // signal.
    box->open();
}

} // namespace dulvo
