#pragma once

// The sheet that adds an OBD snapshot: its figures typed or decoded from a
// pasted adapter log. It holds a draft; Save commits it as one unit of work,
// and a failed save is reported and keeps the sheet open with what was typed.

#include "Services/Diagnostics/ObdSnapshotDraft.h"

#include "Views/Components/Sheets/Sheet.h"

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace dulvo {

class AutoAdvanceDateField;
class ErrorReporter;
class FormFooter;
class IntegerField;
class NumberTextField;
class ModelContext;
class Vehicle;

class ObdSnapshotForm : public Sheet {
    Q_OBJECT
public:
    ObdSnapshotForm(ModelContext &ctx, ErrorReporter &errors, Vehicle *vehicle, QWidget *parent = nullptr);

    ObdSnapshotDraft draft() const;
    QPushButton *saveButton() const { return m_save; }
    QLineEdit *field(const QString &label) const;
    QPlainTextEdit *rawLogEditor() const { return m_rawLog; }
    QLabel *logSummary() const { return m_logSummary; }
    void save();

signals:
    // The pasted log was decoded (off the keystroke path).
    void logDecoded();

private:
    // Lays out the fields and shows the draft the sheet opened with.
    void build();
    // Decodes the pasted log on Qt's global pool, not a WorkerThread: the
    // sheet never waits for a decode, a later one makes it stale, and what
    // comes after the sheet has gone is dropped (docs/architecture.md names
    // it).
    void scheduleDecode();
    void showDecoded(quint64 generation, const QString &summary);

    ModelContext &m_ctx;
    ErrorReporter &m_errors;
    Vehicle *m_vehicle;
    AutoAdvanceDateField *m_date = nullptr;
    IntegerField *m_mileage = nullptr;
    QComboBox *m_adapter = nullptr;
    QComboBox *m_connection = nullptr;
    std::vector<std::pair<QString, QLineEdit *>> m_fields;
    std::vector<std::pair<QString, NumberTextField *>> m_liveValues;
    QPlainTextEdit *m_rawLog = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QLabel *m_logSummary = nullptr;
    QPushButton *m_save = nullptr;
    FormFooter *m_footer = nullptr;
    QTimer *m_decodeTimer = nullptr;
    quint64 m_generation = 0;
};

} // namespace dulvo
