#pragma once

// A one-line field for a record's text (a name, a make, a part number, a
// station). It takes any text up to its limit exactly as typed or pasted;
// a longer text is kept as it is and refused ("longer than 1,000
// characters"), never cut, so the form's footer names the field and holds
// Save back until it is mended (CheckedLineEdit). The limit is the bound of
// the stored field (Models/FieldBounds.h): a short text unless told.

#include "Views/Components/Fields/CheckedLineEdit.h"

#include <QString>

namespace dulvo {

class TextField : public CheckedLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget *parent = nullptr);
    explicit TextField(const QString &text, QWidget *parent = nullptr);

    qsizetype limit() const { return m_limit; }
    // The most characters taken; the text shown is checked again.
    void setLimit(qsizetype limit);

private:
    void check();

    qsizetype m_limit;
};

} // namespace dulvo
