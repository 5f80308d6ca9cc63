#pragma once

// Trimming of typed text where line breaks matter.

#include <QChar>
#include <QString>

namespace dulvo {

// A space (every Unicode space separator) or a tab; line breaks are not.
bool isHorizontalSpace(QChar c);

// `text` without spaces and tabs at both ends; line breaks stay.
QString trimmedHorizontally(const QString &text);

} // namespace dulvo
