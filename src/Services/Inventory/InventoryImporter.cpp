#include "Services/Inventory/InventoryImporter.h"

#include "Services/Common/BackgroundJob.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Interchange/JsonNumberText.h"

#include <QFile>
#include <QFileInfo>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <string_view>

namespace dulvo {

// ---- Errors ---------------------------------------------------------------------

namespace {

QString fixedMessage(InventoryImportError::Kind kind)
{
    using Kind = InventoryImportError::Kind;
    switch (kind) {
    case Kind::unsupportedFormat:
        return QStringLiteral("Unsupported file format. Use .json or .csv");
    case Kind::missingHeader:
        return QStringLiteral("CSV file has no header row (expected: name, brand, partNumber, category, "
                              "quantity, unit, unitPrice, currency, purchaseDate, supplier, notes)");
    case Kind::emptyFile:
        return QStringLiteral("File is empty");
    default:
        return QString();
    }
}

} // namespace

InventoryImportError::InventoryImportError(Kind kind, const QString &message)
    : UserError(message.isEmpty() ? fixedMessage(kind) : message), m_kind(kind)
{
}

InventoryImportError InventoryImportError::fromCsv(const CsvError &error)
{
    switch (error.kind()) {
    case CsvError::Kind::emptyFile:
        return InventoryImportError(Kind::emptyFile);
    case CsvError::Kind::invalidEncoding:
        return InventoryImportError(Kind::invalidEncoding, error.message());
    case CsvError::Kind::unclosedQuote:
        return InventoryImportError(Kind::unclosedQuote, error.message());
    }
    return InventoryImportError(Kind::invalidEncoding, error.message());
}

void InventoryImporter::Result::note(const QString &text)
{
    if (notes.size() < maxNotes)
        notes.append(text);
    else
        ++moreNotes;
}

// ---- CSV ------------------------------------------------------------------------

namespace {

QString quoted(const QString &text) { return QStringLiteral("\u201C") + text + QStringLiteral("\u201D"); }

// The case whose raw value the text is, in any letter case (the raw values
// are ASCII), without making a lower-cased copy for every row.
template <class E> std::optional<E> enumFromRawAnyCase(const QString &text)
{
    for (E e : allCases<E>())
        if (text.compare(QLatin1StringView(EnumTraits<E>::raw[std::size_t(e)]), Qt::CaseInsensitive) == 0)
            return e;
    return std::nullopt;
}

struct CsvColumns {
    explicit CsvColumns(const QStringList &h)
        : name(h, {u"name"}), brand(h, {u"brand"}), partNumber(h, {u"partnumber", u"part"}),
          category(h, {u"category"}), quantity(h, {u"quantity"}), unit(h, {u"unit"}),
          unitPrice(h, {u"unitprice", u"price"}), currency(h, {u"currency"}),
          purchaseDate(h, {u"purchasedate", u"date", u"order_date"}), supplier(h, {u"supplier"}),
          notes(h, {u"notes"}), packSize(h, {u"packsize"})
    {
    }
    CsvColumn name, brand, partNumber, category, quantity, unit, unitPrice, currency, purchaseDate, supplier,
        notes, packSize;
};

// A number field of a row: the first cell that reads, or none; a cell with
// text that gave no number is remembered for the result's notes.
template <class T, class Read>
std::optional<T> numberOfRow(const CsvColumn &column, const QStringList &row, const char *field, Read read,
                             InventoryImportItem &item)
{
    std::optional<T> v = column.value(row, read);
    if (!v) {
        if (std::optional<QString> text = column.text(row); text && !text->isEmpty())
            item.unreadNumbers.emplace_back(QString::fromLatin1(field), *text);
    }
    return v;
}

} // namespace

InventoryImporter::Parsed InventoryImporter::parseCSV(const QByteArray &data)
{
    Parsed parsed;
    std::optional<CsvColumns> columns;
    int rowNumber = 0;
    auto passOver = [&](const QString &text) {
        if (parsed.notes.size() < maxNotes)
            parsed.notes.append(text);
        else
            ++parsed.moreNotes;
    };
    try {
        CsvReader::readRows(
            data,
            [&](const QStringList &header) {
                // Without its key column no row could be read: say so rather
                // than reporting an import of nothing.
                if (!header.contains(QStringLiteral("name")))
                    throw InventoryImportError(InventoryImportError::Kind::missingHeader);
                columns.emplace(header);
                parsed.items.reserve(std::size_t(data.count('\n')));
            },
            [&](const QStringList &row) {
                ++rowNumber;
                const CsvColumns &c = *columns;
                std::optional<QString> name = c.name.text(row);
                if (!name || name->isEmpty()) {
                    passOver(QStringLiteral("Row %1 has no name; it was left out").arg(rowNumber));
                    return;
                }
                InventoryImportItem item;
                item.source = rowNumber;
                item.fromCsv = true;
                item.name = std::move(*name);
                item.brand = c.brand.text(row);
                item.partNumber = c.partNumber.text(row);
                item.category = c.category.text(row).value_or(QStringLiteral("other"));
                item.quantity = numberOfRow<double>(
                    c.quantity, row, "quantity", [](QStringView t) { return CsvReader::readNumber(t); }, item);
                item.unit = c.unit.text(row);
                item.unitPrice = numberOfRow<Decimal>(
                    c.unitPrice, row, "unit price", [](QStringView t) { return CsvReader::readAmount(t); }, item);
                item.currency = c.currency.text(row);
                item.purchaseDate = c.purchaseDate.text(row).value_or(QString());
                item.supplier = c.supplier.text(row);
                item.notes = c.notes.text(row);
                item.packSize = numberOfRow<double>(
                    c.packSize, row, "pack size", [](QStringView t) { return CsvReader::readNumber(t); }, item);
                parsed.items.push_back(std::move(item));
            });
    } catch (const CsvError &e) {
        throw InventoryImportError::fromCsv(e);
    }
    return parsed;
}

// ---- JSON -----------------------------------------------------------------------

namespace {

// Reads the document as a stream of events: numbers arrive as their text, so
// prices keep their digits; what the items do not use is skipped; nothing
// recurses, whatever the nesting.
class ItemsHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ItemsHandler> {
public:
    std::vector<InventoryImportItem> items;
    bool sawItems = false;
    QString problem; // why the handler stopped the parse

    bool Null() { return value(Kind::null, {}); }
    bool Bool(bool) { return value(Kind::other, {}); }
    bool Int(int) { return value(Kind::other, {}); }
    bool Uint(unsigned) { return value(Kind::other, {}); }
    bool Int64(int64_t) { return value(Kind::other, {}); }
    bool Uint64(uint64_t) { return value(Kind::other, {}); }
    bool Double(double) { return value(Kind::other, {}); }
    bool RawNumber(const char *s, rapidjson::SizeType n, bool)
    {
        const std::string_view text(s, n);
        return value(text == kHugeNumber ? Kind::hugeNumber : Kind::number, text);
    }
    bool String(const char *s, rapidjson::SizeType n, bool) { return value(Kind::string, {s, n}); }
    bool StartObject() { return value(Kind::object, {}); }
    bool StartArray() { return value(Kind::array, {}); }
    bool Key(const char *s, rapidjson::SizeType n, bool);
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool EndArray(rapidjson::SizeType) { return end(); }

private:
    enum class Kind { null, number, hugeNumber, string, object, array, other };
    enum class Where { top, root, itemList, item, done };
    enum class Field {
        unknown, items, name, brand, partNumber, category, quantity, unit, unitPrice, currency, purchaseDate,
        supplier, notes, packSize
    };

    bool value(Kind kind, std::string_view text);
    bool itemField(Kind kind, std::string_view text);
    bool end();
    bool fail(const QString &why)
    {
        problem = why;
        return false;
    }
    QString fieldName() const { return QString::fromUtf8(m_key.data(), qsizetype(m_key.size())); }
    QString itemLabel() const { return QStringLiteral("item %1").arg(items.size()); }
    bool wrongType(const char *expected)
    {
        return fail(QStringLiteral("\"%1\" of %2 is not %3").arg(fieldName(), itemLabel(), QLatin1String(expected)));
    }

    Where m_where = Where::top;
    Field m_field = Field::unknown;
    std::string m_key;
    int m_skipDepth = 0; // inside a container nobody reads
    bool m_hasName = false;
    bool m_hasCategory = false;
    bool m_hasDate = false;
};

bool ItemsHandler::Key(const char *s, rapidjson::SizeType n, bool)
{
    if (m_skipDepth > 0)
        return true;
    m_key.assign(s, n);
    const std::string_view k(m_key);
    if (m_where == Where::root) {
        m_field = k == "items" ? Field::items : Field::unknown;
        return true;
    }
    static const std::pair<std::string_view, Field> fields[] = {
        {"name", Field::name},         {"brand", Field::brand},
        {"partNumber", Field::partNumber}, {"category", Field::category},
        {"quantity", Field::quantity}, {"unit", Field::unit},
        {"unitPrice", Field::unitPrice}, {"currency", Field::currency},
        {"purchaseDate", Field::purchaseDate}, {"supplier", Field::supplier},
        {"notes", Field::notes},       {"packSize", Field::packSize},
    };
    m_field = Field::unknown;
    for (const auto &[name, field] : fields)
        if (k == name)
            m_field = field;
    return true;
}

bool ItemsHandler::value(Kind kind, std::string_view text)
{
    if (m_skipDepth > 0) {
        if (kind == Kind::object || kind == Kind::array)
            ++m_skipDepth;
        return true;
    }
    switch (m_where) {
    case Where::top:
        if (kind != Kind::object)
            return fail(QStringLiteral("the document is not an object"));
        m_where = Where::root;
        return true;
    case Where::root:
        if (m_field == Field::items) {
            if (kind != Kind::array)
                return fail(QStringLiteral("\"items\" is not a list"));
            items.clear();
            sawItems = true;
            m_where = Where::itemList;
            return true;
        }
        if (kind == Kind::object || kind == Kind::array)
            m_skipDepth = 1;
        return true;
    case Where::itemList:
        if (kind != Kind::object)
            return fail(QStringLiteral("item %1 is not an object").arg(items.size() + 1));
        items.emplace_back();
        items.back().source = int(items.size());
        m_hasName = m_hasCategory = m_hasDate = false;
        m_field = Field::unknown;
        m_where = Where::item;
        return true;
    case Where::item:
        return itemField(kind, text);
    case Where::done:
        break;
    }
    return fail(QStringLiteral("unexpected content"));
}

bool ItemsHandler::itemField(Kind kind, std::string_view text)
{
    InventoryImportItem &e = items.back();
    const bool isNull = kind == Kind::null; // null counts as absent
    auto utf8 = [&] { return QString::fromUtf8(text.data(), qsizetype(text.size())); };

    auto textField = [&](std::optional<QString> &target) {
        if (isNull) {
            target.reset();
            return true;
        }
        if (kind != Kind::string)
            return wrongType("text");
        target = utf8();
        return true;
    };
    auto requiredText = [&](QString &target, bool &present) {
        if (isNull) {
            present = false;
            return true;
        }
        if (kind != Kind::string)
            return wrongType("text");
        target = utf8();
        present = true;
        return true;
    };
    auto numberField = [&](auto &target, const char *label, auto read) {
        target.reset();
        if (isNull)
            return true;
        if (kind != Kind::number && kind != Kind::hugeNumber)
            return wrongType("a number");
        // Numbers beyond the range of double count as none.
        if (kind == Kind::hugeNumber || !(target = read(QString::fromLatin1(text.data(), qsizetype(text.size())))))
            e.unreadNumbers.emplace_back(QString::fromLatin1(label), QString());
        return true;
    };

    switch (m_field) {
    case Field::name:
        return requiredText(e.name, m_hasName);
    case Field::category:
        return requiredText(e.category, m_hasCategory);
    case Field::purchaseDate:
        return requiredText(e.purchaseDate, m_hasDate);
    case Field::brand:
        return textField(e.brand);
    case Field::partNumber:
        return textField(e.partNumber);
    case Field::unit:
        return textField(e.unit);
    case Field::currency:
        return textField(e.currency);
    case Field::supplier:
        return textField(e.supplier);
    case Field::notes:
        return textField(e.notes);
    case Field::quantity:
        return numberField(e.quantity, "quantity", [](const QString &t) { return CsvReader::readNumberText(t); });
    case Field::packSize:
        return numberField(e.packSize, "pack size", [](const QString &t) { return CsvReader::readNumberText(t); });
    case Field::unitPrice:
        return numberField(e.unitPrice, "unit price", [](const QString &t) { return CsvReader::readAmountText(t); });
    case Field::unknown:
    case Field::items:
        if (kind == Kind::object || kind == Kind::array)
            m_skipDepth = 1;
        return true;
    }
    return true;
}

bool ItemsHandler::end()
{
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return true;
    }
    switch (m_where) {
    case Where::item:
        if (!m_hasName)
            return fail(QStringLiteral("%1 has no \"name\"").arg(itemLabel()));
        if (!m_hasCategory)
            return fail(QStringLiteral("%1 has no \"category\"").arg(itemLabel()));
        if (!m_hasDate)
            return fail(QStringLiteral("%1 has no \"purchaseDate\"").arg(itemLabel()));
        m_where = Where::itemList;
        return true;
    case Where::itemList:
        m_where = Where::root;
        m_field = Field::unknown;
        return true;
    case Where::root:
        m_where = Where::done;
        return true;
    default:
        return fail(QStringLiteral("unexpected content"));
    }
}

InventoryImportError invalidJSON(const QString &why)
{
    return InventoryImportError(InventoryImportError::Kind::invalidJSON, QStringLiteral("Invalid JSON file: ") + why);
}

} // namespace

InventoryImporter::Parsed InventoryImporter::parseJSON(const QByteArray &data)
{
    QByteArray text = data;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    if (text.trimmed().isEmpty())
        throw InventoryImportError(InventoryImportError::Kind::emptyFile);
    // JSON text never holds a raw NUL; the reader would take one for the end.
    if (text.contains('\0'))
        throw invalidJSON(QStringLiteral("it holds a NUL byte"));
    // Checked here rather than by RapidJSON, whose check reads past the end
    // of a text that stops inside a character.
    if (!CsvReader::isValidUtf8(text))
        throw InventoryImportError(InventoryImportError::Kind::invalidEncoding,
                                   CsvError(CsvError::Kind::invalidEncoding).message());

    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    ItemsHandler handler;
    rapidjson::ParseResult result;
    {
        rapidjson::Reader reader;
        rapidjson::StringStream stream(text.constData());
        result = reader.Parse<flags>(stream, handler);
    }
    if (result.Code() == rapidjson::kParseErrorNumberTooBig && markHugeNumbers(text)) {
        handler = ItemsHandler();
        rapidjson::Reader reader;
        rapidjson::StringStream stream(text.constData());
        result = reader.Parse<flags>(stream, handler);
    }
    if (result.IsError()) {
        if (!handler.problem.isEmpty())
            throw invalidJSON(handler.problem);
        throw invalidJSON(QStringLiteral("%1 (at byte %2)")
                              .arg(QString::fromUtf8(rapidjson::GetParseError_En(result.Code())))
                              .arg(result.Offset()));
    }
    if (!handler.sawItems)
        throw invalidJSON(QStringLiteral("the document has no \"items\" list"));
    Parsed parsed;
    parsed.items = std::move(handler.items);
    return parsed;
}

// ---- Items ------------------------------------------------------------------------

std::unique_ptr<InventoryItem> InventoryImporter::makeItem(const InventoryImportItem &e, Result *result)
{
    const QStringView trimmed = trimmedHorizontally(e.name);
    const QString name = trimmed.size() == e.name.size() ? e.name : trimmed.toString();
    // Rows and items are named in notes by their place and, once known, their name.
    auto where = [&] {
        return (e.fromCsv ? QStringLiteral("Row %1") : QStringLiteral("Item %1")).arg(e.source)
            + (name.isEmpty() ? QString() : QStringLiteral(" (") + quoted(name) + QLatin1Char(')'));
    };
    auto note = [&](const QString &what) {
        if (result)
            result->note(where() + QStringLiteral(": ") + what);
    };
    if (name.isEmpty()) {
        note(QStringLiteral("no name; skipped"));
        return nullptr;
    }

    for (const auto &[field, text] : e.unreadNumbers) {
        const char *fallback = field == QLatin1String("quantity") ? "1" : "0";
        if (text.isEmpty())
            note(QStringLiteral("%1 is a number beyond range; used %2").arg(field, QLatin1String(fallback)));
        else
            note(QStringLiteral("%1 %2 is not a number; used %3").arg(field, quoted(text), QLatin1String(fallback)));
    }

    const std::optional<InventoryCategory> category = enumFromRawAnyCase<InventoryCategory>(e.category);
    if (!category && !e.category.isEmpty())
        note(QStringLiteral("category %1 is not known; used Other").arg(quoted(e.category)));

    std::optional<InventoryUnit> unit = e.unit ? enumFromRawAnyCase<InventoryUnit>(*e.unit) : std::nullopt;
    if (!unit && e.unit && !e.unit->isEmpty())
        note(QStringLiteral("unit %1 is not known; used Piece").arg(quoted(*e.unit)));

    std::optional<QDateTime> purchased = CsvReader::readDate(e.purchaseDate);
    if (!purchased && !e.purchaseDate.isEmpty())
        note(QStringLiteral("purchase date %1 is in neither yyyy-MM-dd nor dd/MM/yyyy; used the time of the import")
                 .arg(quoted(e.purchaseDate)));

    double packSize = e.packSize.value_or(0.0);
    if (packSize < 0) {
        note(QStringLiteral("pack size below zero; used 0"));
        packSize = 0;
    }

    return std::make_unique<InventoryItem>(
        name, e.brand.value_or(QString()), e.partNumber.value_or(QString()),
        category.value_or(InventoryCategory::other), e.quantity.value_or(1.0), unit.value_or(InventoryUnit::piece),
        e.unitPrice.value_or(Decimal()), e.currency.value_or(QStringLiteral("GBP")),
        purchased.value_or(Clock::now()), e.supplier.value_or(QString()), e.notes.value_or(QString()), 0.0,
        packSize);
}

InventoryImporter::Result InventoryImporter::insert(const Parsed &parsed, Vehicle &vehicle, ModelContext &context)
{
    Result result;
    for (const QString &n : parsed.notes)
        result.note(n);
    result.moreNotes += parsed.moreNotes;

    // Every item is made before any reaches the context.
    std::vector<std::unique_ptr<InventoryItem>> made;
    made.reserve(parsed.items.size());
    for (const InventoryImportItem &e : parsed.items) {
        if (std::unique_ptr<InventoryItem> item = makeItem(e, &result))
            made.push_back(std::move(item));
        else
            ++result.skipped;
    }
    try {
        for (std::unique_ptr<InventoryItem> &item : made) {
            vehicle.appendInventoryItem(context.insert(std::move(item)));
            ++result.imported;
        }
        vehicle.setUpdatedDate(Clock::now());
        context.save();
    } catch (const std::exception &e) {
        // The context goes back to its last saved state: nothing of this
        // import stays behind.
        if (context.hasChanges())
            context.rollback();
        throw InventoryImportError(InventoryImportError::Kind::saveFailed, QString::fromUtf8(e.what()));
    }
    return result;
}

InventoryImporter::Parsed InventoryImporter::readFile(const QString &path, JobControl *control)
{
    checkpoint(control, 0.0);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw InventoryImportError(InventoryImportError::Kind::readFailed, file.errorString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw InventoryImportError(InventoryImportError::Kind::readFailed, file.errorString());
    file.close();
    checkpoint(control, 0.3);

    const QString ext = QFileInfo(path).suffix().toLower();
    Parsed parsed;
    if (ext == QLatin1String("json"))
        parsed = parseJSON(data);
    else if (ext == QLatin1String("csv"))
        parsed = parseCSV(data);
    else
        throw InventoryImportError(InventoryImportError::Kind::unsupportedFormat);
    checkpoint(control, 1.0);
    return parsed;
}

InventoryImporter::Result InventoryImporter::importItems(const QString &path, Vehicle &vehicle,
                                                         ModelContext &context)
{
    return insert(readFile(path), vehicle, context);
}

QString InventoryImporter::resultMessage(const Result &result)
{
    QString text = QStringLiteral("Imported %1 items").arg(result.imported);
    if (result.skipped >= 1)
        text += QStringLiteral(" \u00B7 Skipped %1").arg(result.skipped);
    for (const QString &n : result.notes)
        text += QLatin1Char('\n') + n;
    if (result.moreNotes > 0)
        text += QStringLiteral("\n\u2026 and %1 more").arg(result.moreNotes);
    return text;
}

QString InventoryImporter::failureMessage(const QString &description)
{
    return QStringLiteral("Import failed: ") + description;
}

} // namespace dulvo
