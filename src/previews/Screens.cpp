/*
 * Draws a set of windows, sheets and alerts off screen, each in light and then dark, and returns
 * the pictures or saves them as PNG files. Each surface has a function that builds what it needs
 * and hands the widget to shoot() or, for the main window's content, to PreviewImage::of().
 * renderAll() takes one reference instant, adds the surfaces of DesktopScreens, to which it lends
 * shoot(), and keeps the results in memory. writeAll() therefore saves nothing until all of them
 * are drawn.
 */
#include "Screens.h"

#include "DesktopScreens.h"
#include "InertServices.h"
#include "PreviewImage.h"
#include "SampleStates.h"
#include "model/BridgeModel.h"
#include "model/DesktopStart.h"
#include "model/Preferences.h"
#include "platform/Platform.h"
#include "ui/app/AboutBox.h"
#include "ui/app/NotificationSettings.h"
#include "ui/app/SettingsWindow.h"
#include "ui/controls/Theme.h"
#include "ui/views/ContentView.h"
#include "ui/views/NoticeAlert.h"
#include "ui/views/SettingsView.h"
#include "ui/views/SignInSheet.h"
#include "ui/views/UpdateBanner.h"

#include <functional>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

// There is no space to break at, so the picture shows what a row does with a name wider than its
// line.
const QString longWord =
    QStringLiteral("lakeside_youth_club_robotics_workshop_term_two_saturday_mornings_group_b");

// A desktop whose default font is 18 points, at 96 dots per inch.
double largeTextScale() {
    QFont desktop;
    desktop.setPointSizeF(18);
    // At 96 dots per inch, 18 points are 18 × 96 / 72 = 24 pixels.
    return Theme::textScaleFor(desktop, 96);
}

// The type scale for as long as one picture takes.
class TextScale {
public:
    // The old scale is read before the new one is set, and the destructor puts it back. The scale
    // is shared by everything that uses Theme, so without that step later pictures would be drawn
    // at this scale too.
    explicit TextScale(double scale)
        : m_previous(Theme::textScale()) {
        Theme::setTextScale(scale);
    }
    ~TextScale() { Theme::setTextScale(m_previous); }
    // A copy would restore the scale a second time when it was destroyed, possibly over a newer
    // one.
    TextScale(const TextScale&) = delete;
    TextScale& operator=(const TextScale&) = delete;

private:
    double m_previous;
};

// A top-level surface drawn off screen in the given appearance, over the window background.
QImage shoot(QWidget& surface, Appearance appearance, double scale) {
    surface.setPalette(Theme(appearance).palette());
    // Has to be set before show(), which then polishes and lays out the widget as for a real
    // window but puts nothing on the screen.
    surface.setAttribute(Qt::WA_DontShowOnScreen);
    surface.show();
    // Delivers pending layout requests and other posted events without waiting for an event loop.
    // The size is read only afterwards because these events may still change it.
    QCoreApplication::sendPostedEvents();
    const QSize size = surface.size();
    // The image is measured in pixels: 380 points at a scale of 2.0 make 760.
    QImage image(QSize(static_cast<int>(std::lround(size.width() * scale)),
                       static_cast<int>(std::lround(size.height() * scale))),
                 QImage::Format_RGB32);
    // With this ratio set, render() works in points and still fills the larger image. It goes back
    // to 1.0 at the end, so that the finished picture counts as plain pixels.
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised pixels, so the fill has to cover them before the surface is
    // drawn on top.
    image.fill(Theme(appearance).windowBackground());
    surface.render(&image);
    surface.hide();
    image.setDevicePixelRatio(1.0);
    return image;
}

// The main window's content for a sample model, still, at the reference instant.
QImage shootContent(const BridgeModel::Preview& preview, double now, Appearance appearance, double scale) {
    // Declared before the view that points to it, so that it is destroyed after it. The other
    // functions here that make a model keep the same order.
    BridgeModel model(inertServices(), preview);
    ContentView view(&model);
    view.setAppearance(appearance);
    view.setLiveUpdates(false);
    view.setClock([now] { return now; });
    return PreviewImage::of(view, scale);
}

double seconds(const QDateTime& instant) {
    return static_cast<double>(instant.toMSecsSinceEpoch()) / 1000.0;
}

BridgeModel::Preview readyState(const QDateTime& now) {
    // Relies on the ready state being the first entry, not on its name.
    return SampleStates::all(now).first().preview;
}

BridgeModel::Preview longWordState(const QDateTime& now) {
    BridgeModel::Preview preview = readyState(now);
    // The status is written through without a check, which holds because withAccount() gives the
    // ready state one.
    preview.status->now =
        QList<Occurrence>{Occurrence{longWord, now.addSecs(-3600).toUTC().toString(Qt::ISODate),
                                     now.addSecs(5400).toUTC().toString(Qt::ISODate)}};
    // Seven times ten digits and "42" make a 72-digit badge number without a break. The scan's
    // flag is false here, where the ready state has true.
    preview.status->last_scan = LastScan{seconds(now) - 95, false,
                                         QStringLiteral("Unknown badge ") +
                                             QStringLiteral("0123456789").repeated(7) + QStringLiteral("42")};
    return preview;
}

// The Settings window as this desktop shows it: where the application has a desktop presence of
// its own, its notification preference is the last section.
QImage settingsWindow(const BridgeModel::Preview& preview, Appearance appearance, double scale) {
    BridgeModel model(inertServices(), preview);
    Preferences preferences;
    SettingsWindow window(&model);
    window.view()->setAppearance(appearance);
    // An empty launch writes no login entry: the picture only shows the switch.
    DesktopStart start(&model, &preferences, DesktopStart::Launch{});
    // False on macOS, where the picture therefore has no notification section.
    if (Platform::addsDesktopPresence()) {
        auto* notifications = new NotificationSettings(&preferences, &start);
        // It follows the desktop's appearance on its own; the picture chooses one.
        notifications->setPalette(Theme(appearance).palette());
        window.addSection(notifications);
    }
    return shoot(window, appearance, scale);
}

QImage settings(const QDateTime& now, Appearance appearance, double scale) {
    return settingsWindow(readyState(now), appearance, scale);
}

QImage settingsWithToken(const QDateTime& now, Appearance appearance, double scale) {
    // A copy of the ready state, so the two entries added below affect this picture alone.
    BridgeModel::Preview preview = readyState(now);
    preview.config.insert(QStringLiteral("KIVU_ACCESS_TOKEN"), QStringLiteral("kivu_sample_token"));
    preview.config.insert(QStringLiteral("KIVU_EQUIPMENT"), QStringLiteral("0"));
    return settingsWindow(preview, appearance, scale);
}

QImage signInSheet(const QDateTime&, Appearance appearance, double scale) {
    // The preview is empty and no sign-in has been started, unlike the sheet in
    // DesktopScreens.cpp, where signIn() runs first.
    BridgeModel model(inertServices(), BridgeModel::Preview{});
    SignInSheet sheet(&model);
    return shoot(sheet, appearance, scale);
}

QImage noticeAlert(const QDateTime&, Appearance appearance, double scale) {
    BridgeModel model(inertServices(), BridgeModel::Preview{});
    NoticeAlert alert(&model, nullptr);
    // The text combines long runs of words, a forced line break and an unbroken address, so one
    // picture shows how the alert wraps each of them.
    alert.setNotice(
        {QStringLiteral("Reader connected"),
         QStringLiteral("Door reader for The Lakeside Youth Club and Community Robotics "
                        "Workshop Association of the Greater Kisumu Region\nSigned in as "
                        "amani.wanjiru-mwangi.events-coordinator@lakeside-youth-club.example.org.")});
    return shoot(alert, appearance, scale);
}

QImage updateBanner(const QDateTime&, Appearance appearance, double scale) {
    // The banner is pictured inside a plain frame as wide as the main window's content. The
    // frame's layout has no margins, so the banner alone decides the height.
    QWidget frame;
    frame.setFont(Theme::font(TextStyle::body));
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* banner = new UpdateBanner(&frame);
    banner->setVersion(QStringLiteral("3.14.0-beta.27+build.20261216.lakeside.nightly.abcdef0123456789"));
    layout->addWidget(banner);
    const int width = ContentView::scaledContentWidth();
    // Measured only after the version is set, since a long version text can need more lines and so
    // more height.
    frame.setFixedSize(width, frame.heightForWidth(width));
    return shoot(frame, appearance, scale);
}

QImage longWordRow(const QDateTime& now, Appearance appearance, double scale) {
    return shootContent(longWordState(now), seconds(now), appearance, scale);
}

// The main window for a user whose desktop font is 18 points: the same window, every size grown.
QImage largeText(const QDateTime& now, Appearance appearance, double scale) {
    // A named object, because a temporary would restore the old scale at the end of this line. It
    // lives until the picture has been made, so the content width, the layout and the drawing all
    // use the large scale.
    const TextScale large(largeTextScale());
    return shootContent(readyState(now), seconds(now), appearance, scale);
}

QImage about(const QDateTime&, Appearance appearance, double scale) {
    // The version the build puts into the bundle; the tool itself runs outside one.
    AboutBox box(QStringLiteral(KIVU_PROJECT_VERSION));
    return shoot(box, appearance, scale);
}

struct Surface {
    QString name;
    // Points along each side edge that the surface keeps free of content.
    int margin;
    std::function<QImage(const QDateTime& now, Appearance appearance, double scale)> draw;
};

QList<Surface> surfaces() {
    // Margins are in points. The large-text entry multiplies the 24 of the long-word entry by its
    // text scale and drops the fraction: a factor of 1.3 would give 31.2 and so 31.
    return {
        {QStringLiteral("settings"), 20, settings},
        {QStringLiteral("settings-token"), 20, settingsWithToken},
        {QStringLiteral("sign-in-sheet"), 28, signInSheet},
        {QStringLiteral("notice-alert"), 20, noticeAlert},
        {QStringLiteral("update-banner"), 20, updateBanner},
        {QStringLiteral("long-word"), 24, longWordRow},
        {QStringLiteral("large-text"), static_cast<int>(24 * largeTextScale()), largeText},
        {QStringLiteral("about"), 20, about},
    };
}

} // namespace

QList<Screens::Shot> Screens::renderAll(double scale) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Shot> shots;
    QList<Surface> all = surfaces();
    // The draw functions of DesktopScreens take no instant, so each is wrapped in one that ignores
    // it; sample() there reads the current time itself. The wrapper holds a copy of the function
    // because the list looped over is a temporary that ends with the loop.
    for (const DesktopScreens::Surface& surface : DesktopScreens::surfaces(shoot))
        all.append({surface.name, surface.margin,
                    [draw = surface.draw](const QDateTime&, Appearance look, double atScale) {
                        return draw(look, atScale);
                    }});
    for (const Surface& surface : all) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const QString scheme =
                appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
            // The appearance becomes part of the name, as in "settings-light" and "settings-dark",
            // which keeps the two files of a surface apart in writeAll().
            shots.append({surface.name + QLatin1Char('-') + scheme, surface.draw(now, appearance, scale),
                          surface.margin});
        }
    }
    return shots;
}

void Screens::writeAll(const QString& folder) {
    // A relative folder is resolved against the current directory; an absolute one is taken as it
    // is.
    const QDir dir(QDir::current().absoluteFilePath(folder));
    (void)QDir().mkpath(dir.absolutePath());
    for (const Shot& shot : renderAll(2.0)) {
        const QString path = dir.absoluteFilePath(shot.name + QStringLiteral(".png"));
        // A failed save is reported on standard error and the loop goes on. The path is still
        // printed on standard output, so that list alone does not show which files were written.
        if (!shot.image.save(path, "PNG"))
            std::fprintf(stderr, "could not write %s\n", QFile::encodeName(path).constData());
        std::puts(QFile::encodeName(QDir::toNativeSeparators(path)).constData());
    }
}
