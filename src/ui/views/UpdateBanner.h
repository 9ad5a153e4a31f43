#pragma once

#include <QWidget>

class WrappingLabel;
class QPushButton;

// The strip across the top of the window that says a newer copy of the application is on disk
// and offers to restart into it.
class UpdateBanner : public QWidget {
    Q_OBJECT

public:
    explicit UpdateBanner(QWidget* parent = nullptr);

    // The version exactly as the model holds it.
    void setVersion(const QString& version);

Q_SIGNALS:
    void relaunchRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WrappingLabel* m_text;
    QPushButton* m_relaunch;
};
