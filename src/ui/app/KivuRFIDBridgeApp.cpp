#include "KivuRFIDBridgeApp.h"

#include "AboutBox.h"
#include "FirstFrame.h"
#include "FrameLog.h"
#include "LazyStandardIcons.h"
#include "MainWindow.h"
#include "Menus.h"
#include "MoveToAppsPrompt.h"
#include "SettingsWindow.h"
#include "SingleInstance.h"
#include "StallLog.h"
#include "model/BridgeModel.h"
#include "model/DesktopStart.h"
#include "model/RowsLog.h"
#include "platform/Platform.h"
#include "ui/app/DesktopPresence.h"
#include "ui/controls/Theme.h"
#include "ui/controls/UiResources.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

KivuRFIDBridgeApp::KivuRFIDBridgeApp(Services services, Presence presence, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_model(std::make_unique<BridgeModel>(m_services))
    , m_mainWindow(std::make_unique<MainWindow>(m_model.get())) {
    // The model, its timer and its supervision of the agent outlive the window.
    QApplication::setQuitOnLastWindowClosed(false);
    useApplicationFont();
    Menus::install(m_mainWindow.get(), m_model.get(), *m_services.desktop,
                   {[this] { showAbout(); }, [this] { openSettings(); }, [this] { reopen(); },
                    [] {
                        QCoreApplication::quit();
                    }});
    if (!Platform::addsDesktopPresence())
        return;
    // Its reading of the preferences, its login entry and its questions to the desktop's bus
    // were a tenth of the time to the first frame, which needs none of them.
    if (presence == Presence::afterFirstFrame)
        FirstFrame::then(m_mainWindow.get(), [this] { addDesktopPresence(); });
    else
        addDesktopPresence();
}

void KivuRFIDBridgeApp::addDesktopPresence() {
    const auto quit = [] {
        QCoreApplication::quit();
    };
    m_presence = std::make_unique<DesktopPresence>(
        m_model.get(), m_services,
        TrayIcon::Actions{[this] { reopen(); }, [this] { openSettings(); }, [this] { showAbout(); }, quit});
    if (m_settingsWindow)
        m_presence->addSettingsTo(m_settingsWindow.get());
}

KivuRFIDBridgeApp::~KivuRFIDBridgeApp() = default;

void KivuRFIDBridgeApp::reopen() {
    m_mainWindow->open();
}

void KivuRFIDBridgeApp::showWhenReady() {
    // The first frame shows what the model has read, never a state it has not: the window
    // appears once the first job probe has answered or given up.
    if (m_model->hasRefreshed()) {
        reopen();
        return;
    }
    connect(m_model.get(), &BridgeModel::firstRefreshDone, this, &KivuRFIDBridgeApp::reopen,
            Qt::SingleShotConnection);
}

SettingsWindow* KivuRFIDBridgeApp::settingsWindow() {
    if (!m_settingsWindow) {
        m_settingsWindow = std::make_unique<SettingsWindow>(m_model.get());
        if (m_presence)
            m_presence->addSettingsTo(m_settingsWindow.get());
    }
    return m_settingsWindow.get();
}

void KivuRFIDBridgeApp::openSettings() {
    settingsWindow()->open(m_mainWindow.get());
}

void KivuRFIDBridgeApp::showAbout() {
    if (!m_about)
        m_about = std::make_unique<AboutBox>(m_model->version());
    m_about->open();
}

void KivuRFIDBridgeApp::useApplicationFont() {
    // Every widget the application shows, menus, tooltips and dialogs included, is set in Inter;
    // nothing falls back to the desktop's font. Setting the default clears the desktop's
    // per-class fonts too.
    const QFont font = Theme::font(TextStyle::body);
    QApplication::setFont(font);
    QToolTip::setFont(font);
}

void KivuRFIDBridgeApp::followDesktopTextSize() {
    // Read before the application's own font replaces the desktop's.
    const QScreen* screen = QGuiApplication::primaryScreen();
    Theme::setTextScale(
        Theme::textScaleFor(QGuiApplication::font(), screen ? screen->logicalDotsPerInchY() : 96.0));
}

void KivuRFIDBridgeApp::useApplicationIcon(const QString& bundlePath) {
    // The bundle's own icon when it has one, else the copy built into the program.
    ensureUiResources();
    const QString bundled = bundlePath + QStringLiteral("/Contents/Resources/AppIcon.svg");
    QApplication::setWindowIcon(QIcon(QFile::exists(bundled) ? bundled : QStringLiteral(":/AppIcon.svg")));
}

int KivuRFIDBridgeApp::exec(int argc, char** argv, const std::function<void()>& connected) {
    QApplication application(argc, argv);
    if (connected)
        connected();
    QApplication::setStyle(new LazyStandardIcons(QApplication::style()));
    QApplication::setApplicationName(QStringLiteral("Kivu RFID Bridge"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kivu RFID Bridge"));
    QApplication::setDesktopFileName(QStringLiteral(KIVU_DESKTOP_ID));
    followDesktopTextSize();
    Services services = Services::live();
    useApplicationIcon(services.desktop->bundlePath());

    SingleInstance instance(SingleInstance::defaultPlace());
    // A copy that answers, or that holds the place but is too busy to answer, keeps it.
    if (instance.takePlaceOrHandOver() != SingleInstance::Answer::nobody)
        return 0;

    // Started by the desktop at login: the tray and the notices are its presence until asked.
    const bool hidden = QCoreApplication::arguments().contains(QLatin1String(DesktopStart::hiddenOption));
    KivuRFIDBridgeApp app(std::move(services), hidden ? Presence::withTheWindow : Presence::afterFirstFrame);
    // What drills and benchmarks may ask to see: the rows over time, and the frames drawn.
    RowsLog::fromEnvironment(app.model(), &app);
    FrameLog::fromEnvironment(app.mainWindow());
    StallLog::fromEnvironment(&app);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &app, &KivuRFIDBridgeApp::reopen);
    if (!hidden)
        app.showWhenReady();
    // At the end of launching, as a Mac application's delegate would.
    QTimer::singleShot(0, &app, [&app, &instance] {
        // The installed copy must find the place free when it starts.
        MoveToAppsPrompt::runIfNeeded(app.m_services.desktop->bundlePath(), app.mainWindow(),
                                      [&instance] { instance.close(); });
    });
    return QApplication::exec();
}
