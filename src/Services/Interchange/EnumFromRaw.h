#pragma once

// Enumeration cases read from a file's text by their raw values.

#include "Models/Enums.h"

#include <QStringView>

#include <optional>

namespace dulvo {

// The case whose raw value the text is, in any letter case (the raw values
// are ASCII), without making a lower-cased copy for every row.
template <class E> std::optional<E> enumFromRawAnyCase(QStringView text)
{
    for (E e : allCases<E>()) {
        const QLatin1StringView raw(EnumTraits<E>::raw[std::size_t(e)]);
        if (text.size() == raw.size() && text.compare(raw, Qt::CaseInsensitive) == 0)
            return e;
    }
    return std::nullopt;
}

} // namespace dulvo
