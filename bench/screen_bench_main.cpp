// The entry point of the benchmarks that draw screens: widgets need a QApplication before anything
// else, on the offscreen platform unless told otherwise, with the app's fonts, style and allocator.
#include "sync/allocator_setup.h"
#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"

#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char **argv)
{
    kuvra::setUpAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kuvra::registerAppFonts();
    QApplication::setStyle(new kuvra::AppStyle);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
