/*
 * Renders the preview pictures off screen and checks the printed paths, the image files and the
 * sample states behind them. initTestCase renders once into a scratch folder, and the tests that
 * follow read those files and the printed lines it saved. Tests of other folders, or of rendering
 * again, call renderPrinting() themselves. Light and dark pictures are compared through edge maps,
 * so colours drop out and only shapes count. The final tests skip the pictures and check the
 * SampleStates values and the rows a BridgeModel derives from them.
 */
#include "model/BridgeModel.h"
#include "previews/InertServices.h"
#include "previews/Previews.h"
#include "previews/SampleStates.h"
#include "ui/controls/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

// Lets the data columns of sampleStatesShowEveryVerdict carry these types through QVariant.
Q_DECLARE_METATYPE(Tone)
Q_DECLARE_METATYPE(QList<Tone>)

namespace {

QStringList texts(std::initializer_list<const char*> items) {
    QStringList result;
    for (const char* item : items)
        result << QString::fromUtf8(item);
    return result;
}

// The order matters: expectedPaths() builds its list from this one, and the printed lines must
// match it position by position.
const QStringList fileNames = {
    QStringLiteral("ready-light.png"),      QStringLiteral("ready-dark.png"),
    QStringLiteral("waiting-light.png"),    QStringLiteral("waiting-dark.png"),
    QStringLiteral("attention-light.png"),  QStringLiteral("attention-dark.png"),
    QStringLiteral("signed-out-light.png"), QStringLiteral("signed-out-dark.png"),
    QStringLiteral("not-set-up-light.png"), QStringLiteral("not-set-up-dark.png"),
};

// Runs the renderer with standard output caught in a file, and returns what it printed.
QStringList renderPrinting(const QString& folder) {
    QTemporaryDir scratch;
    const QByteArray capture = QFile::encodeName(scratch.filePath(QStringLiteral("stdout")));
    // Text already waiting in the buffer, such as QTest's own output, must go out first or it
    // would land in the capture file.
    std::fflush(stdout);
    // A second descriptor for the real output, the only way back once dup2 has replaced the
    // standard one.
    const int saved = dup(STDOUT_FILENO);
    FILE* file = std::fopen(capture.constData(), "w");
    // Redirecting the descriptor instead of a stream catches the output whichever way the renderer
    // prints.
    dup2(fileno(file), STDOUT_FILENO);
    Previews::render(folder);
    // Flushed before the real output returns. Otherwise lines still in the buffer would go to the
    // terminal and be missing from the capture.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(file);

    QFile printed(QString::fromLocal8Bit(capture));
    if (!printed.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLocal8Bit(printed.readAll());
    // The marker can't equal any list of paths, so a missing final line break fails the
    // comparison. Empty output ends up here too.
    if (!text.endsWith(QLatin1Char('\n')))
        return {QStringLiteral("<output does not end with a line break>")};
    // The last line break is dropped before splitting, so "a\nb\n" gives two entries and not a
    // third, empty one.
    return text.chopped(1).split(QLatin1Char('\n'));
}

// A relative folder would be resolved against the current directory at the time of this call, so
// callers pass absolute paths.
QStringList expectedPaths(const QString& folder) {
    QStringList paths;
    for (const QString& name : fileNames)
        paths << QDir(folder).absoluteFilePath(name);
    return paths;
}

// Where the picture has an edge, whatever its colours: a step of more than a faint tint between
// neighbouring pixels in any channel.
QImage edges(const QImage& image) {
    // RGB32 stores one 32-bit value per pixel, which the casts to QRgb below depend on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // One byte per pixel, so a scan line can be indexed directly by x.
    QImage map(rgb.size(), QImage::Format_Grayscale8);
    map.fill(0);
    // The largest difference in a single channel. Taking the size without its sign makes dark on
    // light and light on dark count alike.
    const auto step = [](QRgb a, QRgb b) {
        return std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
    };
    // Each pixel is compared with its right and lower neighbours. The last row and column lack one
    // of them and keep the 0 from fill().
    for (int y = 0; y + 1 < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const auto* below = reinterpret_cast<const QRgb*>(rgb.constScanLine(y + 1));
        uchar* out = map.scanLine(y);
        // A difference of 12 is still no edge, 13 is one.
        for (int x = 0; x + 1 < rgb.width(); ++x)
            out[x] = std::max(step(line[x], line[x + 1]), step(line[x], below[x])) > 12 ? 255 : 0;
    }
    return map;
}

// Edge pixels of `a` with no edge of `b` at or next to the same place.
qint64 unmatchedEdges(const QImage& a, const QImage& b) {
    qint64 unmatched = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!a.constScanLine(y)[x])
                continue;
            bool found = false;
            // Searches the 3 by 3 block around the pixel and stops at the first hit. An edge
            // shifted by one pixel still matches, one shifted by two does not.
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int bx = x + dx;
                    const int by = y + dy;
                    // The bounds come first, because at x = 0 the search would otherwise read
                    // before the start of the line.
                    found =
                        bx >= 0 && by >= 0 && bx < b.width() && by < b.height() && b.constScanLine(by)[bx];
                }
            // Adds one for each edge pixel without a partner. The count runs one way only, so
            // callers need a second call with the images swapped to find edges that only b has.
            unmatched += !found;
        }
    }
    return unmatched;
}

qint64 edgeCount(const QImage& map) {
    qint64 count = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            count += map.constScanLine(y)[x] != 0;
    return count;
}

} // namespace

// QTest runs the slots in the order they are declared, and they share the folder rendered by
// initTestCase. A test that changes a file there has to leave it rendered again for those after
// it.
class TestPreviews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_folder = m_scratch.filePath(QStringLiteral("previews"));
        m_printed = renderPrinting(m_folder);
    }

    void printsTenPathsInOrder() { QCOMPARE(m_printed, expectedPaths(m_folder)); }

    void writesTenImagesTwoPixelsPerPoint() {
        // Catches files beyond the expected ones, which the loop over fileNames would not notice.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files, QDir::Name).size(), 10);
        for (const QString& name : fileNames) {
            QImage image(QDir(m_folder).filePath(name));
            QVERIFY2(!image.isNull(), qPrintable(name));
            // At two pixels per point, 1120 pixels are 560 points, and any whole number of points
            // gives an even height.
            QCOMPARE(image.width(), 1120);
            QVERIFY(image.height() > 600);
            QCOMPARE(image.height() % 2, 0);
        }
    }

    void onlyTheReadyStateHasALastTap() {
        // The last-tap block adds height; the other signed-in states are otherwise alike.
        const int ready = QImage(QDir(m_folder).filePath(QStringLiteral("ready-light.png"))).height();
        const int waiting = QImage(QDir(m_folder).filePath(QStringLiteral("waiting-light.png"))).height();
        // 40 points are 80 pixels, so the ready picture must be more than 80 pixels taller than
        // the waiting one.
        QVERIFY(ready > waiting + 2 * 40);
    }

    void lightAndDarkDifferOnlyInColour_data() {
        QTest::addColumn<QString>("state");
        for (const char* state : {"ready", "waiting", "attention", "signed-out", "not-set-up"})
            QTest::newRow(state) << QString::fromLatin1(state);
    }

    void lightAndDarkDifferOnlyInColour() {
        QFETCH(QString, state);
        const QImage light(QDir(m_folder).filePath(state + QStringLiteral("-light.png")));
        const QImage dark(QDir(m_folder).filePath(state + QStringLiteral("-dark.png")));
        // The edge maps are compared by position, which only means something for pictures of equal
        // size.
        QCOMPARE(light.size(), dark.size());
        QVERIFY(light != dark);
        // Light and dark backgrounds.
        QCOMPARE(light.pixelColor(0, 0), Theme(Appearance::light).windowBackground());
        QCOMPARE(dark.pixelColor(0, 0), Theme(Appearance::dark).windowBackground());

        // The same shapes in the same places: the edges of one are the edges of the other, give or
        // take a pixel of anti-aliasing.
        const QImage lightEdges = edges(light);
        const QImage darkEdges = edges(dark);
        const qint64 lightCount = edgeCount(lightEdges);
        const qint64 darkCount = edgeCount(darkEdges);
        // Keeps the comparison from resting on an almost empty picture, where a handful of edges
        // would decide the outcome.
        QVERIFY(lightCount > 10000);
        const qint64 lightOnly = unmatchedEdges(lightEdges, darkEdges);
        const qint64 darkOnly = unmatchedEdges(darkEdges, lightEdges);
        const QString counts = QStringLiteral("%1 of %2 light edges and %3 of %4 dark edges unmatched")
                                   .arg(lightOnly)
                                   .arg(lightCount)
                                   .arg(darkOnly)
                                   .arg(darkCount);
        // Less than one percent may be unmatched in either direction. Of 20000 edges, 199 pass and
        // 200 fail, since 200 * 100 is not below 20000. Multiplying avoids the rounding of an
        // integer division.
        QVERIFY2(lightOnly * 100 < lightCount && darkOnly * 100 < darkCount, qPrintable(counts));
    }

    void renderingAgainOverwrites() {
        const QString stale = QDir(m_folder).filePath(QStringLiteral("ready-dark.png"));
        {
            // The inner block closes the file, so the stale bytes are on disk before the renderer
            // writes there.
            QFile file(stale);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("stale");
        }
        QCOMPARE(renderPrinting(m_folder), expectedPaths(m_folder));
        // The stale text can't be loaded as an image and would give width 0, so 1120 means that
        // the file was really replaced.
        QCOMPARE(QImage(stale).width(), 1120);
        QCOMPARE(QDir(m_folder).entryList(QDir::Files).size(), 10);
    }

    void createsMissingParents() {
        const QString nested = m_scratch.filePath(QStringLiteral("a/b/c"));
        QCOMPARE(renderPrinting(nested), expectedPaths(nested));
        QCOMPARE(QDir(nested).entryList(QDir::Files).size(), 10);
    }

    void relativeFolderPrintsFullPaths() {
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_scratch.path()));
        const QStringList printed = renderPrinting(QStringLiteral("relative"));
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave later tests in the scratch folder.
        QDir::setCurrent(previous);
        QCOMPARE(printed, expectedPaths(m_scratch.filePath(QStringLiteral("relative"))));
    }

    void unwritableFolderStillPrintsEveryPath() {
        // Under a regular file no folder can be made, whoever runs the test.
        const QString blocker = m_scratch.filePath(QStringLiteral("blocker"));
        {
            // Opening for writing is enough to create the empty file.
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString folder = blocker + QStringLiteral("/previews");
        // The paths are printed whether or not the pictures could be saved.
        QCOMPARE(renderPrinting(folder), expectedPaths(folder));
        QVERIFY(!QFileInfo::exists(folder));
        // The blocker must still be an empty file, neither written to nor replaced by a folder.
        QCOMPARE(QFileInfo(blocker).size(), 0);
    }

    void sampleStatesShowEveryVerdict_data() {
        // The position in the list from SampleStates::all(). The name column guards it, so
        // reordered states fail there before their rows are compared.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("badges"); // bridge, reader, event, account, overall
        QTest::addColumn<QList<Tone>>("tones");
        QTest::newRow("ready") << 0 << "ready"
                               << texts({"Running", "Connected", "Live", "Signed in", "Ready"})
                               << QList<Tone>{Tone::good, Tone::good, Tone::good, Tone::good, Tone::good};
        QTest::newRow("waiting") << 1 << "waiting"
                                 << texts({"Running", "Connected", "Up next", "Signed in",
                                           "Ready, waiting for an event"})
                                 << QList<Tone>{Tone::good, Tone::good, Tone::waiting, Tone::good,
                                                Tone::waiting};
        QTest::newRow("attention") << 2 << "attention"
                                   << texts({"Running", "Not connected", "Can't load events", "Signed in",
                                             "Needs attention"})
                                   << QList<Tone>{Tone::good, Tone::bad, Tone::bad, Tone::good, Tone::bad};
        // Signed out counts as bad, while the reader and the event are merely unknown. Below, a
        // bridge that was never set up is neutral in all five rows.
        QTest::newRow("signed-out")
            << 3 << "signed-out" << texts({"Signed out", "Unknown", "Unknown", "Signed out", "Needs sign-in"})
            << QList<Tone>{Tone::bad, Tone::neutral, Tone::neutral, Tone::bad, Tone::bad};
        QTest::newRow("not-set-up")
            << 4 << "not-set-up" << texts({"Not set up", "Unknown", "Unknown", "Not signed in", "Not set up"})
            << QList<Tone>{Tone::neutral, Tone::neutral, Tone::neutral, Tone::neutral, Tone::neutral};
    }

    void sampleStatesShowEveryVerdict() {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QStringList, badges);
        QFETCH(QList<Tone>, tones);
        const QList<SampleStates::State> states = SampleStates::all(QDateTime::currentDateTimeUtc());
        QCOMPARE(states.size(), 5);
        QCOMPARE(states[index].name, name);
        // The vector owns the model and keeps it until the test object goes. It stores pointers,
        // so growing it doesn't move a model, and the reference stays valid.
        const BridgeModel& model =
            *m_models.emplace_back(std::make_unique<BridgeModel>(inertServices(), states[index].preview));
        // The same order as in the badges and tones columns, which are matched by index.
        const QList<Row> rows = {model.bridgeRow(), model.readerRow(), model.eventRow(), model.accountRow(),
                                 model.overall()};
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].badge, badges[i]);
            QCOMPARE(rows[i].tone, tones[i]);
        }
    }

    void sampleTexts() {
        // A fixed time with a fraction of a second shows which sample values keep the fraction and
        // which drop it.
        const QDateTime now =
            QDateTime::fromString(QStringLiteral("2030-06-05T12:00:00.250Z"), Qt::ISODateWithMs);
        const QList<SampleStates::State> states = SampleStates::all(now);
        const BridgeStatus& ready = *states[0].preview.status;
        const Occurrence& live = ready.now->first();
        // The live event starts one hour before now and ends 90 minutes after it, in whole
        // seconds: the 250 ms are gone.
        QCOMPARE(live.start, QStringLiteral("2030-06-05T11:00:00Z"));
        QCOMPARE(live.end, QStringLiteral("2030-06-05T13:30:00Z"));
        QVERIFY(live.label.contains(QStringLiteral(" \u00b7 ")));
        // 1906891200 is 12:00:00 UTC on that day in seconds since 1970. The tap lies 95 seconds
        // earlier, at 11:58:25, and keeps the quarter second.
        QCOMPARE(ready.last_scan->at, 1'906'891'200.25 - 95);
        QVERIFY(ready.last_scan->ok);
        QVERIFY(ready.last_scan->message.endsWith(QStringLiteral(" checked in \u2014 ") + live.label));
        // The next event begins 25 hours after now, on the following day, and lasts one hour.
        const Occurrence& next = *states[1].preview.status->next;
        QCOMPARE(next.start, QStringLiteral("2030-06-06T13:00:00Z"));
        QCOMPARE(next.end, QStringLiteral("2030-06-06T14:00:00Z"));
        QCOMPARE(states[0].preview.account->target(),
                 QStringLiteral("Door reader for ") + *states[0].preview.account->organization_name);
        // The account names no event, and the target text above is formed from the organization's
        // name.
        QVERIFY(!states[0].preview.account->event_name);
        // Only the first four states have a status to look into. The fifth, not set up, is checked
        // below to have none.
        for (const SampleStates::State& state : states.mid(0, 4)) {
            // The process id appears both in the status and in the preview itself, and the two
            // must agree.
            QCOMPARE(state.preview.status->pid, std::optional<qint64>(4242));
            QCOMPARE(state.preview.pid, std::optional<qint64>(4242));
            QVERIFY(state.preview.loaded);
            QVERIFY(!state.preview.status->updated_at);
        }
        QVERIFY(!states[4].preview.status && !states[4].preview.account && !states[4].preview.loaded &&
                !states[4].preview.pid);
    }

private:
    QTemporaryDir m_scratch;
    QString m_folder;
    QStringList m_printed;
    std::vector<std::unique_ptr<BridgeModel>> m_models;
};

// Written out instead of using a QTest macro, because the environment must be set before
// QApplication reads it.
int main(int argc, char** argv) {
    // Exactly as the program's preview path: no display at all.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A fixed font resolution and scale factor keep the sizes the same on every machine, which the
    // exact width of 1120 depends on.
    qputenv("QT_FONT_DPI", "96");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    TestPreviews test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_previews.moc"
