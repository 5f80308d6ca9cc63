#include "Views/Diagnostics/ObdSessionDetail.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/IconProvider.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/TextRules.h"
#include "Services/Diagnostics/DiagnosticAssessment.h"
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

#include <cmath>
#include "Views/Diagnostics/DiagnosticFormParts.h"

#include <cmath>

namespace dulvo {

using namespace viewstyle;
using namespace diagnosticform;

namespace {

QGroupBox *detailSection(const QString &title, const DetailRows &rows, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *v = new QVBoxLayout(box);
    v->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto *row = new QWidget(box);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        auto *l = plain(rows[i].first, row);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, secondary(pal));
        l->setPalette(pal);
        auto *value = plain(rows[i].second, row);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        h->addWidget(l);
        h->addSpacing(16);
        h->addWidget(value, 1);
        v->addWidget(row);
        if (i + 1 < rows.size()) {
            auto *line = new QFrame(box);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
            v->addWidget(line);
        }
    }
    return box;
}

QColor findingTextColor(DiagnosticAssessmentLevel level, const QPalette &pal)
{
    if (level == DiagnosticAssessmentLevel::ok)
        return primary(pal);
    return levelColor(level, pal);
}

} // namespace

ObdSessionDetail::ObdSessionDetail(OBDSession *session, std::vector<OBDSession *> related, QWidget *parent)
    : Sheet(parent)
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

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *v = new QVBoxLayout(content);
    v->setSpacing(16);
    v->setContentsMargins(12, 12, 12, 12);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    v->addWidget(detailSection(QStringLiteral("Session"), obdCoreRows(*session), content));
    v->addWidget(detailSection(QStringLiteral("Vehicle Identity"), obdVehicleRows(*session), content));
    v->addWidget(detailSection(QStringLiteral("Decoded Data"), obdDataRows(*session), content));

    const DiagnosticAssessment a = DiagnosticAssessmentEngine::assessOBD(*session, related);
    auto *assessBox = new QGroupBox(QStringLiteral("Assessment"), content);
    auto *av = new QVBoxLayout(assessBox);
    av->setSpacing(10);
    auto *badge = new AssessmentBadge(assessBox);
    badge->setAssessment(a);
    av->addWidget(badge, 0, Qt::AlignLeft);
    if (a.level != DiagnosticAssessmentLevel::unknown || !a.findings.empty()) {
        for (const DiagnosticFinding &f : a.findings) {
            auto *row = new QWidget(assessBox);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            auto *dot = new QLabel(row);
            QPixmap pm(7, 7);
            pm.fill(Qt::transparent);
            {
                QPainter pp(&pm);
                pp.setRenderHint(QPainter::Antialiasing);
                pp.setPen(Qt::NoPen);
                pp.setBrush(levelColor(f.level, palette()));
                pp.drawEllipse(QRectF(0, 0, 7, 7));
            }
            dot->setPixmap(pm);
            dot->setAlignment(Qt::AlignTop);
            dot->setContentsMargins(0, 5, 0, 0);
            auto *text = plain(f.text, row);
            text->setWordWrap(true);
            QPalette pal = text->palette();
            pal.setColor(QPalette::WindowText, findingTextColor(f.level, pal));
            text->setPalette(pal);
            h->addWidget(dot, 0, Qt::AlignTop);
            h->addWidget(text, 1);
            av->addWidget(row);
        }
    }
    v->addWidget(assessBox);

    const QStringList codes = obdDisplayDTCCodes(*session);
    auto *codeBox = new QGroupBox(QStringLiteral("DTC Codes"), content);
    auto *cv = new QVBoxLayout(codeBox);
    auto *codeText = plain(codes.isEmpty() ? QStringLiteral("No stored DTCs") : codes.join(QStringLiteral(", ")), codeBox);
    codeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!codes.isEmpty())
        codeText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette cp = codeText->palette();
    cp.setColor(QPalette::WindowText, codes.isEmpty() ? secondary(cp) : levelColor(a.level, cp));
    codeText->setPalette(cp);
    cv->addWidget(codeText);
    v->addWidget(codeBox);

    auto *rawBox = new QGroupBox(QStringLiteral("Raw Adapter Log"), content);
    auto *rv = new QVBoxLayout(rawBox);
    auto *raw = new QPlainTextEdit(rawBox);
    raw->setPlainText(session->rawLog().isEmpty() ? QStringLiteral("No raw adapter log saved.") : session->rawLog());
    raw->setReadOnly(true);
    raw->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    raw->setMinimumHeight(220);
    rv->addWidget(raw);
    v->addWidget(rawBox);

    if (!session->notes().isEmpty()) {
        auto *notesBox = new QGroupBox(QStringLiteral("Notes"), content);
        auto *nv = new QVBoxLayout(notesBox);
        auto *notes = plain(session->notes(), notesBox);
        notes->setWordWrap(true);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        nv->addWidget(notes);
        v->addWidget(notesBox);
    }
    v->addStretch();
}

} // namespace dulvo
