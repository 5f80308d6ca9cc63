/*
 * Words the outcome of an import and the question that may precede it. add() collects notes up to
 * a limit and counts the overflow, lines() turns both into text, and summary() puts its headline
 * in front. Counts are formatted with the locale from Clock.
 */
#include "Services/Interchange/ImportNotes.h"

#include "Platform/Clock.h"

namespace dulvo {

QString ImportNotes::summary(const ImportResult &result, const QString &one, const QString &many)
{
    const QLocale locale = Clock::locale();
    // Only exactly 1 takes `one`; a count of 0 reads with `many`.
    QString text = QStringLiteral("Imported %1 %2").arg(locale.toString(result.imported), result.imported == 1 ? one : many);
    if (result.skipped >= 1)
        text += QStringLiteral(" \u00B7 Skipped %1").arg(locale.toString(result.skipped));
    return text + lines(result.notes, result.moreNotes);
}

void ImportNotes::add(QStringList &notes, int &more, const QString &text)
{
    // With kShown at 20, a 23rd note leaves 20 in the list and `more` at 3.
    if (notes.size() < kShown)
        notes.append(text);
    else
        ++more;
}

QString ImportNotes::lines(const QStringList &notes, int more)
{
    QString text;
    for (const QString &n : notes)
        text += QLatin1Char('\n') + n;
    // Each line starts with its own line break, so the result can be appended straight to a
    // headline and is empty when there are no notes.
    if (more > 0)
        text += QStringLiteral("\n\u2026 and %1 more").arg(Clock::locale().toString(more));
    return text;
}

QString ImportNotes::quoted(const QString &text) { return QStringLiteral("\u201C") + text + QStringLiteral("\u201D"); }

QString ImportNotes::failure(const QString &description) { return QStringLiteral("Import failed: ") + description; }

QString ImportNotes::vehicleCurrency() { return QStringLiteral("the vehicle's currency"); }

// Builds up to two parts, one for unread columns and one for named rows, joined by a space; with
// neither, the text is empty.
QString ImportNotes::question(const ImportResult &result, const QString &readNames)
{
    const QLocale locale = Clock::locale();
    QStringList parts;
    if (result.unreadColumns > 0)
        parts.append((result.unreadColumns == 1
                          ? QStringLiteral("1 column of this file will not be read.")
                          : QStringLiteral("%1 columns of this file will not be read.")
                                .arg(locale.toString(result.unreadColumns)))
                     + QStringLiteral(" The columns read are: ") + readNames + QLatin1Char('.'));
    if (result.namedRows > 0) {
        const int named = result.namedRows, leftOut = result.namedLeftOut;
        const QString rows = named == 1
                                 ? QStringLiteral("1 row of this file is named below")
                                 : QStringLiteral("%1 rows of this file are named below").arg(locale.toString(named));
        // When every named row is left out whatever the answer, the two choices would not differ
        // for them, so neither is mentioned. With 3 rows named and 1 left out, the last branch
        // offers both choices and adds "(1 of them will be left out either way)."
        if (leftOut == named)
            parts.append(rows + (named == 1 ? QStringLiteral("; it will be left out.")
                                            : QStringLiteral("; they will be left out.")));
        else if (named == 1)
            parts.append(rows + QStringLiteral(". \u201CImport the Others\u201D leaves it out; \u201CImport All\u201D "
                                               "imports it as described."));
        else
            parts.append(rows
                         + QStringLiteral(". \u201CImport the Others\u201D leaves them out; \u201CImport All\u201D "
                                          "imports them as described")
                         + (leftOut == 0 ? QStringLiteral(".")
                                         : QStringLiteral(" (%1 of them will be left out either way).")
                                               .arg(locale.toString(leftOut))));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace dulvo
