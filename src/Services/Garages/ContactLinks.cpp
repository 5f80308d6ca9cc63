/*
 * Builds links from typed contact texts by filtering the phone text, percent-encoding the mail
 * address and sorting the website text by its leading scheme; each result is parsed strictly and
 * dropped when that parse fails.
 */
#include "Services/Garages/ContactLinks.h"
#include "Services/Common/TextRules.h"

#include <QRegularExpression>

namespace dulvo {

bool ContactLinks::hasContent(const QString &field)
{
    for (QChar c : field)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return true;
    return false;
}

std::optional<QUrl> ContactLinks::tel(const QString &phone)
{
    // Only ASCII digits and '+' pass, so "+44 (0)20 7946" becomes "+440207946".
    QString number;
    for (QChar c : phone)
        if (c == QLatin1Char('+') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            number.append(c);
    QUrl url(QStringLiteral("tel:") + number, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> ContactLinks::mail(const QString &email)
{
    const QString address = trimmedHorizontally(email, LineBreaks::trim);
    if (address.isEmpty())
        return std::nullopt;
    // '?', '&', ',', '%', '#', line breaks and the rest all become %XX, so the
    // text can only ever be one address.
    const QByteArray encoded = QUrl::toPercentEncoding(address, QByteArrayLiteral("@"));
    QUrl url = QUrl::fromEncoded(QByteArrayLiteral("mailto:") + encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> ContactLinks::web(const QString &website)
{
    const QString text = trimmedHorizontally(website, LineBreaks::trim);
    if (text.isEmpty())
        return std::nullopt;

    QString address;
    static const QRegularExpression httpScheme(QStringLiteral("^https?://"),
                                               QRegularExpression::CaseInsensitiveOption);
    // A leading "name:" is a scheme unless what follows is a port ("host:8080").
    static const QRegularExpression otherScheme(
        QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9]+(?:[/?#]|$))"));
    if (httpScheme.match(text).hasMatch())
        address = text;
    else if (otherScheme.match(text).hasMatch())
        return std::nullopt;
    else
        address = QStringLiteral("https://") + text;

    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace dulvo
