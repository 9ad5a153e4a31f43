#pragma once

#include "status/Rows.h"

#include <QWidget>

class Badge;
class QLabel;
class WrappingLabel;
class SymbolView;

// One line of the status list: a tone-coloured symbol, the title with its badge, and the detail
// text under them, wrapped onto as many lines as it needs.
class StatusRow : public QWidget {
    Q_OBJECT

public:
    StatusRow(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    void setRow(const Row& row);

private:
    SymbolView* m_icon;
    QLabel* m_title;
    Badge* m_badge;
    WrappingLabel* m_detail;
};
