#include "Services/Common/ValueBounds.h"

#include "Services/Common/TextRules.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <utility>

namespace dulvo::bounds {

namespace {

QString countText(qint64 n) { return formatInteger(n); }

QString numberText(double v)
{
    if (v == double(qint64(v)))
        return formatInteger(qint64(v));
    return QString::number(v);
}

} // namespace

qsizetype textLimit(std::string_view key)
{
    if (key == "rawLog")
        return kLogText;
    if (key == "notes" || key == "note" || key == "eventDescription")
        return kLongText;
    return kShortText;
}

std::optional<Range> numberRange(std::string_view key)
{
    static constexpr std::array<std::pair<std::string_view, Range>, 9> kRanges{{
        {"mileage", {0, double(kMaxMileage)}},
        {"purchaseMileage", {0, double(kMaxMileage)}},
        {"dueMileage", {0, double(kMaxMileage)}},
        {"liters", {0, kMaxLitres}},
        {"quantity", {0, kMaxQuantity}},
        {"quantityUsed", {0, kMaxQuantity}},
        {"packSize", {0, kMaxQuantity}},
        {"lowStockThreshold", {-kMaxQuantity, kMaxQuantity}}, // below 0: no alert
        {"laborHours", {0, kMaxLabourHours}},
    }};
    for (const auto &[k, range] : kRanges)
        if (k == key)
            return range;
    return std::nullopt;
}

QString lengthProblem(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return {};
    return QStringLiteral("longer than %1 characters").arg(countText(limit));
}

QString lengthProblem(const QStringList &texts, qsizetype limit)
{
    for (const QString &t : texts)
        if (t.size() > limit)
            return lengthProblem(t, limit);
    return {};
}

QString rangeProblem(double value, const Range &range)
{
    if (range.contains(value))
        return {};
    return QStringLiteral("outside %1 to %2").arg(numberText(range.low), numberText(range.high));
}

void Check::note(const char *label, const QString &problem)
{
    if (m_problem.isEmpty() && !problem.isEmpty())
        m_problem = QLatin1String(label) + QStringLiteral(": ") + problem;
}

Check &Check::text(const char *label, const QString &v, qsizetype limit)
{
    if (m_problem.isEmpty() && v.size() > limit)
        note(label, lengthProblem(v, limit));
    return *this;
}

Check &Check::texts(const char *label, const QStringList &v, qsizetype limit)
{
    if (m_problem.isEmpty())
        note(label, lengthProblem(v, limit));
    return *this;
}

Check &Check::number(const char *label, double v, const Range &range)
{
    if (m_problem.isEmpty())
        note(label, rangeProblem(v, range));
    return *this;
}

QString photoProblem(const QByteArray &bytes)
{
    if (bytes.size() > kMaxPhotoBytes)
        return QStringLiteral("a photo larger than %1 MiB").arg(countText(kMaxPhotoBytes >> 20));
    QByteArray copy = bytes; // shared, not copied
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QStringLiteral("not an image");
    if (qint64(size.width()) * size.height() > kMaxPhotoPixels)
        return QStringLiteral("a photo of more than %1 pixels").arg(countText(kMaxPhotoPixels));
    // Decoded small: as sure a test as the whole picture, at a fraction of the cost.
    reader.setScaledSize(size.scaled(64, 64, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    if (reader.read().isNull())
        return QStringLiteral("not an image that can be shown");
    return {};
}

QString shownPart(const QString &text, int widthPx)
{
    const qsizetype limit = std::max(widthPx, 16);
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

} // namespace dulvo::bounds
