#include "Services/Inventory/InventoryImporter.h"

#include "Services/Common/BackgroundJob.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Interchange/CsvCells.h"
#include "Services/Interchange/CsvImport.h"
#include "Services/Interchange/EnumFromRaw.h"
#include "Services/Interchange/ImportPipeline.h"
#include "Services/Interchange/JsonImport.h"
#include "Services/Interchange/NamedRow.h"
#include "Services/Common/TextRules.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Inventory/InventoryItemDraft.h"

#include <array>
#include <cmath>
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
    QString priceText;                 // the price's cell as written, for a CSV row
    std::optional<QString> currency;
    QString purchaseDate; // "yyyy-MM-dd" or "dd/MM/yyyy"; anything else falls back to now
    // How the file writes its dates, for a CSV row (CsvCells::readDayCell).
    std::optional<DateConvention> dates;
    std::optional<QString> supplier;
    std::optional<QString> notes;
    std::optional<double> packSize;
    // Number fields whose text gave no value: the field's name and the text
    // as written (a CSV cell that is no number), or empty for a number beyond
    // the range of double.
    std::vector<std::pair<QString, QString>> unreadNumbers;
    // Number cells that still read two ways by the file's convention
    // ("5,000" where the file shows no decimal mark).
    std::vector<CsvImport::TwoWays> either;
    // A price marked with another currency than the row's: its text and the
    // currency its mark names.
    std::optional<std::pair<QString, QString>> otherCurrency;
    // The currency the price's sign or code names ("£4.99"), when the price
    // was taken: the item's where the row names no currency.
    QString priceCurrency;
    // The price as written where its sign names more than one currency, the
    // row none ("$5" without a currency): priceCurrency is the usual one.
    QString priceOfSeveral;
    CsvCurrency currencyCell; // what the currency cell names
    // A CSV row with no record text (name, brand, part number, supplier,
    // notes) but cells that read as a total ("Total", "Summe"): a total when
    // it holds such a cell (`totalRow`) or a price that is the sum of the
    // rows above. What the note names: empty when the total is the name,
    // else its column and its text ("notes “Total”").
    bool noRecordText = false;
    bool totalRow = false;
    QString total;
    // A CSV row with fewer cells than most of the file's (RowWidth::fewerCells).
    QString fewerCells;
};

// Whether a CSV row reads columns off (CsvImport::readsColumnsOff).
using ColumnsOffCheck = std::function<std::optional<CsvImport::ColumnsOff>()>;

QString quoted(const QString &text) { return ImportNotes::quoted(text); }

struct CsvColumns {
    explicit CsvColumns(const QStringList &h)
        : name(h, {u"name"}), brand(h, {u"brand"}), partNumber(h, {u"partnumber", u"part"}),
          category(h, {u"category"}), quantity(h, {u"quantity"}), unit(h, {u"unit"}),
          unitPrice(h, {u"unitprice", u"price"}), currency(h, {u"currency"}),
          purchaseDate(h, {u"purchasedate", u"date", u"order_date", u"datum"}), supplier(h, {u"supplier"}),
          notes(h, {u"notes"}), packSize(h, {u"packsize"})
    {
    }
    CsvColumn name, brand, partNumber, category, quantity, unit, unitPrice, currency, purchaseDate, supplier,
        notes, packSize;

    // The number columns, whose cells show how the file writes its numbers,
    // and the date column, whose cells show how it writes its dates.
    std::array<const CsvColumn *, 3> numbers() const { return {&quantity, &unitPrice, &packSize}; }
    std::array<const CsvColumn *, 1> dates() const { return {&purchaseDate}; }
};

// The names CsvColumns reads (normalised), and as the user is told them.
constexpr std::initializer_list<std::u16string_view> kReadNames = {
    u"name",     u"brand",     u"partnumber", u"part",         u"category", u"quantity",
    u"unit",     u"unitprice", u"price",      u"currency",     u"purchasedate", u"date",
    u"orderdate", u"datum",    u"supplier",   u"notes",        u"packsize"};

QString readNamesText()
{
    return QStringLiteral("name, brand, partNumber (or part), category, quantity, unit, unitPrice (or price), "
                          "currency, purchaseDate (or date, order_date, Datum), supplier, notes, packSize");
}

std::optional<QString> textOf(std::optional<QStringView> cell)
{
    return cell ? std::optional<QString>(cell->toString()) : std::nullopt;
}

// Whether a CSV row reads columns off, as the cells of its typed columns show.
std::optional<CsvImport::ColumnsOff> csvColumnsOff(const CsvColumns &c, const CsvRow &row)
{
    const std::vector<CsvImport::TypedColumn> typed = {
        {c.category, QStringLiteral("category"),
         [](QStringView t) { return t.isEmpty() || enumFromRawAnyCase<InventoryCategory>(t).has_value(); }},
        {c.quantity, QStringLiteral("quantity"),
         [](QStringView t) { return t.isEmpty() || CsvCells::readNumberCell(t).has_value(); }},
        {c.unit, QStringLiteral("unit"),
         [](QStringView t) { return t.isEmpty() || enumFromRawAnyCase<InventoryUnit>(t).has_value(); }},
        {c.unitPrice, QStringLiteral("unit price"),
         [](QStringView t) { return t.isEmpty() || CsvCells::readAmountCell(t).has_value(); }},
        {c.currency, QStringLiteral("currency"),
         [](QStringView t) { return t.isEmpty() || !CsvCells::readCurrencyCell(t).code.isEmpty(); }},
        {c.purchaseDate, QStringLiteral("purchase date"),
         [](QStringView t) { return t.isEmpty() || CsvCells::readDayCell(t).has_value(); }},
        {c.packSize, QStringLiteral("pack size"),
         [](QStringView t) { return t.isEmpty() || CsvCells::readNumberCell(t).has_value(); }},
    };
    return CsvImport::readsColumnsOff(row, typed);
}

// The items of a CSV file, row by row, each handed to `onItem` as it is read
// with the check whether its row reads columns off; a row with more cells
// than the header is left out, and noted in `result`.
void readCsvItems(QIODevice &device, JobControl *control, ImportResult &result,
                  const std::function<void(InventoryImportItem, const ColumnsOffCheck *)> &onItem)
{
    CsvImport::readRowsWithColumns<CsvColumns>(
        device, {u"name"}, missingHeaderMessage(), kReadNames, result, control,
        [&](const CsvColumns &c, const CsvRow &row, const CsvImport::RowContext &context) {
            InventoryImportItem item;
            item.source = row.line();
            item.fromCsv = true;
            item.fewerCells = context.fewerCells;
            const NumberConvention &numbers = context.numbers;
            const auto twoWays = [&](const char *field, const CsvColumn &column, QString value, QString other) {
                item.either.push_back({QString::fromLatin1(field), column.view(row)->toString(), std::move(value),
                                       std::move(other), CsvCells::whyTwoWays(numbers)});
            };
            const auto lessCommon = [&](const char *field, const CsvColumn &column, QString value) {
                item.either.push_back({QString::fromLatin1(field), column.view(row)->toString(), std::move(value),
                                       QString(), CsvCells::whyLessCommon(numbers)});
            };
            // A number cell, read by the file's convention.
            const auto number = [&](const CsvColumn &column, const char *field) -> std::optional<double> {
                const std::optional<CsvNumber> n = CsvImport::numberCell(
                    column, row, field, [&numbers](QStringView t) { return CsvCells::readNumberCell(t, numbers); },
                    item.unreadNumbers);
                if (!n)
                    return std::nullopt;
                if (n->other)
                    twoWays(field, column, CsvImport::numberText(n->value), CsvImport::numberText(*n->other));
                else if (n->lessCommonMark)
                    lessCommon(field, column, CsvImport::numberText(n->value));
                return n->value;
            };
            item.name = textOf(c.name.view(row)).value_or(QString());
            item.brand = textOf(c.brand.view(row));
            item.partNumber = textOf(c.partNumber.view(row));
            item.category = textOf(c.category.view(row)).value_or(QStringLiteral("other"));
            // A total wherever it stands, in a row with no other record text.
            const auto otherText = [&row](const CsvColumn &column) {
                const std::optional<QStringView> t = column.view(row);
                return t && !isBlank(*t) && !looksLikeTotal(*t);
            };
            item.noRecordText = !otherText(c.name) && !otherText(c.brand) && !otherText(c.partNumber)
                                && !otherText(c.supplier) && !otherText(c.notes);
            if (const std::optional<qsizetype> at = item.noRecordText ? CsvImport::totalCell(row) : std::nullopt) {
                item.totalRow = true;
                if (c.name.position(row) != at)
                    item.total = CsvImport::cellLabel(*context.written, *at) + QLatin1Char(' ')
                                 + quoted(CsvReader::trimSpaces(row.at(*at)).toString());
            }
            item.quantity = number(c.quantity, "quantity");
            item.unit = textOf(c.unit.view(row));
            item.currency = textOf(c.currency.view(row));
            if (item.currency)
                item.currencyCell = CsvCells::readCurrencyCell(*item.currency);
            // The price's sign is read beside the currency the row names.
            const QString &rowCurrency = item.currencyCell.code;
            const std::optional<CsvAmount> price = CsvImport::numberCell(
                c.unitPrice, row, "unit price",
                [&rowCurrency, &numbers](QStringView t) { return CsvCells::readAmountCell(t, rowCurrency, numbers); },
                item.unreadNumbers);
            if (price && !price->currency.isEmpty() && !rowCurrency.isEmpty() && rowCurrency != price->currency) {
                // As the price field refuses "£45.00" for an item in euros.
                item.otherCurrency.emplace(c.unitPrice.view(row)->toString(), price->currency);
            } else if (price) {
                item.unitPrice = price->value;
                item.priceText = c.unitPrice.view(row)->toString();
                item.priceCurrency = price->currency;
                if (price->namesSeveral)
                    item.priceOfSeveral = c.unitPrice.view(row)->toString();
                if (price->other)
                    twoWays("unit price", c.unitPrice, price->value.toString(), price->other->toString());
                else if (price->lessCommonMark)
                    lessCommon("unit price", c.unitPrice, price->value.toString());
            }
            item.purchaseDate = textOf(c.purchaseDate.view(row)).value_or(QString());
            item.dates = context.dates;
            item.supplier = textOf(c.supplier.view(row));
            item.notes = textOf(c.notes.view(row));
            item.packSize = number(c.packSize, "pack size");
            const ColumnsOffCheck columnsOff = [&c, &row] { return csvColumnsOff(c, row); };
            onItem(std::move(item), &columnsOff);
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
        return numberField(e.quantity, "quantity", [](const QString &t) { return CsvCells::readNumberText(t); });
    case Field::packSize:
        return numberField(e.packSize, "pack size", [](const QString &t) { return CsvCells::readNumberText(t); });
    case Field::unitPrice:
        return numberField(e.unitPrice, "unit price", [](const QString &t) { return CsvCells::readAmountText(t); });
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
    if (m_item.currency)
        m_item.currencyCell = CsvCells::readCurrencyCell(*m_item.currency);
    return deliver([this] { m_onItem(m_item); });
}

} // namespace

// ---- Items ------------------------------------------------------------------------

namespace {

// The sums of the prices of the rows above, and of their values (price
// times quantity), by which a row's price is known as their total.
struct PriceSums {
    SumsAbove prices, values;
};

// The item an import item becomes, belonging to no context yet, with the
// notes on it in `result` as `answer` treats a named row (NamedRow); none
// when it is left out: a named row under leaveOut, a total, one that reads
// columns off (`columnsOff`, for a CSV row), one the item editor would not
// save.
std::unique_ptr<InventoryItem> makeItem(const InventoryImportItem &e, ImportResult &result, ImportFallbacks answer,
                                        const ColumnsOffCheck *columnsOff, PriceSums &sums)
{
    const QString name = trimmedHorizontally(e.name);
    // Rows and items are named in notes by their place and, once known, their name.
    auto where = [&] {
        return (e.fromCsv ? QStringLiteral("Line %1") : QStringLiteral("Item %1")).arg(e.source)
            + (name.isEmpty() ? QString() : QStringLiteral(" (") + quoted(name) + QLatin1Char(')'));
    };
    NamedRow named;
    for (const auto &[field, text] : e.unreadNumbers) {
        const QString value = field == QLatin1String("quantity") ? QStringLiteral("1") : QStringLiteral("0");
        if (text.isEmpty())
            named.use(QStringLiteral("%1 is a number beyond range").arg(field), value);
        else
            named.use(QStringLiteral("%1 %2 is not a number").arg(field, quoted(text)), value);
    }
    CsvImport::nameTwoWays(named, e.either);
    if (e.otherCurrency)
        named.use(QStringLiteral("unit price %1 is in %2, not %3")
                      .arg(quoted(e.otherCurrency->first), e.otherCurrency->second, e.currencyCell.code),
                  QStringLiteral("0"));

    const std::optional<InventoryCategory> category = enumFromRawAnyCase<InventoryCategory>(e.category);
    if (!category && !e.category.isEmpty())
        named.use(QStringLiteral("category %1 is not known").arg(quoted(e.category)), QStringLiteral("Other"));

    std::optional<InventoryUnit> unit = e.unit ? enumFromRawAnyCase<InventoryUnit>(*e.unit) : std::nullopt;
    if (!unit && e.unit && !e.unit->isEmpty())
        named.use(QStringLiteral("unit %1 is not known").arg(quoted(*e.unit)), QStringLiteral("Piece"));

    // A currency cell that names no currency counts as an empty one. An
    // empty one takes the currency of the price's sign, else the vehicle's
    // as the item is stored.
    QString currency = e.priceCurrency.isEmpty() ? QStringLiteral("GBP") : e.priceCurrency;
    if (e.currency) {
        const QString written = trimmedHorizontally(*e.currency);
        const auto taken = [&e] { return e.priceCurrency.isEmpty() ? ImportNotes::vehicleCurrency() : e.priceCurrency; };
        currency = e.currencyCell.code.isEmpty() ? e.priceCurrency : e.currencyCell.code;
        if (e.currencyCell.namesSeveral)
            named.use(QStringLiteral("currency %1 names more than one currency").arg(quoted(written)), currency);
        else if (e.currencyCell.code.isEmpty() && !written.isEmpty())
            named.use(QStringLiteral("currency %1 is not a currency code").arg(quoted(written)), taken());
        else if (written.isEmpty() && e.priceCurrency.isEmpty())
            named.fill(QStringLiteral("currency is empty"), taken());
    }
    if (!e.priceOfSeveral.isEmpty())
        named.use(QStringLiteral("unit price %1 names more than one currency").arg(quoted(e.priceOfSeveral)),
                  e.priceCurrency);
    std::optional<QDateTime> purchased;
    QString dateProblem;
    if (e.dates) {
        std::vector<CsvImport::TwoWays> either;
        if (!e.purchaseDate.isEmpty())
            purchased = CsvImport::dateCell(e.purchaseDate, *e.dates, QStringLiteral("purchase date"), dateProblem,
                                            either);
        CsvImport::nameTwoWays(named, either);
    } else if (!(purchased = CsvCells::readDate(e.purchaseDate))) {
        dateProblem =
            QStringLiteral("purchase date %1 %2").arg(quoted(e.purchaseDate), CsvCells::dayProblem(e.purchaseDate));
    }
    if (!purchased && !e.purchaseDate.isEmpty())
        named.use(dateProblem, QStringLiteral("the time of the import"));

    // The currency the row names for its price, as the sums keep them apart.
    const QString &priceIn = e.currencyCell.code.isEmpty() ? e.priceCurrency : e.currencyCell.code;
    // The quantity as an exact number; a whole one (most are) without text.
    const double q = e.quantity.value_or(1.0);
    const std::optional<Decimal> quantity = !e.unitPrice ? std::nullopt
                                            : q == std::trunc(q) && std::abs(q) < 1e15
                                                ? std::optional<Decimal>(Decimal(static_cast<long long>(q)))
                                                : Decimal::fromDouble(q);
    const bool total = e.totalRow
                       || (e.noRecordText && e.unitPrice
                           && (sums.prices.isSum(*e.unitPrice, priceIn) || sums.values.isSum(*e.unitPrice, priceIn)));
    if (e.totalRow)
        named.leaveOut((e.total.isEmpty() ? QString() : e.total + QLatin1Char(' '))
                       + QStringLiteral("looks like a total of the rows above"));
    else if (total)
        named.leaveOut(QStringLiteral("unit price %1 is the sum of the rows above").arg(quoted(e.priceText)));

    double packSize = e.packSize.value_or(0.0);
    if (packSize < 0) {
        named.use(QStringLiteral("pack size below zero"), QStringLiteral("0"));
        packSize = 0;
    }

    auto item = std::make_unique<InventoryItem>(
        name, e.brand.value_or(QString()), e.partNumber.value_or(QString()),
        category.value_or(InventoryCategory::other), e.quantity.value_or(1.0), unit.value_or(InventoryUnit::piece),
        e.unitPrice.value_or(Decimal()), currency,
        purchased.value_or(Clock::now()), e.supplier.value_or(QString()), e.notes.value_or(QString()), 0.0,
        packSize);
    // What the editor would refuse to save, it refuses here too.
    const std::optional<DraftProblem> problem = InventoryItemDraft::forItem(*item).problem();
    if (columnsOff)
        CsvImport::nameRowShape(named, e.fewerCells, *columnsOff);
    // The rows above a row are those it may be the total of: every item the
    // file holds whatever the answer.
    if (total) {
        sums.prices.total();
        sums.values.total();
    } else if (!problem && !named.leftOutAnyway() && e.unitPrice) {
        sums.prices.add(*e.unitPrice, priceIn);
        if (quantity)
            sums.values.add(*e.unitPrice * *quantity, priceIn);
    }
    if (!named.isNamed() && !problem)
        return item; // most rows: nothing to note, and no name made for them
    if (!named.settle(result, where(), answer, problem ? problem->note : QString()))
        return nullptr;
    return item;
}

} // namespace

namespace {

// The items of a file, each made as soon as it is read and handed to `flush`
// with the others made so far.
ImportPipeline::Rest<InventoryItem> readItems(ImportFile &file, JobControl *control, ImportFallbacks answer,
                                              const ImportPipeline::Flush<InventoryItem> &flush)
{
    ImportPipeline::Rest<InventoryItem> pending;
    checkpoint(control, 0.05);
    QIODevice &device = *file.device;
    const double size = double(std::max<qint64>(1, device.size()));
    qsizetype read = 0;
    PriceSums sums;
    const auto each = [&](const InventoryImportItem &e, const ColumnsOffCheck *columnsOff) {
        if (control && ++read % 256 == 0)
            control->checkpoint(std::min(1.0, double(device.pos()) / size));
        if (std::unique_ptr<InventoryItem> item = makeItem(e, pending.result, answer, columnsOff, sums))
            pending.records.push_back(std::move(item));
        flush(pending.records, pending.result);
    };
    if (file.format == ImportFile::Format::json) {
        // Each item is made as soon as it ends.
        ItemsHandler handler([&each](const InventoryImportItem &e) { each(e, nullptr); });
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
    steps.read = [control](ImportFile &file, ImportFallbacks answer, const ImportPipeline::Flush<InventoryItem> &flush) {
        return readItems(file, control, answer, flush);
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
