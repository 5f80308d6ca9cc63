/*
 * Builds a file name from cleaned pieces, shortening only the stem to meet the byte limit. The
 * tail and extension are joined first, because their size decides how many bytes are left for the
 * stem.
 */
#include "Services/Common/FileNames.h"

namespace dulvo {

namespace {

constexpr qsizetype kMaxNameBytes = 255;

bool refused(QChar c)
{
    switch (c.unicode()) {
    case u'/': case u'\\': case u'<': case u'>': case u':': case u'"': case u'|': case u'?':
    case u'*':
        return true;
    default:
        return c.category() == QChar::Other_Control;
    }
}

} // namespace

QString safeFileName(const QString &stem, const QString &extension, const QString &tail)
{
    const auto clean = [](QString text) {
        for (QChar &c : text)
            if (refused(c))
                c = QLatin1Char('-');
        return text;
    };
    QString head = clean(stem);
    const QString rest = clean(tail) + (extension.isEmpty() ? QString() : u'.' + clean(extension));
    qsizetype dots = 0;
    while (dots < head.size() && head[dots] == u'.')
        ++dots;
    head = head.mid(dots);

    const qsizetype budget = kMaxNameBytes - rest.toUtf8().size();
    // The size is counted in UTF-8 bytes, not QChars: with ".pdf" as the rest the budget is 251,
    // so a stem of two-byte letters keeps 125 of them.
    while (!head.isEmpty() && head.toUtf8().size() > budget) {
        qsizetype cut = head.size() - 1;
        if (cut > 0 && head.at(cut).isLowSurrogate())
            --cut; // a character outside the basic plane goes whole
        head.truncate(cut);
    }
    QString name = head + rest;
    // With an empty stem the extension's own dot would lead: ".pdf" becomes "pdf".
    dots = 0;
    while (dots < name.size() && name[dots] == u'.')
        ++dots;
    return name.mid(dots);
}

} // namespace dulvo
