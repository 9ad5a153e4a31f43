// A minimal Qt 6 window, the anchor for cold start and resident memory: one widget with one line
// of text, shown at once. With KIVU_FRAME_LOG=PATH it appends one line "<epoch-ms>" to PATH for
// every frame it paints, as the application does, so that both are timed the same way.

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPaintEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class Window : public QWidget {
public:
    explicit Window(QString frameLog)
        : m_frameLog(std::move(frameLog)) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (m_frameLog.isEmpty())
            return;
        QFile log(m_frameLog);
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n');
    }

private:
    QString m_frameLog;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Window window(qEnvironmentVariable("KIVU_FRAME_LOG"));
    window.setWindowTitle(QStringLiteral("Minimal window"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Kivu RFID Bridge")));
    window.resize(560, 360);
    window.show();
    return application.exec();
}
