/*
 * Records each address and a count of navigations, then shows the address in a stacked layout.
 * When the no-browser environment variable is 1 it goes into a centred, word-wrapped label;
 * otherwise a web view loads it. Each widget is created only on the first navigation that needs
 * it.
 */
#include "WebBrowser.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QStackedLayout>
#include <QUrl>
#include <QWebEngineView>

Q_LOGGING_CATEGORY(lcBrowser, "stakora.browser")

TCppWebBrowser::TCppWebBrowser(QWidget *parent) : QWidget(parent)
{
    m_layout = new QStackedLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void TCppWebBrowser::Navigate(const QString &url)
{
    m_url = url;
    ++m_count;
    qCInfo(lcBrowser).noquote() << "navigate" << url;
    if (qEnvironmentVariableIntValue("STAKORA_NO_BROWSER") == 1) {
        if (!m_label) {
            m_label = new QLabel(this);
            m_label->setAlignment(Qt::AlignCenter);
            m_label->setWordWrap(true);
            m_layout->addWidget(m_label);
        }
        m_label->setText(url);
        return;
    }
    if (!m_view) {
        m_view = new QWebEngineView(this);
        m_layout->addWidget(m_view);
    }
    // fromUserInput gives a bare host name a scheme. An address that is still invalid or has no
    // scheme gets an empty page rather than a failed load.
    const QUrl u = QUrl::fromUserInput(url);
    if (u.isValid() && !u.scheme().isEmpty())
        m_view->load(u);
    else
        m_view->setHtml(QStringLiteral("<html><body></body></html>"));
}
