// The crash reporter with its timer step driven fast by the test (every 50 ms besides the 2-second timer), so
// that a count of unanswered heartbeats is reached in about a second. Started by the plug-in in place of
// crashdesk, with the same command line.
#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>

#include "CrashdeskClient.h"
#include "UIApp.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return RunReporter(argc, argv, [] {
        auto* step = new QTimer(QCoreApplication::instance());
        QObject::connect(step, &QTimer::timeout, [] { theApp.GetCrashdeskClient()->OnTimer(1); });
        step->start(50);
    });
}
