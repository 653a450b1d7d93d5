#include "runner/runner.h"

#include "method_channel/messenger.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // The app's start-up becomes the entry here once it exists; until then the window is empty.
    const kuvra::runner::AppEntry entry;
    return kuvra::runner::run(application, kuvra::Messenger::standard(), entry);
}
