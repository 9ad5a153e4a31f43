#pragma once

#include <QWidget>

// A one-pixel full-width separator line in the appearance's divider colour.
class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
