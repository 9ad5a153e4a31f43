#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

class QSvgRenderer;

// The application icon, stretched to whatever frame the container gives it. It comes from the
// bundle's "AppIcon" resource and falls back to the application's own icon when that is missing
// or unreadable.
class Logo : public QWidget {
    Q_OBJECT

public:
    explicit Logo(QWidget* parent = nullptr);
    ~Logo() override;

    // The bundle's Contents/Resources folder of the running executable.
    [[nodiscard]] static QString bundleResources();

    // Looks the icon up again in another folder; the default is bundleResources().
    void setResourcesFolder(const QString& folder);

    // Where the shown icon came from: a file in the resources folder, or empty for the
    // application's own icon.
    [[nodiscard]] QString source() const { return m_source; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load(const QString& folder);

    QString m_source;
    std::unique_ptr<QSvgRenderer> m_svg;
    QImage m_image;
};
