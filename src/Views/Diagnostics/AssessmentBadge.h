#pragma once

// The small coloured pill that shows the overall level of an assessment: a
// dot and the level's name in the level's colour on a faint capsule of the
// same colour. Only the level is shown; its width follows the name.

#include "Services/Diagnostics/DiagnosticAssessment.h"

#include <QWidget>

namespace dulvo {

class AssessmentBadge : public QWidget {
    Q_OBJECT
public:
    explicit AssessmentBadge(QWidget *parent = nullptr);

    void setAssessment(const DiagnosticAssessment &assessment);
    DiagnosticAssessmentLevel level() const { return m_level; }
    QString text() const { return label(m_level); }
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont textFont() const;
    DiagnosticAssessmentLevel m_level = DiagnosticAssessmentLevel::unknown;
};

} // namespace dulvo
