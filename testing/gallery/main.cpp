/*
 * Shows the gallery in a window, or with --screenshot saves it to a file and exits with 0 on
 * success and 1 when the file cannot be written.
 */
#include "gallery_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Every design token, text style, toast and shared control in both themes."));
    options.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save a picture to <file> and quit."),
                                        QStringLiteral("file"));
    options.addOption(screenshot);
    options.process(app);

    // Declared after app, so the widgets are destroyed before the QApplication they depend on.
    std::unique_ptr<QWidget> gallery(kuvra::buildGallery());
    gallery->resize(gallery->sizeHint());
    if (options.isSet(screenshot)) {
        gallery->show();
        // Lets the events queued by show run before the picture is taken, as no event loop runs on
        // this path.
        QApplication::processEvents();
        const QString file = options.value(screenshot);
        if (!gallery->grab().save(file)) {
            std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(file));
            return 1;
        }
        return 0;
    }
    gallery->show();
    return QApplication::exec();
}
