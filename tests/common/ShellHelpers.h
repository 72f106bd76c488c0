#pragma once

#include "ModalHelpers.h"
#include "controls/TerminalButton.h"
#include "shell/LogonVal.h"
#include "shell/PellamarMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

// Logs on through the main window's Log In button and the logon dialog, as an operator does.
inline void LogOnThroughWindow(TF_PellamarMain &window,
                               const QString &user = QStringLiteral("demo"),
                               const QString &password = QStringLiteral("demo"))
{
    OnDialog<TF_LogonVal>([user, password](TF_LogonVal *d) {
        d->edUserName->setText(user);
        d->edPassw->setText(password);
        QTest::mouseClick(d->LogonButton->CaptionLabel(), Qt::LeftButton);
    });
    QTest::mouseClick(window.tbLogout->CaptionLabel(), Qt::LeftButton);
}
