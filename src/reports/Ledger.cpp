/*
 * Shows the terminal's ledger page from the server in an embedded browser inside a dialog. The
 * constructor builds a fixed-height top bar with two buttons above a browser panel that takes the
 * rest of the height. The first show loads the ledger address, and Main Menu loads that same
 * address again. The global F_Ledger is cleared on destruction only when it points at this
 * instance.
 */
#include "Ledger.h"

#include "config/Globals.h"
#include "browser/WebBrowser.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TF_Ledger *F_Ledger = nullptr;

TF_Ledger::TF_Ledger(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_Ledger"));
    setWindowTitle(QStringLiteral("Ledger"));
    resize(1000, 640);
    // Centres the dialog on the primary screen's available area. Without a primary screen it keeps
    // its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(48);
    Button1 = new QPushButton(QStringLiteral("Main Menu"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumSize(120, 34);
    BitBtn1 = new QPushButton(QStringLiteral("Close"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setMinimumSize(120, 34);
    auto *top = new QHBoxLayout(Panel1);
    top->setContentsMargins(8, 6, 8, 6);
    top->addWidget(Button1);
    top->addStretch(1);
    top->addWidget(BitBtn1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    WebBrow = new TCppWebBrowser(Panel2);
    WebBrow->setObjectName(QStringLiteral("WebBrow"));
    auto *browserLayout = new QVBoxLayout(Panel2);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    browserLayout->addWidget(WebBrow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    // Stretch factor 1 gives the browser panel all extra height, because Panel1 is fixed at 48
    // pixels.
    layout->addWidget(Panel2, 1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Close ends the dialog with result 2, so ShowModal returns 2.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(2); });
}

TF_Ledger::~TF_Ledger()
{
    // Clears the global only when it still points here, so a newer instance held by F_Ledger is
    // not lost.
    if (F_Ledger == this)
        F_Ledger = nullptr;
}

void TF_Ledger::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show, including after a hide, so the flag limits the initial
    // navigation to the first show.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

QString TF_Ledger::LedgerAddress() const
{
    // TerminalId is read at call time, so it must be set before the first show. With the default
    // "0" the address ends in "?terminalid=0".
    return Text(325) + QStringLiteral("?terminalid=") + TerminalId;
}

void TF_Ledger::FormShow()
{
    WebBrow->Navigate(LedgerAddress());
}

void TF_Ledger::Button1Click()
{
    // Navigates back to the ledger address, whatever page the browser has moved to since.
    WebBrow->Navigate(LedgerAddress());
}
