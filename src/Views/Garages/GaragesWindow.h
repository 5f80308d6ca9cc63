#pragma once

// The garages book: the owner's trusted workshops, shared by all vehicles.
// Lists AppSettings::garages() in stored order, adds a garage at the end,
// edits one in place and deletes one at once (no confirmation), each through
// AppSettings, which stores the whole list. Records that name a garage keep
// only its identifier and are never touched here.

#include <QPointer>
#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QStackedWidget;

namespace dulvo {

class AppSettings;
class GarageDetailView;
struct Garage;

class GaragesWindow : public QWidget {
    Q_OBJECT
public:
    explicit GaragesWindow(AppSettings &settings, QWidget *parent = nullptr);

    // Opens the editor on a new garage, or on the stored garage `index`.
    void addGarage();
    void editGarage(int index);
    // Removes the stored garage `index` at once.
    void deleteGarage(int index);

    // The open editor sheet, if any.
    GarageDetailView *editor() const;
    bool showsEmptyState() const;
    QListWidget *list() const { return m_list; }

private:
    QWidget *buildHeader();
    QWidget *buildEmptyState();
    void rebuild();
    void openEditor(const Garage &garage, bool isNew);
    void showContextMenu(const QPoint &pos);

    AppSettings &m_settings;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_emptyState = nullptr;
    QListWidget *m_list = nullptr;
    QPointer<GarageDetailView> m_editor;
};

} // namespace dulvo
