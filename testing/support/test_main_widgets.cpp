#include <QApplication>

#include <gtest/gtest.h>

// The main of test binaries that drive real widgets. The offscreen platform is the default, so
// screen tests run headless; QT_QPA_PLATFORM still picks another (xcb under Xvfb).
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Web views in tests: shared GL contexts, set before the app exists as WebEngine needs.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
