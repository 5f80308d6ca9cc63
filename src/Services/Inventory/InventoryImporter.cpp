#include "Services/Inventory/InventoryImporter.h"

#include "Services/Common/BackgroundJob.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Interchange/CsvImport.h"
#include "Services/Interchange/EnumFromRaw.h"
#include "Services/Interchange/ImportPipeline.h"
#include "Services/Interchange/JsonImport.h"
#include "Services/Common/TextRules.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Inventory/InventoryItemDraft.h"

#include <functional>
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

// ---- CSV ------------------------------------------------------------------------

namespace {

// One item as the file gives it; absent fields are nothing.
struct InventoryImportItem {
    int source = 0;       // 1-based: the line a CSV row starts on, the entry of the JSON list
    bool fromCsv = false; // notes name a "Line" rather than an "Item"
    QString name;
    std::optional<QString> brand;
    std::optional<QString> partNumber;
    QString category = QStringLiteral("other");
    std::optional<double> quantity;
    std::optional<QString> unit;
    std::optional<Decimal> unitPrice; // exact digits as written
    std::optional<QString> currency;
    QString purchaseDate; // "yyyy-MM-dd" or "dd/MM/yyyy"; anything else falls back to now
    std::optional<QString> supplier;
    std::optional<QString> notes;
    std::optional<double> packSize;
    // Number fields whose text gave no value: the field's name and the text
    // as written (a CSV cell that is no number), or empty for a number beyond
    // the range of double.
    std::vector<std::pair<QString, QString>> unreadNumbers;
    // Amount cells whose one comma was read as the decimal point ("1,250"):
    // the field's name and the text as written.
    std::vector<std::pair<QString, QString>> commaRead;
    // A price marked with another currency than the row's: its text and the
    // currency its mark names.
    std::optional<std::pair<QString, QString>> otherCurrency;
    // A row that names nothing but "Total", "Subtotal" or "Sum": most likely
    // the sum of the rows above, not an item.
    bool totalRow = false;
};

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

// The names CsvColumns reads (normalised), and as the user is told them.
constexpr std::initializer_list<std::u16string_view> kReadNames = {
    u"name",     u"brand",     u"partnumber", u"part",         u"category", u"quantity",
    u"unit",     u"unitprice", u"price",      u"currency",     u"purchasedate", u"date",
    u"orderdate", u"supplier", u"notes",      u"packsize"};

QString readNamesText()
{
    return QStringLiteral("name, brand, partNumber (or part), category, quantity, unit, unitPrice (or price), "
                          "currency, purchaseDate (or date, order_date), supplier, notes, packSize");
}

// "Total", "Subtotal" or "Sum" in any letter case, trimmed.
bool isTotalName(const QString &name)
{
    const QStringView n = trimmedHorizontally(QStringView(name));
    return n.compare(u"total", Qt::CaseInsensitive) == 0 || n.compare(u"subtotal", Qt::CaseInsensitive) == 0
           || n.compare(u"sum", Qt::CaseInsensitive) == 0;
}

std::optional<QString> textOf(std::optional<QStringView> cell)
{
    return cell ? std::optional<QString>(cell->toString()) : std::nullopt;
}

// The items of a CSV file, row by row, each handed to `onItem` as it is read;
// a row with more cells than the header is left out, and noted in `result`.
void readCsvItems(QIODevice &device, JobControl *control, ImportResult &result,
                  const std::function<void(InventoryImportItem)> &onItem)
{
    const auto readNumber = [](QStringView t) { return CsvReader::readNumber(t); };
    CsvImport::readRowsWithColumns<CsvColumns>(
        device, u"name", missingHeaderMessage(), kReadNames, result, control,
        [&](const CsvColumns &c, const CsvRow &row) {
            InventoryImportItem item;
            item.source = row.line();
            item.fromCsv = true;
            item.name = textOf(c.name.view(row)).value_or(QString());
            item.brand = textOf(c.brand.view(row));
            item.partNumber = textOf(c.partNumber.view(row));
            item.category = textOf(c.category.view(row)).value_or(QStringLiteral("other"));
            item.totalRow = isTotalName(item.name) && isBlank(item.brand.value_or(QString()))
                            && isBlank(item.partNumber.value_or(QString()));
            item.quantity = CsvImport::numberCell(c.quantity, row, "quantity", readNumber, item.unreadNumbers);
            item.unit = textOf(c.unit.view(row));
            item.currency = textOf(c.currency.view(row));
            const QStringView rowCurrency = item.currency ? QStringView(*item.currency) : QStringView();
            const std::optional<CsvAmount> price = CsvImport::numberCell(
                c.unitPrice, row, "unit price",
                [rowCurrency](QStringView t) { return CsvReader::readAmountCell(t, rowCurrency); },
                item.unreadNumbers);
            if (price && !price->currency.isEmpty() && !rowCurrency.isEmpty()
                && rowCurrency.compare(price->currency, Qt::CaseInsensitive) != 0) {
                // As the price field refuses "£45.00" for an item in euros.
                item.otherCurrency.emplace(c.unitPrice.view(row)->toString(), price->currency);
            } else if (price) {
                item.unitPrice = price->value;
                if (price->commaIsPoint)
                    item.commaRead.emplace_back(QStringLiteral("unit price"), c.unitPrice.view(row)->toString());
                if (!price->currency.isEmpty() && (!item.currency || item.currency->isEmpty()))
                    item.currency = price->currency; // "£4.99" in a file without currencies
            }
            item.purchaseDate = textOf(c.purchaseDate.view(row)).value_or(QString());
            item.supplier = textOf(c.supplier.view(row));
            item.notes = textOf(c.notes.view(row));
            item.packSize = CsvImport::numberCell(c.packSize, row, "pack size", readNumber, item.unreadNumbers);
            onItem(std::move(item));
        },
        [](const QString &) {});
}

} // namespace

// ---- JSON -----------------------------------------------------------------------

namespace {

// The fields of each item in the "items" list; prices keep their digits.
class ItemsHandler : public JsonRecordList<ItemsHandler> {
public:
    // `onItem` takes each item as it ends.
    explicit ItemsHandler(std::function<void(const InventoryImportItem &)> onItem)
        : JsonRecordList("items", "item"), m_onItem(std::move(onItem))
    {
    }

    void beginRecord()
    {
        m_item = InventoryImportItem();
        m_item.source = records;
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

    std::function<void(const InventoryImportItem &)> m_onItem;
    InventoryImportItem m_item; // the item being read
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
    InventoryImportItem &e = m_item;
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
    return deliver([this] { m_onItem(m_item); });
}

} // namespace

// ---- Items ------------------------------------------------------------------------

namespace {

// The item an import item becomes, belonging to no context yet, with the
// notes on it in `result`; none when the item editor would not save it.
std::unique_ptr<InventoryItem> makeItem(const InventoryImportItem &e, ImportResult &result)
{
    const QString name = trimmedHorizontally(e.name);
    // Rows and items are named in notes by their place and, once known, their name.
    auto where = [&] {
        return (e.fromCsv ? QStringLiteral("Line %1") : QStringLiteral("Item %1")).arg(e.source)
            + (name.isEmpty() ? QString() : QStringLiteral(" (") + quoted(name) + QLatin1Char(')'));
    };
    // Notes wait until the item is known to be kept: a row left out is
    // named once, for what left it out.
    std::vector<ImportNote> notes;
    int fallbacks = 0;
    auto note = [&](const QString &what) { notes.push_back(ImportNote{where() + QStringLiteral(": ") + what}); };
    // A field that took `value`, its default, for want of a value read.
    auto fallback = [&](const QString &what, const QString &value) {
        ++fallbacks;
        notes.push_back(ImportNote{where() + QStringLiteral(": ") + what, ImportNote::Outcome::used, value});
    };

    for (const auto &[field, text] : e.unreadNumbers) {
        const QString value = field == QLatin1String("quantity") ? QStringLiteral("1") : QStringLiteral("0");
        if (text.isEmpty())
            fallback(QStringLiteral("%1 is a number beyond range").arg(field), value);
        else
            fallback(QStringLiteral("%1 %2 is not a number").arg(field, quoted(text)), value);
    }
    if (e.otherCurrency)
        fallback(QStringLiteral("unit price %1 is in %2, not %3")
                     .arg(quoted(e.otherCurrency->first), e.otherCurrency->second, e.currency.value_or(QString())),
                 QStringLiteral("0"));
    for (const auto &[field, text] : e.commaRead)
        note(QStringLiteral("%1 %2 was read as %3 (the comma as the decimal point)")
                 .arg(field, quoted(text), e.unitPrice.value_or(Decimal()).toString()));

    const std::optional<InventoryCategory> category = enumFromRawAnyCase<InventoryCategory>(e.category);
    if (!category && !e.category.isEmpty())
        fallback(QStringLiteral("category %1 is not known").arg(quoted(e.category)), QStringLiteral("Other"));

    std::optional<InventoryUnit> unit = e.unit ? enumFromRawAnyCase<InventoryUnit>(*e.unit) : std::nullopt;
    if (!unit && e.unit && !e.unit->isEmpty())
        fallback(QStringLiteral("unit %1 is not known").arg(quoted(*e.unit)), QStringLiteral("Piece"));

    std::optional<QDateTime> purchased = CsvReader::readDate(e.purchaseDate);
    if (!purchased && !e.purchaseDate.isEmpty())
        fallback(QStringLiteral("purchase date %1 %2").arg(quoted(e.purchaseDate), CsvReader::dayProblem(e.purchaseDate)),
                 QStringLiteral("the time of the import"));

    // A currency left empty takes the vehicle's as the item is stored.
    QString currency = e.currency.value_or(QStringLiteral("GBP"));
    if (isBlank(currency)) {
        fallback(QStringLiteral("currency is empty"), ImportNotes::vehicleCurrency());
        currency.clear();
    }
    int totalRows = 0;
    if (e.totalRow) {
        ++totalRows;
        notes.push_back(ImportNote{where() + QStringLiteral(" looks like a total of the rows above"),
                                   ImportNote::Outcome::imported});
    }

    double packSize = e.packSize.value_or(0.0);
    if (packSize < 0) {
        fallback(QStringLiteral("pack size below zero"), QStringLiteral("0"));
        packSize = 0;
    }

    auto item = std::make_unique<InventoryItem>(
        name, e.brand.value_or(QString()), e.partNumber.value_or(QString()),
        category.value_or(InventoryCategory::other), e.quantity.value_or(1.0), unit.value_or(InventoryUnit::piece),
        e.unitPrice.value_or(Decimal()), currency,
        purchased.value_or(Clock::now()), e.supplier.value_or(QString()), e.notes.value_or(QString()), 0.0,
        packSize);
    // What the editor would refuse to save, it refuses here too.
    if (const std::optional<DraftProblem> problem = InventoryItemDraft::forItem(*item).problem()) {
        result.note(ImportNote{where() + QStringLiteral(": ") + problem->note, ImportNote::Outcome::leftOut});
        ++result.skipped;
        return nullptr;
    }
    for (const ImportNote &n : notes)
        result.note(n);
    result.fallbacks += fallbacks;
    result.totalRows += totalRows;
    return item;
}

} // namespace

namespace {

// The items of a file, each made as soon as it is read and handed to `flush`
// with the others made so far.
ImportPipeline::Rest<InventoryItem> readItems(ImportFile &file, JobControl *control,
                                              const ImportPipeline::Flush<InventoryItem> &flush)
{
    ImportPipeline::Rest<InventoryItem> pending;
    checkpoint(control, 0.05);
    QIODevice &device = *file.device;
    const double size = double(std::max<qint64>(1, device.size()));
    qsizetype read = 0;
    const auto each = [&](const InventoryImportItem &e) {
        if (control && ++read % 256 == 0)
            control->checkpoint(std::min(1.0, double(device.pos()) / size));
        if (std::unique_ptr<InventoryItem> item = makeItem(e, pending.result))
            pending.records.push_back(std::move(item));
        flush(pending.records, pending.result);
    };
    if (file.format == ImportFile::Format::json) {
        // Each item is made as soon as it ends.
        ItemsHandler handler(each);
        JsonImport::parse(device, "items", handler, control);
    } else {
        readCsvItems(device, control, pending.result, each);
    }
    checkpoint(control, 1.0);
    return pending;
}

} // namespace

InventoryImporter::Stored InventoryImporter::store(const QString &path, const QUuid &vehicleId,
                                                   const QString &storePath, JobControl *control,
                                                   ImportFallbacks fallbacks)
{
    ImportPipeline::Steps<InventoryItem> steps;
    steps.vehicleGone = QStringLiteral("The vehicle has been deleted.");
    steps.type = RecordType::InventoryItem;
    steps.read = [control](ImportFile &file, const ImportPipeline::Flush<InventoryItem> &flush) {
        return readItems(file, control, flush);
    };
    steps.attach = [](ModelContext &context, Vehicle &vehicle, std::unique_ptr<InventoryItem> item) {
        if (item->currency().isEmpty())
            item->setCurrency(vehicle.purchaseCurrency());
        vehicle.appendInventoryItem(context.insert(std::move(item)));
    };
    return ImportPipeline::store<InventoryImportError>(steps, path, vehicleId, storePath, control, fallbacks);
}

QString InventoryImporter::resultMessage(const Result &result)
{
    return ImportNotes::summary(result, QStringLiteral("item"), QStringLiteral("items"));
}

QString InventoryImporter::failureMessage(const QString &description)
{
    return ImportNotes::failure(description);
}

QString InventoryImporter::question(const Result &result)
{
    return ImportNotes::question(result, readNamesText());
}

} // namespace dulvo
