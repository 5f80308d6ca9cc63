#include "Services/Inventory/InventoryImporter.h"

#include "Services/Common/BackgroundJob.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Common/StoreWriteConnection.h"
#include "Services/Common/TextRules.h"
#include "Services/Interchange/CsvReader.h"

#include <string_view>

namespace dulvo {

// ---- Errors ---------------------------------------------------------------------

namespace {

const QString &missingHeaderMessage()
{
    static const QString text = QStringLiteral("CSV file has no header row (expected: name, brand, partNumber, "
                                               "category, quantity, unit, unitPrice, currency, purchaseDate, "
                                               "supplier, notes)");
    return text;
}

} // namespace

InventoryImportError::InventoryImportError(Kind kind, const QString &message)
    : ImportError(kind, message.isEmpty() && kind == Kind::missingHeader ? missingHeaderMessage() : message)
{
}

InventoryImportError InventoryImportError::fromCsv(const CsvError &error)
{
    return InventoryImportError(ImportError::fromCsv(error));
}

void InventoryImporter::Result::note(const QString &text) { ImportNotes::add(notes, moreNotes, text); }

// ---- CSV ------------------------------------------------------------------------

namespace {

QString quoted(const QString &text) { return ImportNotes::quoted(text); }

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
std::optional<T> numberOfRow(const CsvColumn &column, const CsvRow &row, const char *field, Read read,
                             InventoryImportItem &item)
{
    std::optional<T> v = column.value(row, read);
    if (!v) {
        if (const QStringView text = column.view(row).value_or(QStringView()); !text.isEmpty())
            item.unreadNumbers.emplace_back(QString::fromLatin1(field), text.toString());
    }
    return v;
}

std::optional<QString> textOf(std::optional<QStringView> cell)
{
    return cell ? std::optional<QString>(cell->toString()) : std::nullopt;
}

} // namespace

InventoryImporter::Parsed InventoryImporter::parseCSV(const QByteArray &data)
{
    return asImportError<InventoryImportError>([&] {
        Parsed parsed;
        std::optional<CsvColumns> columns;
        int rowNumber = 0;
        CsvImport::readRows(
            data, u"name", missingHeaderMessage(),
            [&](const QStringList &header, const QStringList &) {
                columns.emplace(header);
                parsed.items.reserve(std::size_t(data.count('\n')));
            },
            [&](const CsvRow &row) {
                ++rowNumber;
                const CsvColumns &c = *columns;
                std::optional<QString> name = textOf(c.name.view(row));
                if (!name || name->isEmpty()) {
                    ImportNotes::add(parsed.notes, parsed.moreNotes,
                                     QStringLiteral("Row %1 has no name; it was left out").arg(rowNumber));
                    return;
                }
                InventoryImportItem item;
                item.source = rowNumber;
                item.fromCsv = true;
                item.name = std::move(*name);
                item.brand = textOf(c.brand.view(row));
                item.partNumber = textOf(c.partNumber.view(row));
                item.category = textOf(c.category.view(row)).value_or(QStringLiteral("other"));
                item.quantity = numberOfRow<double>(
                    c.quantity, row, "quantity", [](QStringView t) { return CsvReader::readNumber(t); }, item);
                item.unit = textOf(c.unit.view(row));
                const std::optional<CsvAmount> price = numberOfRow<CsvAmount>(
                    c.unitPrice, row, "unit price", [](QStringView t) { return CsvReader::readAmountCell(t); }, item);
                item.currency = textOf(c.currency.view(row));
                if (price) {
                    item.unitPrice = price->value;
                    if (price->commaIsPoint)
                        item.commaRead.emplace_back(QStringLiteral("unit price"), c.unitPrice.view(row)->toString());
                    if (!price->currency.isEmpty() && (!item.currency || item.currency->isEmpty()))
                        item.currency = price->currency; // "£4.99" in a file without currencies
                }
                item.purchaseDate = textOf(c.purchaseDate.view(row)).value_or(QString());
                item.supplier = textOf(c.supplier.view(row));
                item.notes = textOf(c.notes.view(row));
                item.packSize = numberOfRow<double>(
                    c.packSize, row, "pack size", [](QStringView t) { return CsvReader::readNumber(t); }, item);
                parsed.items.push_back(std::move(item));
            });
        return parsed;
    });
}

// ---- JSON -----------------------------------------------------------------------

namespace {

// The fields of each item in the "items" list; prices keep their digits.
class ItemsHandler : public JsonRecordList<ItemsHandler> {
public:
    ItemsHandler() : JsonRecordList("items", "item") {}

    std::vector<InventoryImportItem> items;

    void beginRecord()
    {
        items.emplace_back();
        items.back().source = records;
        m_hasName = m_hasCategory = m_hasDate = false;
        m_field = Field::unknown;
    }
    void recordKey(std::string_view k);
    bool recordValue(JsonValue kind, std::string_view text);
    bool listValue(JsonValue, std::string_view) { return fail(QStringLiteral("unexpected content")); }
    bool endRecord();

private:
    enum class Field {
        unknown, name, brand, partNumber, category, quantity, unit, unitPrice, currency, purchaseDate,
        supplier, notes, packSize
    };

    Field m_field = Field::unknown;
    bool m_hasName = false;
    bool m_hasCategory = false;
    bool m_hasDate = false;
};

void ItemsHandler::recordKey(std::string_view k)
{
    static const std::pair<std::string_view, Field> fields[] = {
        {"name", Field::name},         {"brand", Field::brand},
        {"partNumber", Field::partNumber}, {"category", Field::category},
        {"quantity", Field::quantity}, {"unit", Field::unit},
        {"unitPrice", Field::unitPrice}, {"currency", Field::currency},
        {"purchaseDate", Field::purchaseDate}, {"supplier", Field::supplier},
        {"notes", Field::notes},       {"packSize", Field::packSize},
    };
    m_field = fieldOf(k, fields);
}

bool ItemsHandler::recordValue(JsonValue kind, std::string_view text)
{
    InventoryImportItem &e = items.back();
    auto textField = [&](std::optional<QString> &target) { return readText(target, kind, text); };
    auto requiredText = [&](QString &target, bool &present) {
        std::optional<QString> value;
        if (!readText(value, kind, text))
            return false;
        present = value.has_value();
        if (value)
            target = std::move(*value);
        return true;
    };
    auto numberField = [&](auto &target, const char *label, auto read) {
        return readNumber(target, kind, text, label, read, e.unreadNumbers);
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
        return skip(kind);
    }
    return true;
}

bool ItemsHandler::endRecord()
{
    if (!m_hasName)
        return fail(QStringLiteral("%1 has no \"name\"").arg(recordLabel()));
    if (!m_hasCategory)
        return fail(QStringLiteral("%1 has no \"category\"").arg(recordLabel()));
    if (!m_hasDate)
        return fail(QStringLiteral("%1 has no \"purchaseDate\"").arg(recordLabel()));
    return true;
}

} // namespace

InventoryImporter::Parsed InventoryImporter::parseJSON(const QByteArray &data)
{
    return asImportError<InventoryImportError>([&] {
        Parsed parsed;
        parsed.items = JsonImport::parse<ItemsHandler>(data, "items").items;
        return parsed;
    });
}

// ---- Items ------------------------------------------------------------------------

std::unique_ptr<InventoryItem> InventoryImporter::makeItem(const InventoryImportItem &e, Result *result)
{
    const QString name = trimmedHorizontally(e.name);
    // Rows and items are named in notes by their place and, once known, their name.
    auto where = [&] {
        return (e.fromCsv ? QStringLiteral("Row %1") : QStringLiteral("Item %1")).arg(e.source)
            + (name.isEmpty() ? QString() : QStringLiteral(" (") + quoted(name) + QLatin1Char(')'));
    };
    auto note = [&](const QString &what) {
        if (result)
            result->note(where() + QStringLiteral(": ") + what);
    };
    // A field that took its default for want of a value read.
    auto fallback = [&](const QString &what) {
        if (result)
            ++result->fallbacks;
        note(what);
    };
    if (name.isEmpty()) {
        note(QStringLiteral("no name; skipped"));
        return nullptr;
    }

    for (const auto &[field, text] : e.unreadNumbers) {
        const char *value = field == QLatin1String("quantity") ? "1" : "0";
        if (text.isEmpty())
            fallback(QStringLiteral("%1 is a number beyond range; used %2").arg(field, QLatin1String(value)));
        else
            fallback(QStringLiteral("%1 %2 is not a number; used %3").arg(field, quoted(text), QLatin1String(value)));
    }
    for (const auto &[field, text] : e.commaRead)
        note(QStringLiteral("%1 %2 was read as %3 (the comma as the decimal point)")
                 .arg(field, quoted(text), e.unitPrice.value_or(Decimal()).toString()));

    const std::optional<InventoryCategory> category = enumFromRawAnyCase<InventoryCategory>(e.category);
    if (!category && !e.category.isEmpty())
        fallback(QStringLiteral("category %1 is not known; used Other").arg(quoted(e.category)));

    std::optional<InventoryUnit> unit = e.unit ? enumFromRawAnyCase<InventoryUnit>(*e.unit) : std::nullopt;
    if (!unit && e.unit && !e.unit->isEmpty())
        fallback(QStringLiteral("unit %1 is not known; used Piece").arg(quoted(*e.unit)));

    std::optional<QDateTime> purchased = CsvReader::readDate(e.purchaseDate);
    if (!purchased && !e.purchaseDate.isEmpty())
        fallback(QStringLiteral("purchase date %1 %2; used the time of the import")
                 .arg(quoted(e.purchaseDate), CsvReader::dayProblem(e.purchaseDate)));

    double packSize = e.packSize.value_or(0.0);
    if (packSize < 0) {
        fallback(QStringLiteral("pack size below zero; used 0"));
        packSize = 0;
    }

    return std::make_unique<InventoryItem>(
        name, e.brand.value_or(QString()), e.partNumber.value_or(QString()),
        category.value_or(InventoryCategory::other), e.quantity.value_or(1.0), unit.value_or(InventoryUnit::piece),
        e.unitPrice.value_or(Decimal()), e.currency.value_or(QStringLiteral("GBP")),
        purchased.value_or(Clock::now()), e.supplier.value_or(QString()), e.notes.value_or(QString()), 0.0,
        packSize);
}

namespace {

// A file's items, made before any reaches a context, and what could not be read.
struct MadeItems {
    std::vector<std::unique_ptr<InventoryItem>> items;
    InventoryImporter::Result result;
};

MadeItems makeItems(const InventoryImporter::Parsed &parsed)
{
    MadeItems made;
    for (const QString &n : parsed.notes)
        made.result.note(n);
    made.result.moreNotes += parsed.moreNotes;
    made.items.reserve(parsed.items.size());
    for (const InventoryImportItem &e : parsed.items) {
        if (std::unique_ptr<InventoryItem> item = InventoryImporter::makeItem(e, &made.result))
            made.items.push_back(std::move(item));
        else
            ++made.result.skipped;
    }
    return made;
}

InventoryImporter::Result addItems(MadeItems made, Vehicle &vehicle, ModelContext &context)
{
    InventoryImporter::Result result = made.result;
    try {
        for (std::unique_ptr<InventoryItem> &item : made.items) {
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

} // namespace

InventoryImporter::Result InventoryImporter::insert(const Parsed &parsed, Vehicle &vehicle, ModelContext &context)
{
    return addItems(makeItems(parsed), vehicle, context);
}

InventoryImporter::Parsed InventoryImporter::readFile(const QString &path, JobControl *control)
{
    return asImportError<InventoryImportError>([&] {
        checkpoint(control, 0.0);
        ImportFile file = ImportFile::read(path);
        checkpoint(control, 0.3);
        Parsed parsed = file.format == ImportFile::Format::json ? parseJSON(file.data) : parseCSV(file.data);
        checkpoint(control, 1.0);
        return parsed;
    });
}

InventoryImporter::Stored InventoryImporter::store(const Parsed &parsed, const QUuid &vehicleId,
                                                   const QString &storePath, JobControl *control,
                                                   ImportFallbacks fallbacks)
{
    MadeItems made = makeItems(parsed);
    if (fallbacks == ImportFallbacks::ask && made.result.fallbacks > 0) {
        Stored out; // for the user to choose; the store is not touched
        out.result = made.result;
        return out;
    }
    Stored out = storeForVehicle<Stored, InventoryImportError>(
        storePath, vehicleId, control, QStringLiteral("The vehicle has been deleted."),
        [&](ModelContext &context, Vehicle &vehicle) { return addItems(std::move(made), vehicle, context); });
    out.stored = true;
    return out;
}

QString InventoryImporter::resultMessage(const Result &result)
{
    QString text = QStringLiteral("Imported %1 items").arg(result.imported);
    if (result.skipped >= 1)
        text += QStringLiteral(" \u00B7 Skipped %1").arg(result.skipped);
    return text + ImportNotes::lines(result.notes, result.moreNotes);
}

QString InventoryImporter::failureMessage(const QString &description)
{
    return QStringLiteral("Import failed: ") + description;
}

QString InventoryImporter::question(const Result &result)
{
    return ImportNotes::question(result.fallbacks, result.notes, result.moreNotes);
}

} // namespace dulvo
