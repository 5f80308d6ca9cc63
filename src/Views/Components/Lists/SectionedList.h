#pragma once

// A list of records grouped under section headers, for item views that draw
// their own rows: the model holds header entries (a symbol and a title) and
// record entries (the record; SectionedListPageOf and TypedRowDelegate hand
// it out as its type). The row delegate base draws the headers and each
// row's trailing action buttons, hit-tests the buttons and shows their tool
// tips; a feature's delegate only names a record's buttons and draws the
// rest of its row, with the painting helpers below.

#include "Models/RecordBase.h"
#include "Services/Common/Priority.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

class QPainter;
class QPalette;

namespace dulvo {

class SectionedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { HeaderRole = Qt::UserRole + 1 };

    struct Entry {
        bool header = false;
        QString symbol;           // header only
        QString title;            // header only
        Record *record = nullptr; // record rows only
        int section = 0;          // the section a record row belongs to
    };

    using QAbstractListModel::QAbstractListModel;

    // Appends a header and one row per record; nothing when `records` is empty.
    template <class T>
    static void appendSection(std::vector<Entry> &entries, const QString &symbol, const QString &title,
                              const std::vector<T *> &records, int section)
    {
        if (records.empty())
            return;
        entries.push_back({true, symbol, title, nullptr, section});
        for (T *record : records)
            entries.push_back({false, QString(), QString(), record, section});
    }

    // Puts `entries` in place of the rows held. With setTellsInSteps(), a
    // long list is told to the views a step of rows per event (from the
    // top), so that no view takes in a million rows in one event; the rows
    // not told yet are held, and any other change tells them first.
    void setEntries(std::vector<Entry> entries);
    void setTellsInSteps(bool on) { m_inSteps = on; }
    // Tells the views every row held (at once).
    void tellAll();
    // Takes `entries` in place of the rows held, telling the views only of
    // the rows that went, came or moved when they differ in one stretch (an
    // item edited, added or deleted), so that a view keeps its selection and
    // lays out no more than it must; otherwise as setEntries(). The rows of
    // `changed` (records whose values changed) are told as changed.
    void changeEntries(std::vector<Entry> entries, const std::vector<const Record *> &changed = {});
    // One row in or out, told to the views as such.
    void insertEntry(int row, Entry entry);
    void removeEntry(int row);
    // Every row held, also those not told to the views yet.
    const std::vector<Entry> &entries() const { return m_entries; }
    const Entry *entryAt(int row) const;
    Record *recordAt(int row) const;
    int rowOf(const Record *record) const;
    // Record rows only.
    int recordCount() const;

    // The records in list order, and the titles of the section headers, of
    // the rows told to the views.
    template <class T>
    std::vector<T *> records() const
    {
        std::vector<T *> out;
        for (std::size_t i = 0; i < m_told; ++i)
            if (!m_entries[i].header)
                out.push_back(static_cast<T *>(m_entries[i].record));
        return out;
    }
    QStringList sectionTitles() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void tellNextStep();
    // The next step at the next turn of the event loop, while rows are left
    // to tell and the list was not set again meanwhile.
    void tellNextStepLater();

    std::vector<Entry> m_entries;
    std::size_t m_told = 0; // the rows the views know of: the first of m_entries
    bool m_inSteps = false;
    quint64 m_generation = 0; // moves with each setEntries(), so that a step of an earlier list is dropped
};

// One small borderless symbol button at a row's trailing edge. `id` is what
// the delegate reports when it is clicked (the feature's action enum).
struct RowAction {
    QString symbol;
    QColor color;
    QString toolTip;
    bool enabled = true;
    int id = 0;
};

namespace rowpaint {

constexpr int headerHeight = 30;

// Any delegate's row: its background (selection, hover) drawn by the style
// for `option` (initialised, its text cleared); the row's text colours (the
// highlighted text colour on a selected row, secondary at 62 %); and the
// hairline under an unselected row from `left` to the inset right edge.
void paintBackground(QPainter *painter, const QStyleOptionViewItem &option);
struct RowInk {
    bool selected = false;
    QColor primary;
    QColor secondary;
};
RowInk rowInk(const QStyleOptionViewItem &option);
void paintHairline(QPainter *painter, const QStyleOptionViewItem &option, int left, int rightInset);
constexpr int actionSide = 22;
constexpr int actionSpacing = 4;

// Edit (a blue pencil) and Delete (a red trash can) buttons, reporting
// `editId` and `deleteId`.
RowAction editAction(int editId);
RowAction deleteAction(int deleteId);
// The buttons of an entry that is finished once (logged as done, bought):
// while it is open a green check with `finishTip` reporting `finishId`, then
// Edit and Delete.
std::vector<RowAction> finishEditDelete(bool finished, const QString &finishTip, int finishId, int editId,
                                        int deleteId);

// The buttons' boxes, right-aligned in `row` with a margin, vertically centred.
std::vector<QRect> actionRects(const QRect &row, std::size_t count);
// The action under `pos`, or -1.
int actionAt(const QRect &row, std::size_t count, const QPoint &pos);
void paintActions(QPainter *painter, const QRect &row, const std::vector<RowAction> &actions, qreal dpr);
// A header: the symbol and the title in the caption font, muted.
void paintHeader(QPainter *painter, const QRect &rect, const QString &symbol, const QString &title,
                 const QPalette &palette, const QFont &base, qreal dpr);

// Where a record row's parts go: the leading symbol, the text column and a
// right-aligned figures column of `figuresWidth` before the buttons.
struct RowLayout {
    QRect symbol;
    QRect text;
    QRect figures;
};
RowLayout rowLayout(const QRect &row, std::size_t actionCount, int figuresWidth);

// The leading symbol in the accent colour, or on a selected row (whose fill
// is the accent colour) in the selected text's colour.
void paintSymbol(QPainter *painter, const QRect &box, const QString &symbol, const QStyleOptionViewItem &option,
                 qreal dpr);

// A rounded badge around `text` (a tinted fill of `fillAlpha`, the text in
// `color`) with its left edge at `box.left()` and its top at `box.top()`.
// Returns its width.
int paintPill(QPainter *painter, const QPoint &topLeft, const QString &text, const QColor &color, qreal fillAlpha,
              const QFont &font);
// The width and height a pill of `text` takes.
QSize pillSize(const QString &text, const QFont &font);

// The two lines of a row's text column: an optional mark symbol, the title
// (elided, leaving room for an optional badge after it), then the caption,
// muted, below.
struct TitleLines {
    QString markSymbol;
    QColor markColor;
    QString title;
    QString badge;
    QColor badgeColor;
    QString caption;
};
void paintTitleLines(QPainter *painter, const QRect &text, const TitleLines &lines, const QPalette &palette,
                     const QFont &base, qreal dpr);
// The mark of a priority: an orange chevron for high, a red double
// exclamation for urgent, none otherwise.
void setPriorityMark(TitleLines &lines, PriorityMark mark);

// A right-aligned column of lines centred vertically in `rect`, two pixels
// apart; a pill line is drawn as a badge.
struct FigureLine {
    QString text;
    QFont font;
    QColor color;
    bool pill = false;
};
void paintFigures(QPainter *painter, const QRect &rect, const std::vector<FigureLine> &lines);

} // namespace rowpaint

// The delegate of a sectioned list: headers, the selection background, the
// trailing buttons with their clicks and tool tips. A click on a disabled
// button is swallowed.
class SectionedRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SectionedRowDelegate(int rowHeight, QObject *parent);

    int rowHeight() const { return m_rowHeight; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    void actionTriggered(dulvo::Record *record, int action);

protected:
    // A record's buttons, in order from the left.
    virtual std::vector<RowAction> actionsFor(const Record &record, const QPalette &palette) const = 0;
    // Draws a record's row over its background; the buttons are drawn after
    // it. `option` is initialised for the row.
    virtual void paintRecord(QPainter *painter, const QStyleOptionViewItem &option, const Record &record,
                             const std::vector<RowAction> &actions, qreal dpr) const = 0;

private:
    int m_rowHeight;
};

// The delegate of a sectioned list of records of type T: a feature's
// delegate names a record's buttons and draws the rest of its row.
template <class T>
class TypedRowDelegate : public SectionedRowDelegate {
public:
    using SectionedRowDelegate::SectionedRowDelegate;

protected:
    virtual std::vector<RowAction> actions(const T &record, const QPalette &palette) const = 0;
    virtual void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const T &record,
                          const std::vector<RowAction> &actions, qreal dpr) const = 0;

private:
    // The page that holds this delegate lists only records of type T.
    std::vector<RowAction> actionsFor(const Record &record, const QPalette &palette) const final
    {
        return actions(static_cast<const T &>(record), palette);
    }
    void paintRecord(QPainter *painter, const QStyleOptionViewItem &option, const Record &record,
                     const std::vector<RowAction> &actions, qreal dpr) const final
    {
        paintRow(painter, option, static_cast<const T &>(record), actions, dpr);
    }
};

} // namespace dulvo
