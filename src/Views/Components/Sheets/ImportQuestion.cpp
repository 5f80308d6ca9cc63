/*
 * Shows a warning with a heading, a scrolling list of notes and the answers that apply, and
 * records which one the user chose. NotesModel feeds the list, shortening a long note only when
 * its row is asked for. A click stores the answer before the dialog closes; askAboutImport listens
 * for that close and runs one of its two callbacks, depending on whether an answer is set.
 */
#include "Views/Components/Sheets/ImportQuestion.h"

#include <QAbstractListModel>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace dulvo {

namespace {

// The notes, one row each. A row shows at most kShownChars of its note (a
// note quotes cells, which may be of any length), so laying it out costs
// what a few lines do.
class NotesModel : public QAbstractListModel {
public:
    // Counted in UTF-16 units, without the ellipsis. A note of 2,500 units shows its first 2,000
    // and the mark; one of exactly 2,000 is shown whole.
    static constexpr qsizetype kShownChars = 2000;

    NotesModel(const TextList &notes, QObject *parent) : QAbstractListModel(parent), m_notes(notes) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Rows of a flat list have no children, hence 0 for a valid parent. Qt counts rows in int,
        // so a longer list is capped rather than wrapped to a negative count.
        return parent.isValid() ? 0 : int(std::min<qsizetype>(m_notes.size(), INT_MAX));
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        QString note = m_notes.at(index.row());
        if (note.size() > kShownChars) {
            qsizetype cut = kShownChars;
            // A cut between the halves of a surrogate pair would leave a broken character. If the
            // 2,000th unit is a high surrogate, the cut moves back to 1,999.
            if (note.at(cut - 1).isHighSurrogate())
                --cut;
            note.truncate(cut);
            note += QChar(0x2026);
        }
        return note;
    }

private:
    TextList m_notes;
};

} // namespace

ImportQuestion::ImportQuestion(QWidget *parent, const QString &heading, const TextList &notes,
                               ImportAnswers answers)
    : QDialog(parent), m_heading(new QLabel(heading, this)), m_notes(new QListView(this)),
      m_buttons(new QDialogButtonBox(this))
{
    setWindowTitle(tr("Import"));
    auto *icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    m_heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_heading->setMinimumWidth(fontMetrics().averageCharWidth() * 70);

    // Rows of any number and height, laid out a batch at a time.
    m_notes->setModel(new NotesModel(notes, m_notes));
    m_notes->setAccessibleName(tr("Rows and columns named"));
    m_notes->setWordWrap(true);
    m_notes->setTextElideMode(Qt::ElideNone);
    m_notes->setLayoutMode(QListView::Batched);
    m_notes->setBatchSize(200);
    m_notes->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_notes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_notes->setSelectionMode(QAbstractItemView::NoSelection);
    m_notes->setAlternatingRowColors(true);
    m_notes->setMinimumHeight(fontMetrics().lineSpacing() * 14);
    m_notes->setVisible(!notes.isEmpty());

    // Either pointer may be null: `anyway` offers only Import Anyway, `others` only Import the
    // Others, and any other value offers both.
    QPushButton *others = answers == ImportAnswers::anyway
                              ? nullptr
                              : m_buttons->addButton(tr("Import the Others"), QDialogButtonBox::AcceptRole);
    QPushButton *all = answers == ImportAnswers::others
                           ? nullptr
                           : m_buttons->addButton(answers == ImportAnswers::anyway ? tr("Import Anyway")
                                                                                  : tr("Import All"),
                                                  QDialogButtonBox::AcceptRole);
    m_cancel = m_buttons->addButton(QDialogButtonBox::Cancel);
    // With auto-default off, moving the focus to an import button does not make it the default in
    // place of Cancel.
    for (QPushButton *b : {others, all})
        if (b)
            b->setAutoDefault(false);
    m_cancel->setDefault(true);
    m_cancel->setFocus();
    // The answer is stored before done, because done emits finished and the handler in
    // askAboutImport reads it there. When `others` is null, no clicked button equals it, so the
    // single import button gives `store`.
    connect(m_buttons, &QDialogButtonBox::clicked, this, [this, others](QAbstractButton *b) {
        if (b != m_cancel)
            m_answer = b == others ? ImportFallbacks::leaveOut : ImportFallbacks::store;
        done(b == m_cancel ? QDialog::Rejected : QDialog::Accepted);
    });

    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(m_heading, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_notes, 1);
    layout->addWidget(m_buttons);
    setSizeGripEnabled(true);
    // At least 90 average characters wide; the height of 0 leaves the hinted height as it is.
    resize(sizeHint().expandedTo(QSize(fontMetrics().averageCharWidth() * 90, 0)));
}

QString ImportQuestion::text() const { return m_heading->text(); }

QList<QAbstractButton *> ImportQuestion::buttons() const { return m_buttons->buttons(); }

// open returns at once, so the outcome arrives only through the callbacks. Both are called without
// a check and must not be empty. The returned pointer is good only until the question closes.
ImportQuestion *askAboutImport(QWidget *parent, const QString &heading, const TextList &notes,
                               ImportAnswers answers, std::function<void(ImportFallbacks)> import,
                               std::function<void()> cancelled)
{
    auto *question = new ImportQuestion(parent, heading, notes, answers);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    QObject::connect(question, &QDialog::finished, question,
                     [question, import = std::move(import), cancelled = std::move(cancelled)] {
                         if (const std::optional<ImportFallbacks> answer = question->answer())
                             import(*answer);
                         else
                             cancelled();
                     });
    question->open();
    return question;
}

} // namespace dulvo
