/*
 * Creates QApplication before the window, since Qt widgets need it, then runs the event loop.
 */
#include "app/frmMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QELSample"));
    qel::frmMain window(qel::Components::standard(), qel::Surroundings::standard());
    window.Form_Load();
    return QApplication::exec();
}
