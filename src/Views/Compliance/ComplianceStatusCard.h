#pragma once

// One compliance type on the tab's status strip: the expiry of the record
// that stands for the type, how far away it is, in the record's status colour;
// or that the type is not tracked. Read-only; 180 points wide.

#include "Models/Enums.h"

#include <QWidget>

class QLabel;

namespace dulvo {

class ComplianceRecord;

class ComplianceStatusCard : public QWidget {
    Q_OBJECT
public:
    ComplianceStatusCard(ComplianceType type, const ComplianceRecord *record, QWidget *parent = nullptr);

    ComplianceType type() const { return m_type; }
    // Shows `record` (nullptr: not tracked).
    void setRecord(const ComplianceRecord *record);

    QString captionText() const;
    QString valueText() const;
    QString subtitleText() const;
    // The status colour, or the secondary colour without a record.
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ComplianceType m_type;
    QColor m_tint;
    QLabel *m_symbol;
    QLabel *m_caption;
    QLabel *m_value;
    QLabel *m_subtitle;
};

} // namespace dulvo
