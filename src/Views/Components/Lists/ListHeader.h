#pragma once

// The head of a record list: a row of figure cards above a bar of filters
// (captioned pickers, a search field, switches, buttons), each followed by a
// rule. The list hides it while there are no records. A bar with many
// filters flows onto a second row in a narrow window (setFlowing); a row bar
// gives the search field its free width.

#include "Models/EnumLabels.h"
#include "Platform/IconProvider.h"

#include <QComboBox>
#include <QWidget>

#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLayout;
class QLineEdit;

namespace dulvo {

class StatCard;

class ListHeader : public QWidget {
    Q_OBJECT
public:
    explicit ListHeader(QWidget *parent = nullptr);

    // Before anything is added to the bar: its items flow onto more rows when
    // the width runs out.
    void setFlowing();

    // A card in the figures row; the cards share its width.
    StatCard *addFigure(const QString &title);
    // A picker sized to its contents, after a muted caption that also names it.
    QComboBox *addPicker(const QString &caption);
    // "Search…", with a clear button; it takes the bar's free width.
    // A picker of every case of `E` by its label (and symbol, where the
    // enumeration has one), after an "all" entry when `allTitle` is given.
    // Each entry's data is the case's value, -1 for "all".
    template <class E>
    QComboBox *addPicker(const QString &caption, const QString &allTitle = QString())
    {
        QComboBox *combo = addPicker(caption);
        if (!allTitle.isEmpty())
            combo->addItem(allTitle, -1);
        for (E value : allCases<E>()) {
            if constexpr (requires { icon(value); })
                combo->addItem(IconProvider::icon(icon(value)), label(value), int(value));
            else
                combo->addItem(label(value), int(value));
        }
        return combo;
    }
    // The case a picker shows; nothing for "all".
    template <class E>
    static std::optional<E> picked(const QComboBox *combo)
    {
        const int value = combo->currentData().toInt();
        return value < 0 ? std::nullopt : std::optional<E>(E(value));
    }
    // Shows `value` (nothing: "all").
    template <class E>
    static void pick(QComboBox *combo, std::optional<E> value)
    {
        combo->setCurrentIndex(combo->findData(value ? int(*value) : -1));
    }
    QLineEdit *addSearchField();
    QCheckBox *addSwitch(const QString &text);
    void addToBar(QWidget *widget);
    // Free space in the bar: what follows sits at its trailing end.
    void addStretch();

private:
    void addToBar(QWidget *widget, int stretch);

    QHBoxLayout *m_figures;
    QWidget *m_barHost;
    QLayout *m_bar;
};

} // namespace dulvo
