#include "Controllers/UpdatePrompt.h"

#include "Services/Settings/UpdateController.h"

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
    return result.userInitiated || result.outcome == UpdateCheckResult::Outcome::newer;
}

void UpdatePrompt::present(const UpdateCheckResult &result)
{
    if (!shouldShow(result))
        return;
    auto *box = new QMessageBox(m_parentWindow ? m_parentWindow() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("Software Update"));
    box->setTextFormat(Qt::PlainText);
    box->setText(result.message);
    box->setIcon(result.outcome == UpdateCheckResult::Outcome::failed ? QMessageBox::Warning
                                                                      : QMessageBox::Information);
    if (result.outcome == UpdateCheckResult::Outcome::newer) {
        if (!result.notes.isEmpty())
            box->setDetailedText(result.notes); // shown as plain text
        QPushButton *view = box->addButton(tr("View Release"), QMessageBox::AcceptRole);
        box->addButton(tr("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(view);
        const QUrl page = result.pageUrl;
        connect(view, &QPushButton::clicked, box, [page] { UpdateController::openPage(page); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    box->open();
}

} // namespace dulvo
