#pragma once

// The About window's content: a fixed dark card with the app icon, the name,
// a tagline, the version and build, two figures from the user's store, what
// DULVO offers, what it is built with, the credits and a copyright line.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace dulvo {

class ModelContainer;
class ModelContext;

class AboutView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 680;

    explicit AboutView(QWidget *parent = nullptr);

    // The store whose figures are shown; without one both figures read 0.
    void setContainer(ModelContainer *container);
    ModelContainer *container() const { return m_container; }

    // "Version 1.0.0 · build 1" (falls back to 0.1.0 and 1).
    static QString versionLine();
    // Maintenance records, fuel entries, inventory items and compliance
    // records; a count that fails counts 0.
    static qint64 totalRecords(ModelContext &context);
    // The platform components this build really uses, with their versions.
    static QStringList builtWithRows();

    QString vehiclesTrackedText() const;
    QString recordsCollectedText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refreshFigures();

    ModelContainer *m_container = nullptr;
    QPointer<ModelContext> m_context;
    QLabel *m_vehicles = nullptr;
    QLabel *m_records = nullptr;
};

} // namespace dulvo
