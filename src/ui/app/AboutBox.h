#pragma once

#include <QDialog>

// The About window: the icon, the name, the version the bundle carries, one line on what the
// application does, and the licences of the typeface and the icon set it ships with.
class AboutBox : public QDialog {
    Q_OBJECT

public:
    static constexpr int contentWidth = 300;

    explicit AboutBox(const QString& version, QWidget* parent = nullptr);

    [[nodiscard]] static QString versionLine(const QString& version);
    [[nodiscard]] static QString description();
    [[nodiscard]] static QString licences();

    // Opens the window, or brings it forward.
    void open() override;
};
