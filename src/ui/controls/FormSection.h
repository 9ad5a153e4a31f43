#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// One section of a grouped settings form: a header above a rounded box whose rows are divided
// by thin lines, and an optional dimmed footer below it.
class FormSection : public QWidget {
    Q_OBJECT

public:
    FormSection(const QString& header, const QString& footer, QWidget* parent = nullptr);

    // Adds a row at the bottom of the box.
    void addRow(QWidget* row);

    [[nodiscard]] QString footer() const { return m_footer; }

private:
    QString m_footer;
    QWidget* m_box;
    QVBoxLayout* m_rows;
    int m_rowCount = 0;
};
