#pragma once

#include <QString>
#include <QWidget>

class QStackedLayout;
class QWebEngineView;
class QLabel;

// The embedded web browser of the screens (TCppWebBrowser) on Qt WebEngine. The engine is
// created on the first Navigate, so a form that never shows a page does not start it.
// With STAKORA_NO_BROWSER=1 (tests that do not look at pages) the address is only shown
// as text.
class TCppWebBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit TCppWebBrowser(QWidget *parent = nullptr);
    void Navigate(const QString &url);
    QString LastUrl() const { return m_url; }
    int NavigateCount() const { return m_count; }

private:
    QStackedLayout *m_layout = nullptr;
    QWebEngineView *m_view = nullptr;
    QLabel *m_label = nullptr;
    QString m_url;
    int m_count = 0;
};
