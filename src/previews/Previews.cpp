/*
 * Draws the main window's content for each sample state and appearance, encodes it as PNG in
 * memory, writes it into a folder and prints its path. One instant taken at the start feeds both
 * the sample data and the view's clock, so the pictures of a run agree on the time. A picture that
 * can't be drawn or encoded is skipped, and its path is not printed.
 */
#include "Previews.h"

#include "InertServices.h"
#include "PreviewImage.h"
#include "SampleStates.h"
#include "model/BridgeModel.h"
#include "ui/views/ContentView.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

std::optional<QByteArray> encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

void write(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces the target on commit(). After a failed
    // open or a short write there is no commit, and an older picture at this path stays as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
}

void printPath(const QString& path) {
    std::fputs(QFile::encodeName(QDir::toNativeSeparators(path)).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

void Previews::render(const QString& folder) {
    const QDir dir(QDir::current().absoluteFilePath(folder));
    // Failing here is not reported: the writes below fail in turn and the paths still print.
    (void)QDir().mkpath(dir.absolutePath());

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const double nowSeconds = static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0;

    for (const SampleStates::State& state : SampleStates::all(now)) {
        BridgeModel model(inertServices(), state.preview);
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            ContentView view(&model);
            view.setAppearance(appearance);
            view.setLiveUpdates(false);
            // With the clock fixed, a scan stamped 95 seconds before now remains 95 seconds old,
            // however long the rendering takes.
            view.setClock([nowSeconds] { return nowSeconds; });
            const QImage image = PreviewImage::of(view, 2.0);
            const std::optional<QByteArray> png = image.isNull() ? std::nullopt : encodePng(image);
            if (!png)
                continue;
            const QString scheme =
                view.appearance() == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
            const QString path =
                dir.filePath(state.name + QLatin1Char('-') + scheme + QStringLiteral(".png"));
            write(path, *png);
            printPath(path);
        }
    }
}
