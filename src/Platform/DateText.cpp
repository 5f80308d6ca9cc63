#include "Platform/DateText.h"

#include "Platform/Clock.h"

#include <QMutex>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <utility>

namespace dulvo {

namespace {

// Date formatters are costly to make; keep one per locale and style. They
// work in UTC on the local wall-clock time, so the day and hour shown follow
// the clock's time zone whatever ICU knows of it. An ICU formatter is not to
// be used by two threads at once: the cache and each use are under one lock.
QMutex formatterLock;

icu::DateFormat *dateFormatter(const QLocale &locale, bool withTime)
{
    using Key = std::pair<QString, bool>;
    static std::map<Key, std::unique_ptr<icu::DateFormat>> cache;
    const Key key{locale.bcp47Name(), withTime};
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second.get();
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, withTime ? icu::DateFormat::kShort : icu::DateFormat::kNone,
        icuLocale(locale)));
    if (format)
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    return cache.emplace(key, std::move(format)).first->second.get();
}

} // namespace

icu::Locale icuLocale(const QLocale &locale)
{
    const QByteArray tag = locale.bcp47Name().toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale result = icu::Locale::forLanguageTag(tag.constData(), status);
    if (U_FAILURE(status) || result.isBogus())
        return icu::Locale(locale.name().toLatin1().constData());
    return result;
}

QString abbreviatedDate(const QDateTime &date, bool withTime)
{
    if (!date.isValid())
        return {};
    const QLocale locale = Clock::locale();
    const QDateTime local = date.toTimeZone(Clock::timeZone());
    const QDateTime wallClock(local.date(), withTime ? QTime(local.time().hour(), local.time().minute()) : QTime(12, 0),
                              Qt::UTC);
    {
        const QMutexLocker lock(&formatterLock);
        if (icu::DateFormat *format = dateFormatter(locale, withTime)) {
            icu::UnicodeString text;
            format->format(static_cast<UDate>(wallClock.toMSecsSinceEpoch()), text);
            if (!text.isEmpty())
                return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
        }
    }
    return withTime ? locale.toString(local, QLocale::ShortFormat) : locale.toString(local.date(), QLocale::ShortFormat);
}

} // namespace dulvo
