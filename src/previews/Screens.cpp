#include "Screens.h"

#include "DesktopScreens.h"
#include "InertServices.h"
#include "PreviewImage.h"
#include "SampleStates.h"
#include "model/BridgeModel.h"
#include "ui/app/AboutBox.h"
#include "ui/app/SettingsWindow.h"
#include "ui/controls/Theme.h"
#include "ui/views/ContentView.h"
#include "ui/views/NoticeAlert.h"
#include "ui/views/SettingsView.h"
#include "ui/views/SignInSheet.h"
#include "ui/views/UpdateBanner.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QString longWord =
    QStringLiteral("lakeside_youth_club_robotics_workshop_term_two_saturday_mornings_group_b");

// A top-level surface drawn off screen in the given appearance, over the window background.
QImage shoot(QWidget& surface, Appearance appearance, double scale) {
    surface.setPalette(Theme(appearance).palette());
    surface.setAttribute(Qt::WA_DontShowOnScreen);
    surface.show();
    QCoreApplication::sendPostedEvents();
    const QSize size = surface.size();
    QImage image(QSize(static_cast<int>(std::lround(size.width() * scale)),
                       static_cast<int>(std::lround(size.height() * scale))),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Theme(appearance).windowBackground());
    surface.render(&image);
    surface.hide();
    image.setDevicePixelRatio(1.0);
    return image;
}

BridgeModel::Preview longWordState(const QDateTime& now) {
    BridgeModel::Preview preview = SampleStates::all(now).first().preview;
    const double nowSeconds = static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0;
    preview.status->now =
        QList<Occurrence>{Occurrence{longWord, now.addSecs(-3600).toUTC().toString(Qt::ISODate),
                                     now.addSecs(5400).toUTC().toString(Qt::ISODate)}};
    preview.status->last_scan = LastScan{nowSeconds - 95, false,
                                         QStringLiteral("Unknown badge ") +
                                             QStringLiteral("0123456789").repeated(7) + QStringLiteral("42")};
    return preview;
}

struct Surface {
    QString name;
    int margin;
    std::function<QImage(Appearance, double)> draw;
};

QList<Surface> surfaces() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const double nowSeconds = static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0;
    return {
        {QStringLiteral("settings"), 20,
         [](Appearance appearance, double scale) {
             BridgeModel model(inertServices(),
                               SampleStates::all(QDateTime::currentDateTimeUtc()).first().preview);
             SettingsWindow window(&model);
             window.findChild<SettingsView*>()->setAppearance(appearance);
             return shoot(window, appearance, scale);
         }},
        {QStringLiteral("settings-token"), 20,
         [](Appearance appearance, double scale) {
             BridgeModel::Preview preview =
                 SampleStates::all(QDateTime::currentDateTimeUtc()).first().preview;
             preview.config.insert(QStringLiteral("KIVU_ACCESS_TOKEN"), QStringLiteral("kivu_sample_token"));
             preview.config.insert(QStringLiteral("KIVU_EQUIPMENT"), QStringLiteral("0"));
             BridgeModel model(inertServices(), preview);
             SettingsWindow window(&model);
             window.findChild<SettingsView*>()->setAppearance(appearance);
             return shoot(window, appearance, scale);
         }},
        {QStringLiteral("sign-in-sheet"), 28,
         [](Appearance appearance, double scale) {
             BridgeModel model(inertServices(), BridgeModel::Preview{});
             SignInSheet sheet(&model);
             return shoot(sheet, appearance, scale);
         }},
        {QStringLiteral("notice-alert"), 20,
         [](Appearance appearance, double scale) {
             BridgeModel model(inertServices(), BridgeModel::Preview{});
             NoticeAlert alert(&model, nullptr);
             alert.setNotice(
                 {QStringLiteral("Reader connected"),
                  QStringLiteral(
                      "Door reader for The Lakeside Youth Club and Community Robotics "
                      "Workshop Association of the Greater Kisumu Region\nSigned in as "
                      "amani.wanjiru-mwangi.events-coordinator@lakeside-youth-club.example.org.")});
             return shoot(alert, appearance, scale);
         }},
        {QStringLiteral("update-banner"), 20,
         [](Appearance appearance, double scale) {
             QWidget frame;
             frame.setFont(Theme::font(TextStyle::body));
             auto* layout = new QVBoxLayout(&frame);
             layout->setContentsMargins(0, 0, 0, 0);
             auto* banner = new UpdateBanner(&frame);
             banner->setVersion(
                 QStringLiteral("3.14.0-beta.27+build.20261216.lakeside.nightly.abcdef0123456789"));
             layout->addWidget(banner);
             frame.setFixedSize(ContentView::contentWidth, frame.heightForWidth(ContentView::contentWidth));
             return shoot(frame, appearance, scale);
         }},
        {QStringLiteral("long-word"), 24,
         [now, nowSeconds](Appearance appearance, double scale) {
             BridgeModel model(inertServices(), longWordState(now));
             ContentView view(&model);
             view.setAppearance(appearance);
             view.setLiveUpdates(false);
             view.setClock([nowSeconds] { return nowSeconds; });
             return PreviewImage::of(view, scale);
         }},
        {QStringLiteral("about"), 20,
         [](Appearance appearance, double scale) {
             // The version the build puts into the bundle; the tool itself runs outside one.
             AboutBox about(QStringLiteral(KIVU_PROJECT_VERSION));
             return shoot(about, appearance, scale);
         }},
    };
}

} // namespace

QList<Screens::Shot> Screens::renderAll(double scale) {
    QList<Shot> shots;
    QList<Surface> all = surfaces();
    for (const DesktopScreens::Surface& surface : DesktopScreens::surfaces(shoot))
        all.append({surface.name, surface.margin, surface.draw});
    for (const Surface& surface : all) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const QString scheme =
                appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
            shots.append(
                {surface.name + QLatin1Char('-') + scheme, surface.draw(appearance, scale), surface.margin});
        }
    }
    return shots;
}

void Screens::writeAll(const QString& folder) {
    const QDir dir(QDir::current().absoluteFilePath(folder));
    (void)QDir().mkpath(dir.absolutePath());
    for (const Shot& shot : renderAll(2.0)) {
        const QString path = dir.absoluteFilePath(shot.name + QStringLiteral(".png"));
        if (!shot.image.save(path, "PNG"))
            std::fprintf(stderr, "could not write %s\n", QFile::encodeName(path).constData());
        std::puts(QFile::encodeName(QDir::toNativeSeparators(path)).constData());
    }
}
