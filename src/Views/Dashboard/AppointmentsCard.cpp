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
    for (std::size_t i = 0; i < GarageAppointments::kShown; ++i) {
        auto *row = new CompactRow({}, this);
        row->hide();
        column->addWidget(row);
        m_rows.push_back(row);
    }
}

void AppointmentsCard::showContent(const DashboardContent &content, const Vehicle &)
{
    const std::vector<DashboardRow> &rows = content.appointments;
    m_empty->setVisible(rows.empty());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const bool used = i < rows.size();
        if (used)
            m_rows[i]->setRow(rows[i]);
        m_rows[i]->setVisible(used);
    }
}

} // namespace dulvo
