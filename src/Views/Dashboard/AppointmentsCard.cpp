/*
 * Shows the dashboard's appointments as compact rows, or a line of secondary text when there are
 * none. The constructor sets up the text and the rows, with GarageAppointments::kShown as their
 * number, and showContent() fills them from the content it is given.
 */
#include "Views/Dashboard/AppointmentsCard.h"

#include "Services/Dashboard/DashboardContent.h"
#include "Services/Dashboard/GarageAppointments.h"
#include "Views/Dashboard/DashboardBlocks.h"
#include "Views/Style/Style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace dulvo {

AppointmentsCard::AppointmentsCard(QWidget *parent) : DashboardCardContent(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    m_empty = viewstyle::plainLabel(GarageAppointments::emptyText(),
                                    viewstyle::font(viewstyle::TextStyle::callout, QFont::Normal, font()),
                                    viewstyle::secondary(palette()), this);
    column->addWidget(m_empty);
    m_rows = addRows<CompactRow>(column, GarageAppointments::kShown, [this] { return new CompactRow({}, this); });
}

void AppointmentsCard::showContent(const DashboardContent &content, const Vehicle &)
{
    const std::vector<DashboardRow> &rows = content.appointments;
    // showRows() is called for an empty list too, as rows of earlier content may still be showing.
    m_empty->setVisible(rows.empty());
    showRows(m_rows, rows);
}

} // namespace dulvo
