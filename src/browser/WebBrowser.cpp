/*
 * Hosts one page view on Qt WebEngine in a stacked layout, created by the first Navigate, or only
 * a text label when STAKORA_NO_BROWSER is 1. Navigate resets the retry state and starts a load.
 * loadingChanged records success, or on failure calls showOwnPage, which fills in the built-in
 * page and starts the single-shot timer whose timeout runs retry. m_settingOwnPage makes
 * loadingChanged skip the engine's reports about that built-in page, so they are not taken for the
 * real load.
 */
#include "WebBrowser.h"

#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QStackedLayout>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

Q_LOGGING_CATEGORY(lcBrowser, "stakora.browser")

static void InitBrowserPagesResource()
{
    // Registers the BrowserPages resource so showOwnPage can open its :/stakora page.
    Q_INIT_RESOURCE(BrowserPages);
}

TCppWebBrowser::TCppWebBrowser(QWidget *parent) : QWidget(parent)
{
    m_layout = new QStackedLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_retry.setSingleShot(true);
    m_retry.setInterval(DefaultRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &TCppWebBrowser::retry);
}

void TCppWebBrowser::SetRetryInterval(int milliseconds)
{
    // Zero or negative intervals become 1 ms.
    m_retry.setInterval(qMax(1, milliseconds));
}

void TCppWebBrowser::Navigate(const QString &url)
{
    m_url = url;
    ++m_count;
    // A retry pending for the previous address must not fire for this one.
    m_retry.stop();
    m_retries = 0;
    m_ownPage = false;
    m_loaded = false;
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
        connect(m_view->page(), &QWebEnginePage::loadingChanged, this,
                &TCppWebBrowser::loadingChanged);
    }
    const QUrl u = QUrl::fromUserInput(url);
    m_settingOwnPage = false;
    // Text with no scheme, or an invalid address, cannot be loaded, so the built-in page shows at
    // once.
    if (u.isValid() && !u.scheme().isEmpty())
        m_view->load(u);
    else
        showOwnPage(); // no address to ask: nothing will come
}

void TCppWebBrowser::loadingChanged(const QWebEngineLoadingInfo &info)
{
    // Reports that arrive while setHtml puts the built-in page in place are ignored; the first
    // report past LoadStarted ends that phase.
    if (m_settingOwnPage) {
        // the page of our own has been put in place
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            m_settingOwnPage = false;
        return;
    }
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_ownPage = false;
        m_loaded = true;
        m_retry.stop();
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        qCWarning(lcBrowser).noquote() << "page not loaded:" << info.url().toString()
                                       << info.errorCode() << info.errorString();
        m_loaded = false;
        // showOwnPage restarts the timer, so each failed retry schedules the next one until a load
        // succeeds.
        showOwnPage();
        emit PageFailed(m_url);
        break;
    default:
        break; // started, or stopped by a newer navigation
    }
}

void TCppWebBrowser::showOwnPage()
{
    InitBrowserPagesResource();
    QFile f(QStringLiteral(":/stakora/unreachable.html"));
    QString html = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll())
                                               : QStringLiteral("<html><body>{URL}</body></html>");
    html.replace(QLatin1String("{URL}"), m_url.toHtmlEscaped());
    // The interval is rounded up to whole seconds: 15000 ms gives 15 and 1500 ms gives 2.
    html.replace(QLatin1String("{SECONDS}"), QString::number((m_retry.interval() + 999) / 1000));
    m_ownHtml = html;
    m_ownPage = true;
    if (m_view) {
        m_settingOwnPage = true;
        // the page's own address makes its "try again" link ask for the page itself
        m_view->setHtml(html, QUrl::fromUserInput(m_url));
    }
    // With no address there is nothing to ask for again, so no retry is scheduled.
    if (!m_url.isEmpty())
        m_retry.start();
}

void TCppWebBrowser::retry()
{
    // Does nothing unless the built-in page is still showing.
    if (!m_view || !m_ownPage)
        return;
    ++m_retries;
    qCInfo(lcBrowser).noquote() << "asking again for" << m_url;
    // what the engine says from now on is about this load, even if the page of our own
    // never said it was in place
    m_settingOwnPage = false;
    m_view->load(QUrl::fromUserInput(m_url));
}
