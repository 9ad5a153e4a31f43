/*
 * Runs AutostartEntry and DesktopStart against a throwaway config folder and checks the files,
 * modes and messages they leave behind. Before each data row init() points XDG_CONFIG_HOME at a
 * folder named after that row and clears the saved settings, so one row's entry or choice can't
 * decide the next. The earlier tests drive AutostartEntry alone: modes, refused folders, replacing
 * what is in place, and the Exec line. The last two build a BridgeModel on a FakeWorld, hand it to
 * DesktopStart together with Preferences, and read back the entry that results.
 */
#include "../model/FakeServices.h"
#include "model/BridgeModel.h"
#include "model/DesktopStart.h"
#include "model/Preferences.h"
#include "platform/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    // lstat looks at the path itself, so a symbolic link reports its own mode and not its
    // target's. The mask keeps the permission bits plus setuid, setgid and sticky. A path that
    // can't be read gives 0, which equals none of the modes expected here.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The umask in force for one test, put back after it.
class Umask {
public:
    // umask() sets the new mask and returns the one it replaces, so a single call both applies and
    // saves.
    explicit Umask(mode_t mask)
        : m_old(::umask(mask)) {}
    // Also runs when a failed check returns early from the test, so a mask of 000 can't leak into
    // later rows.
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

// The application's login entry: written only where nobody else can change it, owner-only
// whatever the umask, and on or off as "Start with the desktop" says.
class TestAutostartEntry : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_config;

    [[nodiscard]] QString autostart() const { return m_config + u"/autostart"_s; }

private Q_SLOTS:
    void init() {
        // The row "umask 000" gets "config-umask-000". Tests without data rows have an empty tag
        // and share "config-", which works because the first of them removes its entry before it
        // ends.
        m_config = m_home.filePath(
            u"config-%1"_s.arg(QString::fromUtf8(QTest::currentDataTag())).replace(u' ', u'-'));
        // The tests look for entries below m_config, so this must be set before AutostartEntry is
        // used.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
        QStandardPaths::setTestModeEnabled(true);
        // followsTheSwitch ends by storing a choice, which would otherwise count as the user's own
        // in the next row.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Kivu"_s, u"Kivu RFID Bridge"_s).clear();
    }

    void writtenOwnerOnlyWhateverTheUmask_data() {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 000") << 0;
        // The leading zero makes these octal, as the mode constants are.
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 077") << 077;
    }

    void writtenOwnerOnlyWhateverTheUmask() {
        QFETCH(int, mask);
        const Umask umask(static_cast<mode_t>(mask));
        const auto outcome = AutostartEntry::write(u"x.desktop"_s, "[Desktop Entry]\n");
        QVERIFY2(outcome.ok, qPrintable(outcome.problem));
        // The test makes neither folder itself. Under umask 000 a folder made with the default
        // 0777 would keep every bit and fail here, while 0700 has to be asked for.
        QCOMPARE(modeOf(m_config), mode_t(0700));
        QCOMPARE(modeOf(autostart()), mode_t(0700));
        QCOMPARE(modeOf(autostart() + u"/x.desktop"_s), mode_t(0600));
        QCOMPARE(AutostartEntry::read(u"x.desktop"_s), QByteArray("[Desktop Entry]\n"));
        // Hidden files are listed too, so a temporary file left beside the entry would show up.
        QCOMPARE(QDir(autostart()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"x.desktop"_s});
    }

    void untrustedFoldersAreRefused_data() {
        QTest::addColumn<QString>("folder"); // "config" or "autostart"
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("foreign"); // owned by another user
        QTest::addColumn<QString>("reason");
        QTest::newRow("autostart writable by others")
            << u"autostart"_s << 0777 << false << u"writable by others (mode 0777)"_s;
        QTest::newRow("autostart writable by its group")
            << u"autostart"_s << 0770 << false << u"writable by its group (mode 0770)"_s;
        // The sticky bit only limits deleting and renaming, so the folder is still refused, and
        // the message shows all four octal digits.
        QTest::newRow("sticky and writable by all")
            << u"autostart"_s << 01777 << false << u"writable by others (mode 1777)"_s;
        // The parent is judged as well as the autostart folder itself.
        QTest::newRow("config home writable by others")
            << u"config"_s << 0777 << false << u"writable by others (mode 0777)"_s;
        // Mode 0755 gives no write access to group or others, so ownership is the only ground left
        // for refusing.
        QTest::newRow("autostart of another user")
            << u"autostart"_s << 0755 << true << u"owned by uid 65534"_s;
    }

    void untrustedFoldersAreRefused() {
        QFETCH(QString, folder);
        QFETCH(int, mode);
        QFETCH(bool, foreign);
        QFETCH(QString, reason);
        if (foreign && ::getuid() != 0)
            QSKIP("only root can give a folder to another user");
        QVERIFY(QDir().mkpath(autostart()));
        const QString path = folder == u"config"_s ? m_config : autostart();
        // chmod ignores the umask, so the folder gets exactly the mode of the row, which mkpath
        // could not promise.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0);
        if (foreign)
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        const auto outcome = AutostartEntry::write(u"x.desktop"_s, "[Desktop Entry]\n");
        QVERIFY(!outcome.ok);
        // The message must open with the folder at fault: in the config home row that is m_config,
        // not the autostart folder below it.
        QVERIFY2(outcome.problem.startsWith(path + u" is "_s), qPrintable(outcome.problem));
        QVERIFY2(outcome.problem.contains(reason), qPrintable(outcome.problem));
        QVERIFY(!QFile::exists(autostart() + u"/x.desktop"_s));
    }

    void whatIsInPlaceIsReplacedNotFollowed() {
        // mkpath creates through the umask of whoever runs the test. Both folders are then set to
        // 0700 so that write() isn't refused because of them.
        QVERIFY(QDir().mkpath(autostart()));
        ::chmod(QFile::encodeName(m_config).constData(), 0700);
        ::chmod(QFile::encodeName(autostart()).constData(), 0700);
        const QString victim = m_home.filePath(u"victim"_s);
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("untouched");
        file.close();
        const QString entry = autostart() + u"/x.desktop"_s;
        // The link sits where the entry belongs. A write that followed it would replace the text
        // "untouched" in the other file.
        QVERIFY(QFile::link(victim, entry));
        QVERIFY(AutostartEntry::write(u"x.desktop"_s, "[Desktop Entry]\n").ok);
        QVERIFY(!QFileInfo(entry).isSymLink());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("untouched"));
        file.close();

        // The same text in a file others could change is written anew, owner-only.
        QVERIFY(::chmod(QFile::encodeName(entry).constData(), 0666) == 0);
        // The text is already right at this point, so comparing contents alone would leave the
        // mode at 0666.
        QVERIFY(AutostartEntry::write(u"x.desktop"_s, "[Desktop Entry]\n").ok);
        QCOMPARE(modeOf(entry), mode_t(0600));

        QVERIFY(AutostartEntry::remove(u"x.desktop"_s).ok);
        QVERIFY(!QFile::exists(entry));
        QVERIFY2(AutostartEntry::remove(u"x.desktop"_s).ok, "nothing to remove is no failure");
    }

    void execLines_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringList{u"/opt/kivu/app"_s, u"--hidden"_s}
                               << u"/opt/kivu/app --hidden"_s;
        QTest::newRow("spaces are quoted")
            << QStringList{u"/usr/lib/Kivu RFID Bridge.app/Contents/MacOS/Kivu RFID Bridge"_s, u"--hidden"_s}
            << u"\"/usr/lib/Kivu RFID Bridge.app/Contents/MacOS/Kivu RFID Bridge\" --hidden"_s;
        // Two rounds of escaping add up here. Quoting puts a backslash before the dollar sign, the
        // backslash and the double quote, then each backslash is doubled for the file. So the
        // dollar sign and the double quote get two each, the single backslash becomes four, and
        // the percent sign is doubled.
        QTest::newRow("field codes and escapes")
            << QStringList{u"/a/100%/$HOME\\\"x"_s} << u"\"/a/100%%/\\\\$HOME\\\\\\\\\\\\\"x\""_s;
    }

    void execLines() {
        QFETCH(QStringList, command);
        QFETCH(QString, exec);
        QCOMPARE(AutostartEntry::execLine(command.first(), command.mid(1)), std::optional<QString>(exec));
        // A line break can't be held in a one-line Exec value, so there is no result at all
        // instead of a cut or altered command.
        QCOMPARE(AutostartEntry::execLine(u"/a\nb"_s, {}), std::nullopt);
    }

    // On once signed in unless the user said otherwise, and the folder follows the switch.
    void followsTheSwitch_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("choice"); // "", "on" or "off"
        QTest::addColumn<bool>("on");
        QTest::newRow("not signed in: off") << false << QString() << false;
        QTest::newRow("signed in: on") << true << QString() << true;
        QTest::newRow("signed in, turned off") << true << u"off"_s << false;
        QTest::newRow("not signed in, turned on") << false << u"on"_s << true;
    }

    void followsTheSwitch() {
        QFETCH(bool, signedIn);
        QFETCH(QString, choice);
        QFETCH(bool, on);
        FakeWorld world;
        world.agent->state = {true, 42, true};
        if (signedIn)
            world.writeAccount();
        // The account is written before the model is built, because isOn() is read straight after
        // DesktopStart is constructed.
        BridgeModel model(world.services());
        Preferences preferences;
        // An empty choice leaves the preference unset, which is not the same as off: only then
        // does being signed in decide.
        if (!choice.isEmpty())
            preferences.setStartWithDesktop(choice == u"on"_s);
        const DesktopStart::Launch launch{u"/opt/Kivu RFID Bridge.app/Contents/MacOS/Kivu RFID Bridge"_s,
                                          u"app.kivu.RFIDBridge"_s, u"test.label"_s};
        DesktopStart start(&model, &preferences, launch);
        QCOMPARE(start.isOn(), on);
        const QString name = DesktopStart::entryName(launch.label);
        // The label becomes part of the file name, so copies started under different labels have
        // separate entries.
        QCOMPARE(name, u"kivu-rfid-bridge-test.label.desktop"_s);
        const auto text = AutostartEntry::read(name);
        QCOMPARE(text.has_value(), on);
        // The label travels through env because an Exec line has no other place for a variable.
        // The line breaks at both ends of the expected text make it match a whole line.
        if (on)
            QVERIFY2(
                text->contains("\nExec=/usr/bin/env KIVU_RFID_LABEL=test.label \"/opt/Kivu RFID Bridge.app/"
                               "Contents/MacOS/Kivu RFID Bridge\" --hidden\n"),
                text->constData());

        // Switched the other way, the folder follows at once, and the choice is kept.
        start.setOn(!on);
        QCOMPARE(AutostartEntry::read(name).has_value(), !on);
        // A new Preferences object has to find the choice in storage, not in the memory of the one
        // used above.
        QCOMPARE(Preferences().startWithDesktop(), std::optional<bool>(!on));
    }

    void nothingIsRemovedBeforeTheAccountIsKnown() {
        const DesktopStart::Launch launch{u"/opt/app"_s, u"app.kivu.RFIDBridge"_s, std::nullopt};
        QCOMPARE(DesktopStart::entryName(launch.label), u"kivu-rfid-bridge.desktop"_s);
        // This text has no Exec line, so finding one at the end proves the entry was rewritten and
        // not just left alone.
        QVERIFY(AutostartEntry::write(DesktopStart::entryName(launch.label), "[Desktop Entry]\n").ok);
        FakeWorld world;
        // Holding the probe back keeps the model undecided although an account exists, which must
        // not be taken for being signed out.
        world.agent->holdProbes = true;
        world.writeAccount();
        BridgeModel model(world.services());
        Preferences preferences;
        DesktopStart start(&model, &preferences, launch);
        QVERIFY2(AutostartEntry::read(DesktopStart::entryName(launch.label)),
                 "kept while the account is unknown");
        // The answer settles the account and the entry is refreshed. With no label there is no env
        // part, and a path without spaces stays unquoted.
        world.agent->answerProbe({true, 42, true});
        const auto text = AutostartEntry::read(DesktopStart::entryName(launch.label));
        QVERIFY(text && text->contains("Exec=/opt/app --hidden\n"));
    }
};

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "tst_autostartentry.moc"
