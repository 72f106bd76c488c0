#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QStackedLayout;
class QWebEngineView;
class QWebEngineLoadingInfo;
class QLabel;

// The embedded web browser of the screens (TCppWebBrowser) on Qt WebEngine. The engine is
// created on the first Navigate, so a form that never shows a page does not start it.
// With STAKORA_NO_BROWSER=1 (tests that do not look at pages) the address is only shown
// as text.
//
// A page the server does not give (no connection, no answer, an error) is never left to
// the engine's own error page: the terminal shows a page of its own, built into the
// program, that says the bookmaker's server cannot be reached, and asks for the page again
// every RetryIntervalMs until it comes.
class TCppWebBrowser : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DefaultRetryMs = 15000;

    explicit TCppWebBrowser(QWidget *parent = nullptr);
    void Navigate(const QString &url);
    QString LastUrl() const { return m_url; }
    int NavigateCount() const { return m_count; }

    // The terminal's own page stands where the page asked for did not come.
    bool ShowingOwnPage() const { return m_ownPage; }
    // That page as shown (the address and the retry interval filled in).
    QString OwnPageHtml() const { return m_ownHtml; }
    // The page asked for has been shown.
    bool PageLoaded() const { return m_loaded; }
    void SetRetryInterval(int milliseconds);
    int RetryIntervalMs() const { return m_retry.interval(); }
    // How often the page was asked for again after it did not come.
    int RetryCount() const { return m_retries; }

signals:
    // The page asked for did not come; the terminal's own page shows instead.
    void PageFailed(const QString &url);

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void showOwnPage();
    void retry();

    QStackedLayout *m_layout = nullptr;
    QWebEngineView *m_view = nullptr;
    QLabel *m_label = nullptr;
    QString m_url;
    QString m_ownHtml;
    QTimer m_retry;
    int m_count = 0;
    int m_retries = 0;
    bool m_ownPage = false;
    bool m_settingOwnPage = false;
    bool m_loaded = false;
};
