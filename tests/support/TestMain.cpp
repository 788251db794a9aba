// Entry of every test binary: an application object on the offscreen platform (unless the
// environment names another), then GoogleTest.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Window messages stay inside this test and the processes it starts, so test binaries
    // running side by side never answer each other's main windows.
    if (qEnvironmentVariableIsEmpty("KELVARA_WM_SESSION"))
        qputenv("KELVARA_WM_SESSION", QByteArray::number(QCoreApplication::applicationPid()));
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kelvara");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
