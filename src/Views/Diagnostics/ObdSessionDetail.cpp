/*
 * Lays out the snapshot sheet once and then writes the session's values into the same widgets at
 * every refresh. The constructor makes the three row sections with empty labels and the boxes for
 * assessment, codes, raw log and notes, then calls refresh() for the first fill;
 * ModelContext::changed calls it again later. Rows are matched by position, so the row functions
 * that set the section sizes must also be the ones refresh() reads, in the same order. The
 * findings vary in number, so their rows are thrown away and made anew each time.
 */
#include "Views/Diagnostics/ObdSessionDetail.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/TextRules.h"
#include "Services/Diagnostics/DiagnosticAssessment.h"
#include "Services/Diagnostics/DiagnosticsTab.h"
#include "Services/Diagnostics/DiagnosticsText.h"
#include "Services/Diagnostics/ObdDisplayValues.h"
#include "Views/Diagnostics/AssessmentBadge.h"
#include "Views/Style/DiagnosticsStyle.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Views/Diagnostics/DiagnosticFormParts.h"

namespace dulvo {

using namespace viewstyle;
using namespace diagnosticform;

namespace {

// A finding at level ok keeps the normal text colour, leaving its dot as the only coloured part;
// the other levels colour the text as well.
QColor findingTextColor(DiagnosticAssessmentLevel level, const QPalette &pal)
{
    if (level == DiagnosticAssessmentLevel::ok)
        return primary(pal);
    return levelColor(level, pal);
}

// Works on a copy of the label's own palette and replaces only WindowText, so its other colours
// stay as they were.
void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// Refreshes come with every store change, most of which may not touch this text; an equal text is
// left alone so that a selection made in the label survives.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// One finding: a dot of its level's colour and its text.
QWidget *findingRow(const DiagnosticFinding &f, QWidget *parent)
{
    // The dot is painted by hand at 7 by 7 pixels. A new pixmap starts with undefined contents,
    // hence the transparent fill before the circle is drawn.
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *dot = new QLabel(row);
    QPixmap pm(7, 7);
    pm.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter pp(&pm);
        pp.setRenderHint(QPainter::Antialiasing);
        pp.setPen(Qt::NoPen);
        pp.setBrush(levelColor(f.level, parent->palette()));
        pp.drawEllipse(QRectF(0, 0, 7, 7));
    }
    dot->setPixmap(pm);
    dot->setAlignment(Qt::AlignTop);
    // Five pixels above the dot bring it down towards the middle of the first text line, where it
    // stays when the text wraps.
    dot->setContentsMargins(0, 5, 0, 0);
    auto *text = plain(f.text, row);
    // findingTexts() finds the text labels by this name, which the dot does not carry.
    text->setObjectName(QStringLiteral("findingText"));
    text->setWordWrap(true);
    setTextColour(text, findingTextColor(f.level, text->palette()));
    h->addWidget(dot, 0, Qt::AlignTop);
    h->addWidget(text, 1);
    return row;
}

} // namespace

// The session must not be null: its row functions and its context are read here without a check.
// The sheet keeps only the pointer and does not own the session.
ObdSessionDetail::ObdSessionDetail(OBDSession *session, QWidget *parent) : Sheet(parent), m_session(session)
{
    setWindowTitle(QStringLiteral("OBD Snapshot"));
    setPreferredSize(QSize(620, 720));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QWidget(this);
    auto *hh = new QHBoxLayout(header);
    hh->setContentsMargins(12, 12, 12, 12);
    const QFont titleFont = viewstyle::font(TextStyle::title2, QFont::DemiBold, font());
    auto *icon = new QLabel(header);
    icon->setPixmap(IconProvider::pixmap(QStringLiteral("cable.connector"), QFontMetrics(titleFont).height(),
                                         palette().color(QPalette::Highlight)));
    auto *title = plain(QStringLiteral("OBD Snapshot"), header);
    title->setFont(titleFont);
    auto *done = new QPushButton(QStringLiteral("Done"), header);
    // As the button's shortcut, Escape takes the same way out as a click and accepts the sheet,
    // instead of reaching QDialog's own reject.
    done->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    hh->addWidget(icon);
    hh->addWidget(title);
    hh->addStretch();
    hh->addWidget(done);
    outer->addWidget(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    outer->addWidget(line);

    // Only the part below the rule scrolls, so the title and Done stay in sight however long the
    // log is.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *v = new QVBoxLayout(content);
    v->setSpacing(16);
    v->setContentsMargins(12, 12, 12, 12);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // The row lists have a fixed length each; their texts are set by refresh().
    m_sections = {makeSection(QStringLiteral("Session"), obdCoreRows(*session).size(), content),
                  makeSection(QStringLiteral("Vehicle Identity"), obdVehicleRows(*session).size(), content),
                  makeSection(QStringLiteral("Decoded Data"), obdDataRows(*session).size(), content)};
    for (const Section &section : m_sections)
        v->addWidget(section.box);

    auto *assessBox = new QGroupBox(QStringLiteral("Assessment"), content);
    auto *av = new QVBoxLayout(assessBox);
    av->setSpacing(10);
    m_badge = new AssessmentBadge(assessBox);
    av->addWidget(m_badge, 0, Qt::AlignLeft);
    // The finding rows get a widget of their own, so refresh() can hide them together and
    // findingTexts() can search them without meeting the badge.
    m_findings = new QWidget(assessBox);
    m_findingRows = new QVBoxLayout(m_findings);
    m_findingRows->setContentsMargins(0, 0, 0, 0);
    m_findingRows->setSpacing(10);
    av->addWidget(m_findings);
    v->addWidget(assessBox);

    auto *codeBox = new QGroupBox(QStringLiteral("DTC Codes"), content);
    auto *cv = new QVBoxLayout(codeBox);
    m_codes = plain(QString(), codeBox);
    m_codes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cv->addWidget(m_codes);
    v->addWidget(codeBox);

    auto *rawBox = new QGroupBox(QStringLiteral("Raw Adapter Log"), content);
    auto *rv = new QVBoxLayout(rawBox);
    m_raw = new QPlainTextEdit(rawBox);
    m_raw->setReadOnly(true);
    m_raw->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_raw->setMinimumHeight(220);
    rv->addWidget(m_raw);
    v->addWidget(rawBox);

    m_notesBox = new QGroupBox(QStringLiteral("Notes"), content);
    auto *nv = new QVBoxLayout(m_notesBox);
    m_notes = plain(QString(), m_notesBox);
    m_notes->setWordWrap(true);
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    nv->addWidget(m_notes);
    v->addWidget(m_notesBox);
    v->addStretch();

    // A session without a context is still shown, but not brought up to date. Both this connection
    // and the first refresh come last because refresh() writes to the widgets made above.
    if (ModelContext *ctx = session->context())
        connect(ctx, &ModelContext::changed, this, &ObdSessionDetail::refresh);
    refresh();
}

// Makes `rowCount` pairs of empty labels and remembers them in display order. The widgets belong
// to their Qt parents, so the returned Section holds plain pointers and can be copied freely.
ObdSessionDetail::Section ObdSessionDetail::makeSection(const QString &title, std::size_t rowCount, QWidget *parent)
{
    Section section;
    section.box = new QGroupBox(title, parent);
    auto *v = new QVBoxLayout(section.box);
    v->setSpacing(0);
    for (std::size_t i = 0; i < rowCount; ++i) {
        auto *row = new QWidget(section.box);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        auto *label = plain(QString(), row);
        setTextColour(label, secondary(label->palette()));
        auto *value = plain(QString(), row);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        h->addWidget(label);
        h->addSpacing(16);
        h->addWidget(value, 1);
        v->addWidget(row);
        section.rows.emplace_back(label, value);
        // Rules go between rows, not after the last: three rows get two.
        if (i + 1 < rowCount) {
            auto *line = new QFrame(section.box);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setStyleSheet(QStringLiteral("color: %1;").arg(viewstyle::sheetColour(viewstyle::quietRule())));
            v->addWidget(line);
        }
    }
    return section;
}

// Brings every part in line with the session as it is now. Leaves at once when the session is
// gone, before any of its values are read.
void ObdSessionDetail::refresh()
{
    // During construction the sheet is not yet visible, so a session already deleted then leaves
    // it blank instead of closing it.
    if (!m_session || m_session->isDeleted()) {
        // Nothing left to show.
        if (isVisible())
            accept();
        return;
    }
    const OBDSession &session = *m_session;
    const std::array<DetailRows, 3> rows = {obdCoreRows(session), obdVehicleRows(session), obdDataRows(session)};
    // Both lengths are checked: rows beyond the labels made are not shown, and labels beyond the
    // rows keep their former text.
    for (std::size_t s = 0; s < rows.size(); ++s)
        for (std::size_t i = 0; i < rows[s].size() && i < m_sections[s].rows.size(); ++i) {
            setTextIfChanged(m_sections[s].rows[i].first, rows[s][i].first);
            setTextIfChanged(m_sections[s].rows[i].second, rows[s][i].second);
        }

    // Without a vehicle there is nothing to compare with, so the session is assessed with itself
    // as the only related one.
    const Vehicle *vehicle = session.vehicle();
    const std::vector<OBDSession *> related =
        vehicle ? sessionsNewestFirst(vehicle->obdSessions()) : std::vector<OBDSession *>{m_session};
    const DiagnosticAssessment a = DiagnosticAssessmentEngine::assessOBD(session, related);
    m_badge->setAssessment(a);
    // takeAt() hands over the layout item but not its widget, so both are deleted. Deleting at
    // once, not later, keeps old rows out of findingTexts().
    while (QLayoutItem *item = m_findingRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const DiagnosticFinding &f : a.findings)
        m_findingRows->addWidget(findingRow(f, m_findings));
    m_findings->setVisible(!a.findings.empty());

    // Codes are shown in the fixed font and in the colour of the whole assessment's level; the
    // text for no codes uses the sheet's font and the secondary colour.
    const QStringList codes = obdDisplayDTCCodes(session);
    setTextIfChanged(m_codes, codes.isEmpty() ? QStringLiteral("No stored DTCs") : codes.join(QStringLiteral(", ")));
    m_codes->setFont(codes.isEmpty() ? font() : QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setTextColour(m_codes, codes.isEmpty() ? secondary(palette()) : levelColor(a.level, palette()));

    const QString raw = session.rawLog().isEmpty() ? QStringLiteral("No raw adapter log saved.") : session.rawLog();
    if (m_raw->toPlainText() != raw)
        m_raw->setPlainText(raw);

    // Empty notes hide the whole box, title and all, rather than leave an empty frame.
    m_notesBox->setVisible(!session.notes().isEmpty());
    setTextIfChanged(m_notes, session.notes());
}

// Reads the texts back from the labels, not from the session, so it gives what is on screen. An
// unknown title gives an empty list.
std::vector<std::pair<QString, QString>> ObdSessionDetail::shownRows(const QString &title) const
{
    std::vector<std::pair<QString, QString>> out;
    for (const Section &section : m_sections)
        if (section.box->title() == title)
            for (const auto &[label, value] : section.rows)
                out.emplace_back(label->text(), value->text());
    return out;
}

// Searches below m_findings at any depth, as each text label sits inside its row widget.
QStringList ObdSessionDetail::findingTexts() const
{
    QStringList out;
    for (const QLabel *text : m_findings->findChildren<QLabel *>(QStringLiteral("findingText")))
        out << text->text();
    return out;
}

} // namespace dulvo
