#pragma once

// Enumeration cases read from a file's text by their raw values.

#include "Models/Enums.h"

#include <QStringView>

#include <optional>

namespace dulvo {

// Whether `text` is `word` (ASCII) in any letter case, as
// QStringView::compare(word, Qt::CaseInsensitive) finds: text of ASCII
// alone is compared here, letter by letter; any other goes to Qt's case
// folding.
inline bool isWordAnyCase(QStringView text, QLatin1StringView word)
{
    if (text.size() != word.size())
        return false;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return text.compare(word, Qt::CaseInsensitive) == 0;
        if (lower(c) != lower(char16_t(word[i].unicode())))
            return false;
    }
    return true;
}

// The case whose raw value the text is, in any letter case (the raw values
// are ASCII), without making a lower-cased copy for every row.
template <class E> std::optional<E> enumFromRawAnyCase(QStringView text)
{
    for (E e : allCases<E>())
        if (isWordAnyCase(text, QLatin1StringView(EnumTraits<E>::raw[std::size_t(e)])))
            return e;
    return std::nullopt;
}

} // namespace dulvo
