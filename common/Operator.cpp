/*
 * Shows each message in a blocking QMessageBox; the three-argument form passes an empty
 * informative text to the four-argument one, which does the work.
 */
#include "common/Operator.h"

#include <QApplication>
#include <QMessageBox>

namespace qel {

void MessageBoxOperator::message(const QString& prompt, MessageIcon icon, const QString& title)
{
    message(prompt, icon, title, QString());
}

void MessageBoxOperator::message(
    const QString& prompt, MessageIcon icon, const QString& title, const QString& informativeText)
{
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = m_owner ? m_owner : QApplication::activeWindow();
    QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
        title, prompt, QMessageBox::Ok, parent);
    box.setInformativeText(informativeText);
    // Runs a nested event loop, so other events are still handled before this returns.
    box.exec();
}

} // namespace qel
