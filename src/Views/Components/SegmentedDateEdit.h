#pragma once

// A date field of three selectable segments, day, month and year, shown as
// "dd/MM/yyyy". A typed digit goes into the selected segment; the right and
// left arrow keys select the next and the previous segment; a click selects
// the segment under the pointer. Only the calendar day is edited: the time of
// day of the value is kept. Parts that make no date (31/02/2020) stay as
// typed and are refused (CheckedLineEdit); the value keeps the last real date
// until the parts make one again.

#include "Views/Components/SegmentedEdit.h"

#include <QDateTime>
#include <QString>

namespace dulvo {

class SegmentedDateEdit : public SegmentedEdit {
    Q_OBJECT
public:
    enum Section { DaySection = 0, MonthSection = 1, YearSection = 2 };

    explicit SegmentedDateEdit(QWidget *parent = nullptr);

    QDateTime date() const { return m_value; }
    // Shows `value`; a value equal to the current one leaves the field as it
    // is (and a half-typed segment with it). Does not emit dateChanged.
    void setDate(const QDateTime &value);

    void setCurrentSection(int section);

signals:
    // The user changed the date.
    void dateChanged(const QDateTime &value);

protected:
    void enterDigit(int digit) override;
    int segmentValue(int section) const override;
    void leftField() override;

private:
    void syncFromValue();
    void commit();

    QDateTime m_value;
    int m_day = 1;
    int m_month = 1;
    int m_year = 2000;
};

} // namespace dulvo
