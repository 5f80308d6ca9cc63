#pragma once

// The Overview section of the vehicle detail screen: a read-only summary of
// the vehicle's identity, status and purchase, as a grouped form of labelled
// values. It follows the vehicle's stored fields as they change; the vehicle
// is edited from the sidebar.

#include "Views/VehicleTabPage.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QFormLayout;
class QLabel;

namespace dulvo {

class ModelContext;
class Vehicle;

class VehicleOverviewTab : public VehicleTabPage {
    Q_OBJECT
public:
    explicit VehicleOverviewTab(ModelContext &context, QWidget *parent = nullptr);

    void setVehicle(Vehicle *vehicle) override;
    Vehicle *vehicle() const { return m_vehicle; }

    // What a section shows right now: its visible rows as (label, value), in order.
    QStringList sectionTitles() const;
    QList<QPair<QString, QString>> rows(const QString &section) const;

private:
    struct Row {
        int section;
        QString label;
        QLabel *value;
        QFormLayout *form;
        bool onlyWhenNotEmpty;
    };
    void addRow(int section, const QString &label, bool onlyWhenNotEmpty);
    void setRow(const QString &label, int section, const QString &value);
    void refresh();

    ModelContext &m_context;
    Vehicle *m_vehicle = nullptr;
    QStringList m_sectionTitles;
    QList<QFormLayout *> m_forms;
    QList<Row> m_rows;
};

} // namespace dulvo
